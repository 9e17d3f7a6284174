#include "records/json_store.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "records/record_file.hpp"
#include "support/console.hpp"
#include "support/utf8.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;

// ---- reading ---------------------------------------------------------------

bool starts_with_bom(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF"; }

// Follows a JSON text byte by byte and tells which bytes stand outside
// every text (string); its quotes and escapes count as inside.
class TextTracker {
 public:
  // Takes the next byte; true when it lies outside every text.
  bool outside(char c) {
    if (in_text_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_text_ = false;
      }
      return false;
    }
    in_text_ = c == '"';
    return !in_text_;
  }

 private:
  bool in_text_ = false;
  bool escaped_ = false;
};

// Counts the nesting of brackets and braces outside of texts, without
// recursion, so that even a file of a million brackets is measured safely.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  TextTracker tracker;
  for (char c : text) {
    if (!tracker.outside(c)) continue;
    if (c == '{' || c == '[') {
      if (++depth > limit) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// The length of the JSON number at the start of text (-?int frac? exp?), or
// 0 when the text does not start with one.
std::size_t json_number_length(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return 0;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (digits() == 0) return 0;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return 0;
  }
  return i;
}

bool is_number_character(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A number too large for a double ("1e400", or four hundred digits) is still
// a JSON number; it reads as the largest double of its sign, so that one
// such value in a hand-edited record does not cost every other key. Only
// whole, well-formed number tokens outside texts are touched: anything else
// stays as it was for the parser to refuse.
std::string with_huge_numbers_clamped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  TextTracker tracker;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // A number's bytes are never quotes or backslashes, so skipping them
    // below leaves the tracker's state as it is.
    if (!tracker.outside(c) || !(c == '-' || (c >= '0' && c <= '9'))) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_number_character(text[end])) ++end;
    const std::string token(text.substr(i, end - i));
    if (json_number_length(token) == token.size() && std::isinf(std::strtod(token.c_str(), nullptr))) {
      out += token.front() == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308";
    } else {
      out += token;
    }
    i = end;
  }
  return out;
}

void report_failed_save(const fs::path& path, std::string_view reason) {
  print_error("Could not save " + path.string() + ": " + std::string(reason));
}

// The text of a record file as a document, or a discarded value when the
// text is not a record by the rules of load_json.
Document parse_record(std::string_view text) {
  const Document refused(nlohmann::json::value_t::discarded);
  // A NUL byte is never part of a JSON text; the parser would take it for the
  // end of the input and accept whatever stood before it.
  if (text.find('\0') != std::string_view::npos) return refused;
  if (starts_with_bom(text) || !is_valid_utf8(text) || nested_deeper_than(text, MAX_NESTING)) return refused;
  Document data = Document::parse(with_huge_numbers_clamped(text), nullptr, false);
  if (!data.is_object()) return refused;
  return data;
}

}  // namespace

Document load_json(const fs::path& path, const Document& defaults) {
  const std::optional<std::string> text = load_record_text(path);
  if (!text) return defaults;
  const Document data = parse_record(*text);
  if (data.is_discarded()) return defaults;
  return deep_merge(defaults, data);
}

namespace {

// The previous save in place of an unreadable record; it becomes the record
// again only where the unreadable file was moved out of its way.
void restore_previous(const fs::path& path, const RecordRead& previous, const Document& defaults, RecordLoad& load) {
  if (previous.found != RecordFound::text) return;
  const Document data = parse_record(previous.text);
  if (data.is_discarded()) return;
  load.record = deep_merge(defaults, data);
  load.restored = true;
  if (!load.kept) return;
  if (const file_calls::Error error = save_record_text(path, previous.text)) {
    report_failed_save(path, file_calls::error_text(error));
  }
}

}  // namespace

RecordLoad load_record(const fs::path& path, const Document& defaults, std::chrono::system_clock::time_point now) {
  RecordLoad load;
  load.record = defaults;
  const RecordRead read = read_record(path);
  if (read.found == RecordFound::missing) return load;
  if (read.found == RecordFound::text) {
    const Document data = parse_record(read.text);
    if (!data.is_discarded()) {
      load.record = deep_merge(defaults, data);
      return load;
    }
  }
  load.unreadable = true;
  const RecordRead previous = read_previous(path);
  load.kept = keep_unreadable_aside(path, now);
  restore_previous(path, previous, defaults, load);
  return load;
}

Document deep_merge(const Document& defaults, const Document& data) {
  Document result = defaults;
  for (auto it = data.begin(); it != data.end(); ++it) {
    auto existing = result.find(it.key());
    if (it.value().is_object() && existing != result.end() && existing->is_object()) {
      *existing = deep_merge(*existing, it.value());
    } else {
      result[it.key()] = it.value();
    }
  }
  return result;
}

std::string real_text(double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no infinities; never stored
  // The shortest digits that read back to the same double, in scientific
  // form: "-1.2345e+22", "5e-324", "0e+00".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::string out;
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits(1, scientific.front());
  if (e > 1) digits += scientific.substr(2, e - 2);
  std::string_view exponent_text = scientific.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // Plain notation for 1e-4 <= |value| < 1e16, an exponent outside that,
  // with at least two exponent digits: 0.0001, 1234.5, 1e+16, 1e-05.
  const int point = exponent + 1;  // digits before the decimal point
  const auto count = static_cast<int>(digits.size());
  if (point > -4 && point <= 16) {
    if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (point >= count) return out + digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
    return out + digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  out += digits.substr(0, 1);
  if (count > 1) out.append(".").append(digits, 1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  return out + (exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
}

namespace {

void write_value(std::string& out, const Document& value, std::size_t depth);

void write_indent(std::string& out, std::size_t depth) { out.append(2 * depth, ' '); }

template <class WriteEntry>
void write_container(std::string& out, const Document& value, std::size_t depth, char open, char close,
                     WriteEntry write_entry) {
  out += open;
  if (!value.empty()) {
    out += '\n';
    std::size_t left = value.size();
    for (auto it = value.begin(); it != value.end(); ++it) {
      write_indent(out, depth + 1);
      write_entry(it);
      out += --left > 0 ? ",\n" : "\n";
    }
    write_indent(out, depth);
  }
  out += close;
}

void write_value(std::string& out, const Document& value, std::size_t depth) {
  if (value.is_object()) {
    write_container(out, value, depth, '{', '}', [&](auto it) {
      out += Document(it.key()).dump();
      out += ": ";
      write_value(out, it.value(), depth + 1);
    });
  } else if (value.is_array()) {
    write_container(out, value, depth, '[', ']', [&](auto it) { write_value(out, *it, depth + 1); });
  } else if (value.is_number_float()) {
    out += real_text(value.get<double>());
  } else {
    out += value.dump();  // texts escaped, integers, true, false, null
  }
}

}  // namespace

std::string serialise_json(const Document& data) {
  std::string out;
  write_value(out, data, 0);
  return out;
}

bool save_json(const fs::path& path, const Document& data) {
  std::string text;
  try {
    text = serialise_json(data);
  } catch (const nlohmann::json::exception& error) {
    report_failed_save(path, error.what());
    return false;
  }
  if (const file_calls::Error error = save_record_text(path, text)) {
    report_failed_save(path, file_calls::error_text(error));
    return false;
  }
  return true;
}

}  // namespace zelvane
