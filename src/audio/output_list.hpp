#pragma once
// The platform's speech facility as a list of outputs in order of
// preference: speech-dispatcher on Linux; screen readers and system voices of
// other platforms go beside it.
#include <memory>
#include <string>
#include <vector>

#include "audio/speech_facility.hpp"

namespace zelvane {

// An output that speaks by itself: a speech service, a screen reader, a
// system voice. Every operation returns promptly and may throw.
class SpeakingOutput : public SpeechOutput {
 public:
  // interrupt: true cuts off this program's own speech first, false queues
  // the text after it.
  virtual void speak(const std::string& text, bool interrupt) = 0;
  // code: the game's language ("en", "hy", "ru", "es", "ja").
  virtual void set_language(const std::string& code) { (void)code; }
  // Behind another window: this program's own speech stops at once and
  // yields to other programs until it is in front again.
  virtual void set_in_front(bool in_front) { (void)in_front; }
};

class OutputList final : public SpeechFacility {
 public:
  // outputs: at least one, the preferred first.
  explicit OutputList(std::vector<std::unique_ptr<SpeakingOutput>> outputs);

  // Texts go to the first output only, so the player never hears a text twice.
  void speak(const std::string& text, bool interrupt) override;
  // Without the argument a text follows what is being spoken.
  void speak(const std::string& text) override;
  void set_language(const std::string& code) override;
  void set_in_front(bool in_front) override;
  std::vector<SpeechOutput*> outputs() override;

 private:
  std::vector<std::unique_ptr<SpeakingOutput>> outputs_;
};

}  // namespace zelvane
