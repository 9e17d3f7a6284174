#include "support/whole_file.hpp"

#include <set>
#include <string>
#include <system_error>

#include "support/console.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporarySuffix = ".part";

// ".<digits>-<digits>.part", and nothing else: a file of the player's that
// merely ends in ".part" stays.
bool is_temporary_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_prefix(1);
  name.remove_suffix(kTemporarySuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i != dash && (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

}  // namespace

fs::path temporary_path_beside(const fs::path& target) {
  static unsigned long counter = 0;
  const std::string name = std::string(".") + std::to_string(file_calls::process_id()) + "-" + std::to_string(counter++);
  return target.parent_path() / (name + std::string(kTemporarySuffix));
}

file_calls::Error overwrite(const file_calls::OpenFile& file, std::string_view bytes) {
  if (const file_calls::Error error = file_calls::write_at(file, 0, bytes)) return error;
  if (const file_calls::Error error = file_calls::truncate(file, bytes.size())) return error;
  return file_calls::sync(file);
}

void sync_folder_or_report(const fs::path& folder) {
  static std::set<fs::path> reported;
  const file_calls::Error error = file_calls::sync_folder(folder);
  if (!error || !reported.insert(folder).second) return;
  print_error("Could not sync folder " + folder.string() + ": " + file_calls::error_text(error));
}

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

void remove_leftovers(const fs::path& folder, const LeftoverName& is_earlier_leftover) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_temporary_name(name) && !(is_earlier_leftover && is_earlier_leftover(name))) continue;
    std::error_code file_ec;
    if (it->is_regular_file(file_ec)) fs::remove(it->path(), file_ec);
  }
}

WholeFileWriter::WholeFileWriter(fs::path target) : target_(std::move(target)) {
  // A name left by another process of the same id is skipped, never reused.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporary_ = temporary_path_beside(target_);
    error_ = file_calls::create_new(temporary_, file_);
    if (error_ != file_calls::ALREADY_EXISTS) break;
  }
  if (error_) settled_ = true;  // nothing was created, nothing to remove
}

WholeFileWriter::~WholeFileWriter() { discard(); }

void WholeFileWriter::fail(file_calls::Error error) {
  if (!error_) error_ = error;
}

void WholeFileWriter::write(std::string_view bytes) {
  if (error_) return;
  fail(file_calls::write_at(file_, written_, bytes));
  written_ += bytes.size();
}

void WholeFileWriter::take_owner_and_mode_of(const fs::path& file) {
  if (!error_) fail(file_calls::copy_owner_and_mode(file_, file));
}

void WholeFileWriter::sync() {
  if (!error_) fail(file_calls::sync(file_));
}

void WholeFileWriter::close() {
  if (file_.is_open()) fail(file_calls::close(file_));
}

file_calls::Error WholeFileWriter::settle() {
  close();
  if (!error_) fail(file_calls::replace(temporary_, target_));
  if (error_) {
    discard();
  } else {
    settled_ = true;
  }
  return error_;
}

void WholeFileWriter::discard() {
  file_ = file_calls::OpenFile();
  if (settled_) return;
  settled_ = true;
  // A temporary file that cannot be removed now goes at the next start.
  [[maybe_unused]] const file_calls::Error ignored = file_calls::remove(temporary_);
}

}  // namespace zelvane
