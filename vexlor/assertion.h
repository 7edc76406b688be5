#pragma once
// The exception thrown when an engine or game invariant is broken, and the one
// way to raise it: VLX_ASSERT, which records the check's real place.
//
//     VLX_ASSERT(locator() != nullptr, "locator()!=0");
//
// The expression text is the one the check names (the design spells some of
// them out); the file and line are where the check stands, so they can't
// drift from the code. The build maps the checkout's directory away, so the
// file reads "vexlor/geometry.cpp". main prints what() like any other error.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vlx {

// Where a check stands in the sources; made by VLX_SOURCE_PLACE, never by hand.
struct SourcePlace {
    const char* file;
    std::int32_t line;
};

class AssertionException : public std::logic_error {
public:
    // what(): "The assertion\n\n  <expression>\n\nfailed on line <line> of <file>."
    AssertionException(const std::string& expression, const std::string& file, std::int32_t line);
    AssertionException(const std::string& expression, const SourcePlace& place)
        : AssertionException(expression, place.file, place.line)
    {
    }

    const std::string& expression() const { return _expression; }
    const std::string& file() const { return _file; }
    std::int32_t line() const { return _line; }

private:
    std::string _expression;
    std::string _file;
    std::int32_t _line;
};

}  // namespace vlx

// The place of the code that expands it.
#define VLX_SOURCE_PLACE (::vlx::SourcePlace{__FILE__, __LINE__})

// Throws vlx::AssertionException(expression, this place) unless condition holds.
#define VLX_ASSERT(condition, expression)                                          \
    do {                                                                           \
        if (!(condition))                                                          \
            throw ::vlx::AssertionException((expression), VLX_SOURCE_PLACE);       \
    } while (false)
