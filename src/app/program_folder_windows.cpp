#include <windows.h>

#include <string>
#include <system_error>

#include "app/process.hpp"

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

}  // namespace zelvane
