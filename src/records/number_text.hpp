#pragma once
// Numbers spelt as text in a record file, read the way the records have
// always read them: surrounding white space of any script and a sign
// allowed, single underscores between digits allowed ("1_000"), and the
// decimal digits of every script read as their values ("\uFF13" is 3).
#include <optional>
#include <string_view>

namespace zelvane {

// A text that spells a whole number in decimal ("42", " -7 ", "+1_000").
// Values beyond the range of long long saturate at its ends; anything else
// ("4.0", "", "x") is nothing.
std::optional<long long> parse_whole_number(std::string_view text);

// A text that spells a decimal number ("1.5", " 2 ", "-.5e1", "1_0.5") or
// one of the words inf, infinity and nan in any letter case, with an optional
// sign. Values beyond the range of double become infinities or zero.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace zelvane
