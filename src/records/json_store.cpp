#include "records/json_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "support/console.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;

// ---- reading ---------------------------------------------------------------

// Only a regular file is a record. A FIFO would block the start for good,
// a device could be anything (/dev/zero never ends); both read as a missing
// record. The file is opened without blocking and checked again once open,
// since the path may change between the look and the open.
bool is_regular(const struct stat& info) { return S_ISREG(info.st_mode); }

std::optional<std::string> read_whole_file(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !is_regular(info)) return std::nullopt;
  return read_record_after_look(path);
}

}  // namespace

std::optional<std::string> read_record_after_look(const fs::path& path) {
  struct stat info {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FilePtr file{::fdopen(fd, "rb")};
  if (!file) {
    ::close(fd);
    return std::nullopt;
  }
  if (::fstat(fd, &info) != 0 || !is_regular(info)) return std::nullopt;
  return read_rest(file.get());
}

namespace {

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

// ---- writing ---------------------------------------------------------------

// The file a record path finally names: symbolic links followed, each
// relative link taken from the folder it lies in. A link to nowhere yields
// the missing file it points to, which the write then creates.
fs::path resolve_links(fs::path path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit on a chain of links
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// An error with the errno of the step that failed; 0 is success.
using Errno = int;

// A stream without a buffer of its own: every fwrite reaches the file at
// once, so a failed write leaves nothing behind to be flushed later over the
// bytes that put the old record back.
FilePtr open_unbuffered(const fs::path& path, const char* mode) {
  FilePtr file{std::fopen(path.c_str(), mode)};
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

Errno write_all(std::FILE* file, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return errno;
  if (std::fflush(file) != 0) return errno;
  return 0;
}

// Writes, truncates to the text's length and syncs an open file from its
// start.
Errno overwrite(std::FILE* file, std::string_view text) {
  std::rewind(file);
  if (Errno error = write_all(file, text)) return error;
  if (::ftruncate(::fileno(file), static_cast<off_t>(text.size())) != 0) return errno;
  if (::fsync(::fileno(file)) != 0) return errno;
  return 0;
}

Errno close_file(FilePtr file) { return std::fclose(file.release()) == 0 ? 0 : errno; }

struct TempFile {
  FilePtr file;
  fs::path path;
  Errno error = 0;
};

// A new, hidden file beside the target, created exclusively so that no
// other file is ever overwritten by it. Its permissions come from the umask
// like any new file's, until copy_owner_and_mode sets the record's.
TempFile create_temp_beside(const fs::path& target) {
  static unsigned counter = 0;
  TempFile temp;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        "." + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    temp.path = folder_of(target) / name;
    temp.file = open_unbuffered(temp.path, "wbx");
    if (temp.file) return temp;
    temp.error = errno;
    if (temp.error != EEXIST) break;
  }
  return temp;
}

// The new file gets the record's owner (where the process may give it) and
// permission bits, as rewriting the record in place would have kept them.
Errno copy_owner_and_mode(std::FILE* file, const fs::path& target) {
  struct stat record {};
  if (::stat(target.c_str(), &record) != 0) return 0;  // no record yet: umask rules
  const int fd = ::fileno(file);
  [[maybe_unused]] const int owner_kept = ::fchown(fd, record.st_uid, record.st_gid);
  if (::fchmod(fd, record.st_mode & 07777) != 0) return errno;
  return 0;
}

// After the rename the record is safe in the file system's view; syncing the
// folder makes the rename itself survive a power cut. Some file systems
// refuse to sync a folder, which costs nothing but that guarantee.
void sync_folder(const fs::path& folder) {
  DirPtr dir{::opendir(folder.c_str())};
  if (dir) ::fsync(::dirfd(dir.get()));
}

// Fills the temporary file with the record's owner, mode and text, synced
// and closed.
Errno fill_temp(TempFile temp, const fs::path& target, std::string_view text) {
  Errno error = copy_owner_and_mode(temp.file.get(), target);
  if (!error) error = write_all(temp.file.get(), text);
  if (!error && ::fsync(::fileno(temp.file.get())) != 0) error = errno;
  const Errno close_error = close_file(std::move(temp.file));
  return error ? error : close_error;
}

// The fallback for a folder that takes no new file: the record rewritten in
// place. Its old bytes are read first and written back if the new ones do
// not all reach the disk, so that a failure still leaves the old record.
Errno write_in_place(const fs::path& target, std::string_view text) {
  FilePtr file = open_unbuffered(target, "r+b");
  if (!file) return errno;
  const std::optional<std::string> old = read_rest(file.get());
  if (!old) return errno;
  Errno error = overwrite(file.get(), text);
  if (error) overwrite(file.get(), *old);
  const Errno close_error = close_file(std::move(file));
  return error ? error : close_error;
}

// An error of our own beside the errno values, which are all positive.
constexpr Errno kNotRegularFile = -1;

std::string reason_text(Errno error) { return error == kNotRegularFile ? "not a regular file" : std::strerror(error); }

Errno write_record(const fs::path& target, std::string_view text) {
  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  // Only a regular file (or nothing yet) may take a record: a device, FIFO,
  // socket or folder standing there is never written over.
  if (exists && !is_regular(info)) return kNotRegularFile;
  // A record the player made read-only stays as it is, as it would with a
  // write in place; the rename alone would replace it.
  if (exists && ::access(target.c_str(), W_OK) != 0) return errno;
  // From here on an existing record is a regular file this process may
  // write, so where it cannot be replaced it is rewritten in place.
  TempFile temp = create_temp_beside(target);
  if (!temp.file) return exists ? write_in_place(target, text) : temp.error;
  const fs::path temp_path = temp.path;
  if (const Errno error = fill_temp(std::move(temp), target, text)) {
    std::remove(temp_path.c_str());
    return error;
  }
  if (std::rename(temp_path.c_str(), target.c_str()) != 0) {
    // A record bind-mounted on its own (EBUSY), or one of another user's in
    // a shared sticky folder (EPERM), cannot be replaced but can be
    // rewritten.
    const Errno error = errno;
    std::remove(temp_path.c_str());
    return exists ? write_in_place(target, text) : error;
  }
  sync_folder(folder_of(target));
  return 0;
}

void report_failed_save(const fs::path& path, std::string_view reason) {
  print_error("Could not save " + path.string() + ": " + std::string(reason));
}

}  // namespace

void remove_leftover_temps(const fs::path& path) {
  const fs::path target = resolve_links(path);
  const std::string prefix = "." + target.filename().string() + ".";
  std::error_code ec;
  for (fs::directory_iterator it(folder_of(target), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(".tmp")) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

namespace {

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
  const std::optional<std::string> text = read_whole_file(path);
  if (!text) return defaults;
  const Document data = parse_record(*text);
  if (data.is_discarded()) return defaults;
  return deep_merge(defaults, data);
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
  if (count > 1) out += "." + digits.substr(1);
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
  if (const Errno error = write_record(resolve_links(path), text)) {
    report_failed_save(path, reason_text(error));
    return false;
  }
  return true;
}

}  // namespace zelvane
