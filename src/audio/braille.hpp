#pragma once
// The player's braille display, beside speech: every text the game says is
// also shown there, in the order said, whether speech is on or off, and the
// run's status line with it. Where the platform has no way to a display of
// its own (Windows, whose screen reader brailles what it is given), there is
// none.
#include <functional>
#include <memory>
#include <string>

struct SDL_Window;

namespace zelvane {

class BrailleSink {
 public:
  virtual ~BrailleSink() = default;
  // interrupt: the speech's own flag; true replaces what is shown, false
  // follows it. Returns at once: a display that hangs never stalls a frame.
  virtual void show(const std::string& text, bool interrupt) = 0;
  // The window's current line, given every frame of a run: shown when it
  // changed and nothing said is waiting. Cheap when nothing changed.
  virtual void show_status(const std::string& text) = 0;
  // Gives the display back; called once, at shutdown, returning promptly.
  virtual void close() = 0;
};

// Makes the sink for the game's window; returns nothing, without throwing,
// where the platform has no display of the game's own.
using BrailleFactory = std::function<std::unique_ptr<BrailleSink>(SDL_Window* window)>;

// The platform's display: brltty's BrlAPI on Linux, none on Windows.
BrailleFactory system_braille_factory();

}  // namespace zelvane
