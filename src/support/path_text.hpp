#pragma once
// Paths handed to C libraries and printed in messages. The program folder may
// carry any script (a Russian, Armenian or Japanese name), and on Windows a
// path's native form is wide; SDL, SDL_ttf, SDL_mixer and libzip take UTF-8.
#include <filesystem>
#include <string>

namespace zelvane {

// The path in UTF-8. On Linux these are the path's own bytes.
std::string path_utf8(const std::filesystem::path& path);

}  // namespace zelvane
