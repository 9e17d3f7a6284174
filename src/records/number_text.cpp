#include "records/number_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace zelvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The zero of every run of ten decimal digits outside ASCII (Unicode 15.0,
// general category Nd): Arabic-Indic, Devanagari, fullwidth and the rest.
// Each zero is followed by the digits one to nine in order.
constexpr char32_t kDigitZeros[] = {
    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,   0xCE6,   0xD66,
    0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,
    0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,
    0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730,
    0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2,
    0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0,
};

// White space outside ASCII: the no-break spaces, the typographic spaces,
// the line and paragraph separators and the ideographic space.
bool is_wide_space(char32_t code) {
  return code == 0x85 || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 ||
         code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000;
}

// The ASCII digit a decimal digit of any script stands for, or nothing.
std::optional<char> decimal_digit(char32_t code) {
  for (const char32_t zero : kDigitZeros) {
    if (code >= zero && code < zero + 10) return static_cast<char>('0' + (code - zero));
  }
  return std::nullopt;
}

// The text with every decimal digit of another script turned into its ASCII
// digit and every other white space into an ASCII space, so that "\uFF11.5"
// and "1.5\u00A0" read as 1.5. Any other character outside ASCII spells no
// number: nothing.
std::optional<std::string> ascii_form(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t code = next_code_point(text, pos);
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (is_wide_space(code)) {
      out += ' ';
    } else if (const auto digit = decimal_digit(code)) {
      out += *digit;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(BLANKS);
  return text.substr(first, last - first + 1);
}

// Splits off a leading sign; true when the number is negative.
bool take_sign(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

// The text with its underscores removed, or nothing when an underscore does
// not stand between two digits.
std::optional<std::string> without_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') {
      out += text[i];
      continue;
    }
    if (i == 0 || i + 1 == text.size() || !is_digit(text[i - 1]) || !is_digit(text[i + 1])) return std::nullopt;
  }
  return out;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::optional<double> special_word(std::string_view word) {
  const std::string name = lowered(word);
  if (name == "inf" || name == "infinity") return std::numeric_limits<double>::infinity();
  if (name == "nan") return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

// Digits, a decimal point and an exponent only: no hexadecimal, no words.
bool plain_decimal_characters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; });
}

}  // namespace

std::optional<long long> parse_whole_number(std::string_view spelt) {
  const auto ascii = ascii_form(spelt);
  if (!ascii) return std::nullopt;
  std::string_view text = trimmed(*ascii);
  const bool negative = take_sign(text);
  const auto digits = without_underscores(text);
  if (!digits || digits->empty() || !std::all_of(digits->begin(), digits->end(), is_digit)) return std::nullopt;
  // Accumulate toward the sign's end so that LLONG_MIN itself is reachable.
  long long value = 0;
  for (char c : *digits) {
    const int digit = c - '0';
    if (negative) {
      if (value < (LLONG_MIN + digit) / 10) return LLONG_MIN;
      value = value * 10 - digit;
    } else {
      if (value > (LLONG_MAX - digit) / 10) return LLONG_MAX;
      value = value * 10 + digit;
    }
  }
  return value;
}

std::optional<double> parse_decimal(std::string_view spelt) {
  const auto ascii = ascii_form(spelt);
  if (!ascii) return std::nullopt;
  std::string_view text = trimmed(*ascii);
  const double sign = take_sign(text) ? -1.0 : 1.0;
  if (auto word = special_word(text)) return sign * *word;
  const auto number = without_underscores(text);
  if (!number || number->empty() || !plain_decimal_characters(*number)) return std::nullopt;
  // A second sign right after the first ("+-1") is no number.
  if (number->front() == '+' || number->front() == '-') return std::nullopt;
  double value = 0.0;
  const char* end = number->data() + number->size();
  const auto [ptr, error] = std::from_chars(number->data(), end, value);
  if (ptr != end) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when it is out of range; strtod
    // gives the infinity or zero. The text holds only ASCII digits, '.',
    // 'e' and signs, so the decimal point is the only locale matter, and
    // the game never changes the C locale.
    value = std::strtod(number->c_str(), nullptr);
  } else if (error != std::errc{}) {
    return std::nullopt;
  }
  return sign * value;
}

}  // namespace zelvane
