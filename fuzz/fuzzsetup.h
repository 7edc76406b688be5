#pragma once
// Set-up shared by the fuzz targets that reach much of the game: called from
// LLVMFuzzerInitialize, before libFuzzer reads its flags.

#include "vexlor/debugstream.h"

#include <vector>

namespace fuzz {

// libFuzzer's default (entropic) scheduler counts how often each coverage
// feature was hit and keeps every feature seen fewer than 256 times in a list
// it searches from the front, once for each feature of each input. A target
// that reaches tens of thousands of features pays that search squared per
// input, and it keeps paying it until most features were hit 256 times: at the
// start of every run, which is all a short run has. Measured on the object
// stream, it took over half the time and cut the inputs per second six times,
// for less coverage in the same time. Such targets run with the plain
// scheduler. The flag goes first, so that one given on the command line wins.
inline void use_plain_scheduler(int* argc, char*** argv)
{
    static char flag[] = "-entropic=0";
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), flag);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}

// The game's log collects its lines in a buffer the Engine gives it; a target
// without an Engine would otherwise open, append to and close log.txt once for
// every character logged. This one gives the log the same kind of buffer.
inline void collect_log()
{
    static char buffer[4096];
    vlx::log_stream.rdbuf()->pubsetbuf(buffer, sizeof buffer);
}

}  // namespace fuzz
