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

// A text that a printer, a queue, a server or a file system gave, as it may go
// into a message or a line of a file: control characters, line and paragraph
// separators and the marks that reorder a line are written out as escapes (a
// backslash and n, x1b or u2028), and so are bytes that are no UTF-8, so that
// it never starts a line of its own nor turns the rest of one around.
std::string outside(const std::string& text);
// Whether `outside` would change it.
bool hasControls(const std::string& text);

// `text` as one sentence: its own full stop (or other closing mark) kept,
// one added where it has none, then " " and `next` when given.
std::string sentence(const std::string& text, const std::string& next = {});

// That the paper of `paper`'s destination is too large for the sheet's
// 16-bit units, with its size, followed by `consequence`.
std::string paperTooLarge(const DefaultPaper& paper, const std::string& consequence);

}  // namespace says

}  // namespace kit
