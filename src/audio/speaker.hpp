#pragma once
// Every text the game says goes through the one Speaker: written as a line to
// standard output first, always, then spoken when speech is on.
#include <memory>
#include <string>

#include "audio/braille.hpp"
#include "audio/speech_facility.hpp"

namespace zelvane {

class Speaker {
 public:
  // rate: 1.0 the normal rate. The facility is created here or never.
  Speaker(bool enabled = true, double rate = 1.0, const SpeechFactory& factory = system_speech_factory());
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void set_enabled(bool enabled);
  // Limits the rate to the range declared for speech_rate (0.5..2.0) and
  // passes it to the facility.
  void set_rate(double rate);
  // The first text that answers a key press cuts off whatever the game is
  // still saying and had yet to say; the later texts of the same answer
  // (the row after a confirmation, the screen a selection opens, the menu
  // a pause returns to) queue behind it, so the whole answer is heard. Any
  // other text (one the game says on its own: the introduction, a missed
  // cue, the end of a run, a menu reached without a key) queues behind the
  // texts before it and is heard whole. Every text of a key's answer is
  // passed on as one, so that it may go before the speech of the player's
  // other programs; the game's own lines let theirs finish.
  void say(const std::string& text);
  // A text that continues the one just said (a save that failed, after the
  // line of the change): it queues behind it even in a key's answer.
  void say_after(const std::string& text);
  // The texts said from now until the end of the frame answer a key press;
  // the first of them cuts. A key that leaves a screen has its answer go on
  // into the next screen until that screen's first frame ends.
  void key_pressed();
  // The game is about to wait for its next frame: a key press of this frame
  // has had its answer.
  void frame_ended();
  // in_front: whether the game's window has the keyboard focus. Sent behind,
  // the game stops its own speech at once and leaves the player's other
  // programs the first word until it is in front again.
  void set_in_front(bool in_front);
  // Closes the facility; called once, at shutdown.
  void close();
  // The language whose voice should read the following texts.
  void set_language(const std::string& code);
  // Every later text also goes to the player's braille display, with the
  // same interrupt flag, whether speech is on or off.
  void attach_braille(std::unique_ptr<BrailleSink> braille);
  // The window's current line where it changes without being said (a run's
  // status): on the braille display only. Called every frame; cheap.
  void show_status(const std::string& text);

  bool enabled() const { return enabled_; }
  double rate() const { return rate_; }
  bool has_output() const { return output_ != nullptr; }
  bool in_front() const { return in_front_; }
  // False while the player's screen reader speaks at its own rate, so the
  // speech rate setting is not heard.
  bool follows_rate() const { return !output_ || output_->follows_rate(); }

  // The whole part, toward zero, of (rate - 1.0) x 100: the rate change in
  // percent that the facility is given.
  static int rate_percent(double rate);

 private:
  // Writes the line, brailles it and speaks it, cutting what the game still
  // says where interrupt is true.
  void speak(const std::string& text, bool interrupt);
  bool enabled_;
  std::unique_ptr<SpeechFacility> output_;
  double rate_;
  std::unique_ptr<BrailleSink> braille_;
  bool answering_key_ = false;
  // The key's answer has said its first text: the rest queue behind it.
  bool answer_begun_ = false;
  bool in_front_ = true;
};

}  // namespace zelvane
