#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <system_error>

#include "app/process.hpp"
#include "support/c_handle.hpp"

namespace zelvane {
namespace {

// The executable's full path in its wide form, so that a folder named in any
// script is found; grows the buffer for paths beyond MAX_PATH.
std::wstring executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0) return {};
    if (got < buffer.size()) {
      buffer.resize(got);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// A string the shell allocated for the caller, freed with CoTaskMemFree.
using ShellString = CHandle<wchar_t, CoTaskMemFree>;

}  // namespace

// The game unzipped anywhere keeps everything beside zelvane.exe, in a
// folder of the player's own choosing.
std::filesystem::path program_root() {
  const std::filesystem::path exe = executable_path();
  if (exe.empty()) return std::filesystem::current_path();
  std::error_code ec;
  const auto resolved = std::filesystem::canonical(exe, ec);
  return (ec ? exe : resolved).parent_path();
}

// The player's own local application data folder, asked of the shell as
// Windows means it to be found (the game reads no environment variable),
// with the game's folder in it; start-up makes it when it is used.
std::optional<std::filesystem::path> records_fallback_folder() {
  PWSTR raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  const ShellString folder(raw);
  if (FAILED(result) || !folder) return std::nullopt;
  return std::filesystem::path(folder.get()) / L"Zelvane";
}

}  // namespace zelvane
