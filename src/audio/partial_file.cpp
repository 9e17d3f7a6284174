#include "audio/partial_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace zelvane {

namespace {

constexpr std::string_view kPartialSuffix = ".part";

}  // namespace

std::filesystem::path partial_path(const std::filesystem::path& final_path) {
  static unsigned long counter = 0;
  const std::string name = "." + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  return final_path.parent_path() / (name + std::string(kPartialSuffix));
}

void remove_partial_files(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code file_ec;
    if (name.ends_with(kPartialSuffix) && it->is_regular_file(file_ec)) std::filesystem::remove(it->path(), file_ec);
  }
}

std::string file_failure(std::string_view step, const std::filesystem::path& final_path, int error) {
  return "Could not " + std::string(step) + " " + final_path.filename().string() + ": " + std::strerror(error);
}

int close_written(FilePtr file) { return std::fclose(file.release()) == 0 ? 0 : errno; }

Failure settle_partial(const std::filesystem::path& partial, const std::filesystem::path& final_path, Failure failure) {
  std::error_code ec;
  if (!failure) {
    std::filesystem::rename(partial, final_path, ec);
    if (!ec) return std::nullopt;
    failure = file_failure("write", final_path, ec.value());
  }
  std::filesystem::remove(partial, ec);
  return failure;
}

}  // namespace zelvane
