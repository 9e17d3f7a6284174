#include <windows.h>

#include <string>
#include <system_error>

#include "app/vantrel.hpp"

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

std::filesystem::path program_root() {
  const std::filesystem::path exe = executable_path();
  if (exe.empty()) return std::filesystem::current_path();
  std::error_code ec;
  const auto resolved = std::filesystem::canonical(exe, ec);
  return (ec ? exe : resolved).parent_path();
}

// The transcript is UTF-8 (Armenian and Japanese among its scripts); a
// console shows it right only in the UTF-8 code page. Writing to a closed
// pipe fails without a signal on Windows, so nothing else is needed.
void prepare_process() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace zelvane
