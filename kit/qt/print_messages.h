#pragma once

#include <string>

namespace kit {

struct DefaultPaper;

// The words of the print path's messages that many of them share.
namespace says {

inline constexpr const char* kNothingPrinted = "Nothing was printed.";
inline constexpr const char* kNothingWillPrint = "Nothing will be printed.";
inline constexpr const char* kPageNotSetUp = "The page cannot be set up.";

// `name` in double quotes.
std::string quoted(const std::string& name);

// `text` as one sentence: its own full stop (or other closing mark) kept,
// one added where it has none, then " " and `next` when given.
std::string sentence(const std::string& text, const std::string& next = {});

// That the paper of `paper`'s destination is too large for the sheet's
// 16-bit units, with its size, followed by `consequence`.
std::string paperTooLarge(const DefaultPaper& paper, const std::string& consequence);

}  // namespace says

}  // namespace kit
