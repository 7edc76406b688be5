#pragma once
// What the engine's log would put before a line now: the top channel's name
// and level, read back from the log file by writing a marked probe line.

#include "support/testsupport.h"
#include "vexlor/debugstream.h"

#include <mutex>
#include <string>

namespace test {

inline std::string log_prefix_now(const std::string& log_path)
{
    {
        std::lock_guard<vlx::DebugBuf> hold(*vlx::log_stream.rdbuf());
        vlx::log_stream << "\n<probe>\n" << std::flush;
    }
    const std::string text = read_file(log_path);
    const std::size_t end = text.rfind("<probe>");
    const std::size_t start = text.rfind('\n', end) + 1;
    return text.substr(start, end - start);
}

}  // namespace test
