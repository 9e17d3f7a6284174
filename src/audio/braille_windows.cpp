#include "audio/braille.hpp"

namespace zelvane {

// On Windows the player's screen reader drives the display.
BrailleFactory system_braille_factory() { return {}; }

}  // namespace zelvane
