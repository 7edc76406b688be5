// mkdata <output directory>: writes the sample data directory the game runs on.
// Exit status: 0 when every file was written or the usage was asked for, 1 on
// a write failure, 2 for a bad command line. An argument that starts with '-'
// is an option, never a directory: "--help" and "-h" print the usage, any
// other is refused; either way nothing is written (a directory of such a
// name is still reached as "./-name").

#include "tools/mkdata/sampledata.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* usage =
    "Usage: mkdata <output directory>\n"
    "Writes the sample data directory the game runs on into the directory,\n"
    "making it and its parents when missing.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        if (argc == 2 && argv[1][0] == '-')
            std::fprintf(stderr, "mkdata: unknown option %s\n", argv[1]);
        std::fputs(usage, stderr);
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
