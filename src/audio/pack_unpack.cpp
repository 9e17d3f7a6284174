#include "audio/pack_unpack.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "audio/download.hpp"
#include "audio/download_handles.hpp"
#include "audio/partial_file.hpp"
#include "support/path_text.hpp"

namespace zelvane {

namespace {

bool has_sound_extension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".ogg" || extension == ".wav";
}

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The open archive, or why it does not open as one.
struct OpenedArchive {
  ZipPtr zip;
  Failure failure;
};

OpenedArchive open_archive(const std::filesystem::path& archive) {
  int code = ZIP_ER_OK;
  ZipPtr zip{zip_open(path_utf8(archive).c_str(), ZIP_RDONLY, &code)};
  if (!zip) return {nullptr, zip_error_text(code)};
  return {std::move(zip), std::nullopt};
}

// Streams one entry into the file out. libzip checks an entry's CRC-32 only
// on the read that reaches the end of its data, so the entry is read until
// zip_fread returns 0; -1 is a damaged entry (wrong CRC or size). Returns
// the failure, naming the target, or nothing when the entry arrived whole
// and checked.
Failure copy_entry(zip_t* zip, zip_uint64_t index, WholeFileWriter& out) {
  ZipFilePtr entry{zip_fopen_index(zip, index, 0)};
  if (!entry) return zip_strerror(zip);
  if (out.error()) return file_failure("create", out.target(), out.error());
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const zip_int64_t count = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (count < 0) return zip_file_strerror(entry.get());
    if (count == 0) break;
    out.write(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    if (out.error()) return file_failure("write", out.target(), out.error());
  }
  out.close();
  if (out.error()) return file_failure("write", out.target(), out.error());
  return std::nullopt;
}

void unpack_entry(zip_t* zip, zip_uint64_t index, const std::filesystem::path& target) {
  WholeFileWriter out(target);
  const Failure failure = settle_partial(out, copy_entry(zip, index, out));
  if (failure) throw DownloadError(*failure);
}

}  // namespace

std::optional<std::string> sound_file_name(std::string_view entry_name) {
  if (entry_name.empty() || entry_name.back() == '/') return std::nullopt;
  const auto cut = entry_name.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? entry_name : entry_name.substr(cut + 1));
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::replace(name.begin(), name.end(), ' ', '_');
  if (!has_sound_extension(name)) return std::nullopt;
  return name;
}

Failure zip_open_failure(const std::filesystem::path& archive) { return open_archive(archive).failure; }

void unpack_sounds(const std::filesystem::path& archive, const std::filesystem::path& sounds_dir) {
  const OpenedArchive opened = open_archive(archive);
  if (opened.failure) throw DownloadError(*opened.failure);
  const ZipPtr& zip = opened.zip;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    const auto position = static_cast<zip_uint64_t>(index);
    const char* entry_name = zip_get_name(zip.get(), position, 0);
    if (entry_name == nullptr) throw DownloadError(zip_strerror(zip.get()));
    const auto name = sound_file_name(entry_name);
    if (!name) continue;
    const auto target = sounds_dir / *name;
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) continue;
    if (ec) throw DownloadError(std::filesystem::filesystem_error("cannot check", target, ec).what());
    unpack_entry(zip.get(), position, target);
  }
}

}  // namespace zelvane
