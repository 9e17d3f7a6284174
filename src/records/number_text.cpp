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

namespace zelvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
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
  return std::all_of(text.begin(), text.end(), [](char c) {
    return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
  });
}

}  // namespace

std::optional<long long> parse_whole_number(std::string_view text) {
  text = trimmed(text);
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

std::optional<double> parse_decimal(std::string_view text) {
  text = trimmed(text);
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
