#include "app/list_cursor.hpp"
#include "app/vantrel.hpp"
#include "audio/speaker.hpp"
#include "audio/sound_bank.hpp"

namespace zelvane {
namespace {

constexpr Uint32 kEchoDelayMs = 140;

// The longest an idle screen sleeps without an event. Nothing of a screen
// falls due between events (the echo's timer posts one, music and speech
// run on threads of their own), so this only bounds how long a wake-up
// that went astray could hold the screen.
constexpr double kLongestIdle = 0.5;
// What is left of an idle bound below this (seconds) counts as none: a
// clock that adds up frames may end a hair short of the bound.
constexpr double kIdleSlack = 1e-6;

// Runs on SDL's timer thread: it only posts the event, once.
Uint32 post_echo(Uint32 /*interval*/, void* /*param*/) {
  SDL_Event event{};
  event.type = STEREO_ECHO_EVENT;
  SDL_PushEvent(&event);
  return 0;
}

}  // namespace

void Vantrel::screen_loop(const ScreenHooks& hooks) {
  WindowEvents events;
  while (running) {
    const std::optional<ScreenText> text = hooks.frame ? hooks.frame() : std::nullopt;
    tell_unsaved_change();
    if (!text) return;
    if (draw_listener_) draw_listener_(*text);
    show_screen(*text);
    bool leaving = false;
    bool answered = false;  // the screen met an input, or must paint again
    for (const Input& input : take_pending_inputs()) {
      if (input.kind == InputKind::Close) {
        running = false;
        return;
      }
      if (input.kind == InputKind::FocusGained || input.kind == InputKind::FocusLost) {
        speaker->set_in_front(input.kind == InputKind::FocusGained);
        continue;
      }
      answered = true;
      if (input.kind == InputKind::Exposed) {
        picture_lost();
        continue;
      }
      if (leaving) continue;
      if (input.kind == InputKind::Key) speaker->key_pressed();
      const Reaction reaction = hooks.on_input(input);
      tell_unsaved_change();
      if (reaction == Reaction::Leave) {
        if (!hooks.finish_batch) return;
        leaving = true;
      }
    }
    if (leaving) return;
    speaker->frame_ended();
    if (hooks.timed) {
      clock->frame_wait();
    } else if (!answered) {
      sleep_until_input(events);
    }
    // An idle screen that answered events goes round once more at once:
    // what they changed is painted before it sleeps.
  }
}

// The bound is fixed when the sleep begins, so the wake-ups a screen makes
// on its own come at the same times whether or not the focus changed.
void Vantrel::sleep_until_input(WindowEvents& events) {
  const double until = clock->now() + kLongestIdle;
  for (double left = kLongestIdle; left > kIdleSlack; left = until - clock->now()) {
    clock->wait_for_event(events, left);
    for (const Input& input : events.take_unanswered()) speaker->set_in_front(input.kind == InputKind::FocusGained);
    if (events.pending()) return;
  }
}

void Vantrel::list_loop(const ListScreen& screen) {
  ListCursor cursor{screen.count};
  ScreenHooks hooks;
  hooks.frame = [&]() -> std::optional<ScreenText> {
    return ScreenText{screen.title(), screen.label(cursor.index), tr(screen.footer_key)};
  };
  hooks.on_input = [&](const Input& input) {
    if (!cursor.follow(input)) return screen.on_input(input, cursor.index);
    sound->play("tick");
    speaker->say(screen.label(cursor.index));
    return Reaction::Stay;
  };
  screen_loop(hooks);
}

// The stderr line alone reaches no one who plays by ear; the change stays
// in memory and the next save writes it.
void Vantrel::tell_unsaved_change() {
  if (!unsaved_change_) return;
  unsaved_change_ = false;
  sound->play("fail");
  speaker->say_after(tr("not_saved"));
}

void Vantrel::play_echo() { sound->play("target", 1.0); }

void Vantrel::arm_echo_timer() {
  if (echo_timer_ != 0) SDL_RemoveTimer(echo_timer_);
  echo_timer_ = SDL_AddTimer(kEchoDelayMs, post_echo, nullptr);
}

}  // namespace zelvane
