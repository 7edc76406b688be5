#pragma once
// Whether a failed check names its real place: the file it reports is the
// source given (as the build names it, "vexlor/geometry.cpp"), and the line
// it reports holds the check in that source. Hand-written places drift from
// the code; this catches them. A check written over several lines is
// reported at its first line by GCC and at its last by Clang: the line or
// one of the two before it holds the check.

#include "support/testsupport.h"
#include "vexlor/assertion.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace test {

// The source's line (counted from 1), or "" past its end.
inline std::string source_line(const std::string& file, int line)
{
    std::istringstream text(read_file(std::string(QUELLARIOS_SOURCE_DIR) + "/" + file));
    std::string row;
    for (int n = 1; std::getline(text, row); ++n)
        if (n == line)
            return row;
    return std::string();
}

inline ::testing::AssertionResult names_its_place(const vlx::AssertionException& error, const std::string& file)
{
    if (error.file() != file)
        return ::testing::AssertionFailure() << "\"" << error.expression() << "\" reports the file " << error.file()
                                             << ", not " << file;
    const std::string row = source_line(file, error.line());
    for (int line = error.line(); line > 0 && line >= error.line() - 2; --line) {
        const std::string text = source_line(file, line);
        if (text.find("VLX_ASSERT(") != std::string::npos || text.find("VLX_SOURCE_PLACE") != std::string::npos)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << error.expression() << "\" reports line " << error.line()
                                         << " of " << file << ", which holds no check: \"" << row << "\"";
}

}  // namespace test
