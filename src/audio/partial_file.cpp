#include "audio/partial_file.hpp"

#include <system_error>

namespace zelvane {

namespace {

constexpr std::string_view kPartialSuffix = ".part";

}  // namespace

std::filesystem::path partial_path(const std::filesystem::path& final_path) {
  auto partial = final_path;
  partial += kPartialSuffix;
  return partial;
}

void remove_partial_files(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code file_ec;
    if (name.ends_with(kPartialSuffix) && it->is_regular_file(file_ec)) std::filesystem::remove(it->path(), file_ec);
  }
}

std::string settle_partial(const std::filesystem::path& partial, const std::filesystem::path& final_path,
                           std::string failure) {
  std::error_code ec;
  if (failure.empty()) {
    std::filesystem::rename(partial, final_path, ec);
    if (!ec) return {};
    failure = std::filesystem::filesystem_error("cannot rename", partial, final_path, ec).what();
  }
  std::filesystem::remove(partial, ec);
  return failure;
}

}  // namespace zelvane
