#include "tools/mkdata/sampledata.h"

// "render_methods.txt": the named chains of render methods. The engine's
// reader skips ';' comments and needs white space as the file's last byte; a
// file without chains is valid. CR LF line ends, as the reader accepts them.
void build_render_methods(const DataWriter& writer)
{
    writer.write_text("render_methods.txt", "; Quellarios render methods\n", DataWriter::LineEnds::CRLF);
}
