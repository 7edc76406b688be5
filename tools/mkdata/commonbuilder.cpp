#include "tools/mkdata/sampledata.h"

// "common": the game's shared settings directory. The data-directory probe
// requires it, in lower case.
void build_common(const DataWriter& writer)
{
    writer.make_dir("common");
}
