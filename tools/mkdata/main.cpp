// mkdata <output directory>: writes the sample data directory the game runs on.
// Exit status: 0 when every file was written, 1 on a write failure, 2 for a
// bad command line.

#include "tools/mkdata/sampledata.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "Usage: mkdata <output directory>\n");
        return 2;
    }
    try {
        build_sample_data(argv[1]);
    } catch (const MkdataError& error) {
        std::fprintf(stderr, "mkdata: %s\n", error.what());
        return 1;
    }
    return 0;
}
