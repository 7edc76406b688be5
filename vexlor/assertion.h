#pragma once
// The exception thrown when an engine or game invariant is broken. Throwers
// pass the condition's text, the source path in the form "vexlor/executebuffer"
// and the line, and throw it by value; main prints what() like any other error.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vlx {

class AssertionException : public std::logic_error {
public:
    // what(): "The assertion\n\n  <expression>\n\nfailed on line <line> of <file>."
    AssertionException(const std::string& expression, const std::string& file, std::int32_t line);

    const std::string& expression() const { return _expression; }
    const std::string& file() const { return _file; }
    std::int32_t line() const { return _line; }

private:
    std::string _expression;
    std::string _file;
    std::int32_t _line;
};

}  // namespace vlx
