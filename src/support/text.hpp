#pragma once
// Blank characters as the game's texts and record files know them.
#include <string_view>

namespace zelvane {

// The ASCII white space: space, tab, line feed, vertical tab, form feed,
// carriage return.
inline constexpr std::string_view BLANKS = " \t\n\v\f\r";

// True for a text of nothing but ASCII white space (the empty text too).
inline bool is_blank(std::string_view text) { return text.find_first_not_of(BLANKS) == std::string_view::npos; }

}  // namespace zelvane
