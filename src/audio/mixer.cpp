#include "audio/mixer.hpp"

#include <SDL_mixer.h>

namespace zelvane {

bool mixer_is_open() {
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

}  // namespace zelvane
