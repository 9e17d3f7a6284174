#pragma once
// The screen renderer's parts that need no game: the font and the fitting of
// a text into the three-line layout.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "audio/sdl_handles.hpp"

namespace zelvane {

// Raised when the media library, the window or the font cannot be brought up.
struct StartupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The game's one face at the sizes of the title and line (34) and of the
// footer (26).
inline constexpr int LARGE_FONT_SIZE = 34;
inline constexpr int SMALL_FONT_SIZE = 26;

// The game's face at a size: a copy in root/fonts/ wins, then the system's.
// Needs the text renderer started; throws StartupError when no copy opens.
FontPtr open_font(const std::filesystem::path& root, int size);

// The text as a transparent image in one colour: one line when it fits in
// max_width pixels (drawn unchanged), else wrapped greedily at runs of
// blanks into lines of the font's line spacing, the first three of them
// drawn; an image max_width wide and at least one line high. Reads nothing
// but its arguments.
SurfacePtr fit_text(const std::string& text, TTF_Font* font, int max_width, SDL_Color color);

}  // namespace zelvane
