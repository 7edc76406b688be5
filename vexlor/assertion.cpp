/*
 * Builds the AssertionException message from the expression, file and line, and keeps all three so
 * callers can read them apart from what().
 */
#include "vexlor/assertion.h"

namespace vlx {

namespace {

std::string assertion_message(const std::string& expression, const std::string& file, std::int32_t line)
{
    return "The assertion\n\n  " + expression + "\n\nfailed on line " + std::to_string(line) + " of " + file + ".";
}

}  // namespace

AssertionException::AssertionException(const std::string& expression, const std::string& file, std::int32_t line)
    : std::logic_error(assertion_message(expression, file, line)), _expression(expression), _file(file), _line(line)
{
}

}  // namespace vlx
