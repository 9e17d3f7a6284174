#include "audio/speaker.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "records/settings.hpp"
#include "support/console.hpp"

namespace zelvane {

Speaker::Speaker(bool enabled, double rate, const SpeechFactory& factory) : enabled_(enabled), rate_(rate) {
  if (!enabled_ || !factory) return;
  try {
    output_ = factory();
    if (output_) set_rate(rate);
  } catch (...) {
    output_.reset();
  }
}

Speaker::~Speaker() = default;

int Speaker::rate_percent(double rate) { return static_cast<int>((rate - 1.0) * 100.0); }

void Speaker::set_enabled(bool enabled) { enabled_ = enabled; }

void Speaker::set_rate(double rate) {
  const SettingDeclaration& range = declared_setting("speech_rate");
  rate_ = std::clamp(rate, range.low, range.high);
  if (!output_) return;
  try {
    output_->set_rate(rate_percent(rate_));
  } catch (...) {
    // A facility that refuses the rate speaks at the one it has.
  }
}

void Speaker::say(const std::string& text) { speak(text, answering_key_ && !answer_begun_); }

void Speaker::say_after(const std::string& text) { speak(text, false); }

void Speaker::speak(const std::string& text, bool interrupt) {
  if (answering_key_) answer_begun_ = true;
  print_line(text);
  if (braille_) braille_->show(text, interrupt);
  if (!enabled_ || !output_) return;
  try {
    output_->speak(text, interrupt, answering_key_);
  } catch (...) {
    // An unspoken text is still on standard output; the game goes on.
  }
}

void Speaker::key_pressed() {
  answering_key_ = true;
  answer_begun_ = false;
}

void Speaker::frame_ended() { answering_key_ = false; }

void Speaker::set_in_front(bool in_front) {
  if (in_front == in_front_) return;
  in_front_ = in_front;
  if (!output_) return;
  try {
    output_->set_in_front(in_front);
  } catch (...) {
    // A facility that cannot step back keeps speaking as before.
  }
}

void Speaker::close() {
  if (braille_) braille_->close();
  if (!output_) return;
  try {
    output_->close();
  } catch (...) {
    // Shutdown goes on: the facility's worker is left to the process's end.
  }
}

void Speaker::set_language(const std::string& code) {
  if (!output_) return;
  try {
    output_->set_language(code);
  } catch (...) {
  }
}

void Speaker::attach_braille(std::unique_ptr<BrailleSink> braille) { braille_ = std::move(braille); }

void Speaker::show_status(const std::string& text) {
  if (braille_) braille_->show_status(text);
}

}  // namespace zelvane
