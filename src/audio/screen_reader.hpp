#pragma once
// A screen reader the game speaks through instead of its own voice when the
// player runs one. One client lives on the speech worker thread, which makes
// every call there, never on the frame loop; closing is the client's
// destruction. A client comes from its connect function, which gives
// nothing when that screen reader is not running.
#include <string>

namespace zelvane {

class ScreenReader {
 public:
  virtual ~ScreenReader() = default;
  // interrupt: cut off this program's speech first; otherwise the text
  // follows it. False when the screen reader did not take the text: it is
  // then to be taken as gone, and this text and every later one are the
  // system voice's. A text no voice would speak (blank, not UTF-8) counts
  // as taken.
  virtual bool speak(const std::string& text, bool interrupt) = 0;
};

}  // namespace zelvane
