// The stand-ins log what the game sent them as UTF-8 text, whatever the
// code page of the Wine prefix they run in.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

inline std::string standin_utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}
