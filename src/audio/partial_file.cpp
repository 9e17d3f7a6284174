#include "audio/partial_file.hpp"

#include <system_error>

namespace zelvane {

void remove_partial_files(const std::filesystem::path& folder) {
  remove_leftover_temporaries(folder);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code file_ec;
    if (name.ends_with(".part") && it->is_regular_file(file_ec)) std::filesystem::remove(it->path(), file_ec);
  }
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
