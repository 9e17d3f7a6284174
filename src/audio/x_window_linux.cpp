#include "audio/x_window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

namespace zelvane {

int x_window_id(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return 0;
  if (info.subsystem != SDL_SYSWM_X11) return 0;
  // X ids fit in 29 bits; BrlAPI takes a tty number as an int.
  return static_cast<int>(info.info.x11.window);
}

}  // namespace zelvane
