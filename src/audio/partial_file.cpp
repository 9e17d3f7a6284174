#include "audio/partial_file.hpp"

namespace zelvane {

// The asset folders are the game's own: any ".part" there is one of its
// downloads, as earlier versions named them.
void remove_partial_files(const std::filesystem::path& folder) {
  remove_leftovers(folder, [](std::string_view name) { return name.ends_with(".part"); });
}

std::string file_failure(std::string_view step, const std::filesystem::path& final_path, int error) {
  return "Could not " + std::string(step) + " " + final_path.filename().string() + ": " + file_calls::error_text(error);
}

Failure settle_partial(WholeFileWriter& file, Failure failure) {
  if (failure) {
    file.discard();
    return failure;
  }
  if (const int error = file.settle()) return file_failure("write", file.target(), error);
  return std::nullopt;
}

}  // namespace zelvane
