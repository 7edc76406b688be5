#pragma once
// The texts of the credits screen, by text number: the number in the name
// of each "CREDITS-X-<n>" anchor of the interface model picks one.

#include <string_view>

constexpr int credit_text_count = 38;
constexpr int credit_last_person = 34;  // even numbers up to it: a name and a role
constexpr int credit_last_free_text = 35;  // odd numbers up to it: free text, smaller
constexpr int credit_captions = 36;
constexpr int credit_closing = 37;  // newline-ended lines, each a line of its own

// Text number n, lines separated by '\n'; empty outside 0 to 37.
std::string_view credit_text(int number);
