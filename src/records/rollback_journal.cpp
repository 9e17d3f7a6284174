#include "records/rollback_journal.hpp"

#include <cstdint>

#include "support/whole_file.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;
using file_calls::Error;

constexpr std::string_view kMark = "ZELVANE JOURNAL\n";
constexpr std::size_t kNumberBytes = 8;
constexpr std::size_t kHeaderBytes = kMark.size() + 2 * kNumberBytes;

// FNV-1a, 64 bits: a torn or mixed journal changes it.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

void put_number(std::string& out, std::uint64_t value) {
  for (std::size_t i = 0; i < kNumberBytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t number_at(std::string_view text, std::size_t offset) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kNumberBytes; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[offset + i])) << (8 * i);
  }
  return value;
}

// The journal's bytes, or nothing when there is none; an error when it
// stands but cannot be read.
Error read_journal(const fs::path& journal, std::optional<std::string>& text) {
  file_calls::OpenFile file;
  const Error error = file_calls::open_existing(journal, file);
  if (error == file_calls::NOT_FOUND) return 0;
  if (error) return error;
  std::string bytes;
  if (const Error read_error = file_calls::read_all(file, bytes)) return read_error;
  text = std::move(bytes);
  return 0;
}

// Writes the old record back over the one a cut rewrite left.
Error put_back(const fs::path& record, std::string_view old_bytes) {
  file_calls::OpenFile file;
  if (const Error error = file_calls::open_existing(record, file)) return error;
  if (const Error error = overwrite(file, old_bytes)) return error;
  // The bytes are synced; a close that fails now loses nothing.
  [[maybe_unused]] const Error close_error = file_calls::close(file);
  return 0;
}

}  // namespace

// Appended piece by piece: GCC 12 at -O3 warns, wrongly, of an overflow in
// "." + a string's temporary.
fs::path journal_path(const fs::path& record) {
  std::string name = ".";
  name += record.filename().string();
  name += ".journal";
  return folder_of(record) / name;
}

std::string journal_text(std::string_view record) {
  std::string out(kMark);
  put_number(out, record.size());
  put_number(out, checksum(record));
  out += record;
  return out;
}

std::optional<std::string> journal_record(std::string_view journal) {
  if (journal.size() < kHeaderBytes || !journal.starts_with(kMark)) return std::nullopt;
  const std::uint64_t length = number_at(journal, kMark.size());
  if (length != journal.size() - kHeaderBytes) return std::nullopt;
  const std::string_view record = journal.substr(kHeaderBytes);
  if (checksum(record) != number_at(journal, kMark.size() + kNumberBytes)) return std::nullopt;
  return std::string(record);
}

Error write_journal(const fs::path& record, std::string_view old_bytes) {
  WholeFileWriter journal(journal_path(record));
  journal.take_owner_and_mode_of(record);  // it holds the record's bytes
  journal.write(journal_text(old_bytes));
  journal.sync();
  if (const Error error = journal.settle()) return error;
  // Until the folder is synced a power cut may take the journal's name back,
  // and with it the only copy of the old record that a torn rewrite could be
  // undone from: a journal whose name is not on the disk is no journal.
  if (const Error error = file_calls::sync_folder(folder_of(record))) {
    [[maybe_unused]] const Error removed = file_calls::remove(journal_path(record));
    return error;
  }
  return 0;
}

Error remove_journal(const fs::path& record) {
  if (const Error error = file_calls::remove(journal_path(record))) return error;
  // Only reported: the record's new bytes are synced by now, and should a
  // power cut bring the journal's name back, the next start puts the old
  // record back whole from it. Old or new either way, never torn.
  sync_folder_or_report(folder_of(record));
  return 0;
}

RollBack roll_back_cut_rewrite(const fs::path& record) {
  RollBack result;
  std::optional<std::string> journal;
  result.error = read_journal(journal_path(record), journal);
  if (result.error || !journal) return result;
  result.record = journal_record(*journal);
  // A record that is gone since was removed by the player, not by a save.
  if (result.record) result.error = put_back(record, *result.record);
  if (result.error == file_calls::NOT_FOUND) {
    result.error = 0;
    result.record.reset();
  }
  if (!result.error) result.error = remove_journal(record);
  return result;
}

}  // namespace zelvane
