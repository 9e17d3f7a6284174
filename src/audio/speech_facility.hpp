#pragma once
// The platform's speech as the Speaker sees it: one facility that speaks a
// text, at a rate, in a language, and steps back behind another window. On
// Linux it is speech-dispatcher; on Windows the player's screen reader, with
// the system voice behind it (see speech_output.hpp for how both share one
// worker).
#include <functional>
#include <memory>
#include <string>

namespace zelvane {

class SpeechFacility {
 public:
  virtual ~SpeechFacility() = default;
  // interrupt: true cuts off what the game is saying, false queues after it.
  // answers_key: the text is part of the answer to a key press (every text
  // of it, not only the first, which interrupts), rather than a line the
  // game says on its own; a facility that shares its voice with the
  // player's other programs may let only such texts go before theirs.
  // Must return promptly; may throw.
  virtual void speak(const std::string& text, bool interrupt, bool answers_key) = 0;
  // percent_change: the change from the normal rate in percent, 0 for the
  // normal rate, -50 for half speed, 100 for double speed. May throw.
  virtual void set_rate(int percent_change) = 0;
  // The game's current language code ("en", "hy", ...), for picking a voice.
  virtual void set_language(const std::string& code) { (void)code; }
  // in_front false: stop this program's own speech at once, and let the
  // player's other programs speak first until it is true again. Must return
  // promptly; may throw.
  virtual void set_in_front(bool in_front) { (void)in_front; }
  // Called once, at shutdown; returns within a short grace. May throw.
  virtual void close() {}
  // False while a screen reader speaks for the game at the player's own
  // rate, which set_rate then leaves alone. Cheap; never throws.
  virtual bool follows_rate() const { return true; }
};

// Creates the facility; returns nothing, or throws, when the platform has
// none or it cannot be brought up.
using SpeechFactory = std::function<std::unique_ptr<SpeechFacility>()>;

// The platform's facility: speech-dispatcher on Linux; on Windows NVDA
// when it runs, otherwise the Windows voice.
SpeechFactory system_speech_factory();

}  // namespace zelvane
