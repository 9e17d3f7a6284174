#pragma once
// The platform's speech facility as the Speaker sees it: something that
// speaks a text, over a list of underlying outputs (screen readers, system
// voices) that may offer a rate setter and a close operation.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvane {

// Thrown by SpeechFacility::speak when a facility does not accept the
// interrupt argument; the Speaker then speaks with the text alone.
struct InterruptNotAccepted : std::runtime_error {
  InterruptNotAccepted() : std::runtime_error("interrupt argument not accepted") {}
};

class SpeechOutput {
 public:
  virtual ~SpeechOutput() = default;
  virtual bool has_rate_setter() const { return false; }
  // percent_change: the change from the normal rate in percent, 0 for the
  // normal rate, -50 for half speed, 100 for double speed. May throw.
  virtual void set_rate(int percent_change) { (void)percent_change; }
  virtual bool has_close() const { return false; }
  // May throw.
  virtual void close() {}
};

class SpeechFacility {
 public:
  virtual ~SpeechFacility() = default;
  // interrupt: true cuts off what is being spoken, false queues after it.
  // Must return promptly; may throw (InterruptNotAccepted among others).
  virtual void speak(const std::string& text, bool interrupt) = 0;
  virtual void speak(const std::string& text) = 0;
  // The game's current language code ("en", "hy", ...), for picking a voice.
  virtual void set_language(const std::string& code) { (void)code; }
  // in_front false: stop this program's own speech at once, and let the
  // player's other programs speak first until it is true again. Must return
  // promptly; may throw.
  virtual void set_in_front(bool in_front) { (void)in_front; }
  virtual std::vector<SpeechOutput*> outputs() = 0;
};

// Creates the facility; returns nothing, or throws, when the platform has
// none or it cannot be brought up.
using SpeechFactory = std::function<std::unique_ptr<SpeechFacility>()>;

// The platform's facility: speech-dispatcher on Linux.
SpeechFactory system_speech_factory();

}  // namespace zelvane
