#pragma once
// The X window behind an SDL window, kept apart because Xlib's headers
// define common words (Status, Bool, None) as macros.
struct SDL_Window;

namespace zelvane {

// The X window's id; 0 where the window is no X window (Wayland, no video).
int x_window_id(SDL_Window* window);

}  // namespace zelvane
