#pragma once
// Every file the game writes (records, downloads, unpacked and synthesised
// sounds) is written whole or not at all: its bytes go to a new temporary
// file beside it, created exclusively so that it never writes over another
// file, and only a complete, closed file takes the target's name.
#include <filesystem>
#include <functional>
#include <string_view>

#include "support/file_calls.hpp"

namespace zelvane {

// A fresh temporary name in target's folder: hidden, ".<pid>-<n>.part", at
// most about 30 bytes whatever the target's length (so that a target of the
// longest name a folder allows still has one), and never a sound file's,
// a track's or a record's name.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// The folder a file lies in: "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& file);

// Puts bytes over the whole of an open file: written from its start, cut to
// their length and synced. For a file that cannot be replaced by a new one.
file_calls::Error overwrite(const file_calls::OpenFile& file, std::string_view bytes);

// Syncs the folder's entries; a failure is reported once per folder on
// standard error ("Could not sync folder <folder>: <reason>") and the work
// goes on. Only for syncs after which the data is whole whatever a power cut
// takes back: the callers say why theirs is one.
void sync_folder_or_report(const std::filesystem::path& folder);

// Accepts the name of a leftover that an earlier version of the game left
// in a folder of its own kind.
using LeftoverName = std::function<bool(std::string_view name)>;

// The one sweeper of what writes cut short by a crash or a kill left behind:
// removes from folder every regular file named as temporary_path_beside
// names them, and those that is_earlier_leftover accepts. A folder that does
// not exist or cannot be read is left alone. Called once per folder at
// start-up, before anything is written there.
void remove_leftovers(const std::filesystem::path& folder, const LeftoverName& is_earlier_leftover = nullptr);

class WholeFileWriter {
 public:
  // Creates the temporary file; error() tells whether that worked.
  explicit WholeFileWriter(std::filesystem::path target);
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;
  // A temporary file that was not put in place is removed.
  ~WholeFileWriter();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }

  // The first failure so far, 0 while none. Once a step has failed the
  // later ones do nothing.
  file_calls::Error error() const { return error_; }

  // Appends bytes.
  void write(std::string_view bytes);
  // The owner and permission bits of file (the target, as rewriting it
  // would keep them); a file that does not exist leaves the umask's.
  void take_owner_and_mode_of(const std::filesystem::path& file);
  // The bytes reach the disk before the file takes the target's name.
  void sync();
  // Closes the file; later failures of its writes are reported here.
  void close();

  // Closes the file if it is still open and, without a failure so far, puts
  // it in the target's place. Returns 0 or the failure; on failure the
  // temporary file is gone.
  file_calls::Error settle();
  // Closes and removes the temporary file.
  void discard();

 private:
  void fail(file_calls::Error error);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  file_calls::OpenFile file_;
  std::uint64_t written_ = 0;
  file_calls::Error error_ = 0;
  bool settled_ = false;
};

}  // namespace zelvane
