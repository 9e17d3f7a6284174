// A quiet machine: screens with nothing to do sleep until the next event and
// answer it at once, and no screen paints a picture the window already shows.
#include <gtest/gtest.h>

#include <optional>

#include "app_fixture.hpp"
#include "testkit/headless.hpp"

namespace zelvane::testing {
namespace {

using Lines = std::vector<std::string>;

void push_window_event(SDL_Window* window, Uint8 kind) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = kind;
  event.window.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&event);
}

// The window's own events of its appearing (shown, exposed) are taken by
// the first screen of a game, which then paints once more; a test that
// counts paints from its screen's first frame starts without them, as the
// screens after the first do.
void window_already_shown() {
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_WINDOWEVENT);
}

MainChoice run_main_menu(TestGame& t) { return t->menu(t->tr("main_menu"), t->menu_items(), t->selected_music_key()); }

// The frames a screen shows between two points of a test.
struct Seen {
  std::size_t paints = 0;
  std::size_t frames = 0;  // loop passes, each showing the frame's texts
};

Seen seen_now(TestGame& t) { return {t->paint_count(), t.drawn.size()}; }

TEST(QuietMenu, IdlingASecondPaintsOnlyTheFirstFrameAndSleepsBetween) {
  TestGame t;
  window_already_shown();
  std::optional<Seen> after_a_second;
  t.clock().at_frame(60, [&] {
    after_a_second = seen_now(t);
    push_key(SDLK_ESCAPE);
  });
  run_main_menu(t);
  ASSERT_TRUE(after_a_second.has_value());
  EXPECT_EQ(after_a_second->paints, 1u) << "only the first frame is painted";
  // Awake each 1/60 s this would be 60 passes; asleep, the first and a
  // wake-up or two of the idle bound.
  EXPECT_LE(after_a_second->frames, 4u);
  EXPECT_EQ(t.clock().frame_waits, 0) << "an idle menu never paces itself on the frame clock";
}

// Sent behind another window, the game stops talking at once, even while
// its menu sleeps; the menu itself is not woken for it.
TEST(QuietMenu, AFocusChangeWhileAsleepReachesTheSpeechAtOnceAndWakesNothingElse) {
  const auto idle = [](bool lose_focus) {
    TestGame t;
    window_already_shown();
    std::vector<bool> in_front_by_next_frame;
    if (lose_focus) {
      t.clock().at_frame(20, [&t] { push_window_event(t->window(), SDL_WINDOWEVENT_FOCUS_LOST); });
      t.clock().at_frame(21, [&] { in_front_by_next_frame = t.speech->in_front; });
    }
    std::optional<Seen> later;
    t.clock().at_frame(60, [&] {
      later = seen_now(t);
      push_key(SDLK_ESCAPE);
    });
    run_main_menu(t);
    if (lose_focus) {
      EXPECT_EQ(in_front_by_next_frame, std::vector<bool>{false});
    }
    return *later;
  };
  const Seen kept = idle(false);
  const Seen lost = idle(true);
  EXPECT_EQ(lost.frames, kept.frames);
  EXPECT_EQ(lost.paints, kept.paints);
}

struct WindowEventCase {
  const char* name;
  Uint8 kind;
  std::size_t extra_paints;
};

class QuietMenuWindowEvents : public ::testing::TestWithParam<WindowEventCase> {};

// The window's picture comes back whole whenever the system may have lost
// it; other window events leave it alone.
TEST_P(QuietMenuWindowEvents, PaintOnceMoreOnlyWhenThePictureWasLost) {
  const WindowEventCase c = GetParam();
  TestGame t;
  window_already_shown();
  std::size_t before = 0;
  std::optional<std::size_t> after;
  t.clock().at_frame(20, [&] {
    before = t->paint_count();
    push_window_event(t->window(), c.kind);
  });
  t.clock().at_frame(60, [&] {
    after = t->paint_count();
    push_key(SDLK_ESCAPE);
  });
  run_main_menu(t);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(before, 1u);
  EXPECT_EQ(*after - before, c.extra_paints);
  EXPECT_EQ(t.drawn.back().line, "Start Game");
}

INSTANTIATE_TEST_SUITE_P(
    Events, QuietMenuWindowEvents,
    ::testing::Values(WindowEventCase{"Exposed", SDL_WINDOWEVENT_EXPOSED, 1},
                      WindowEventCase{"Shown", SDL_WINDOWEVENT_SHOWN, 1},
                      WindowEventCase{"Restored", SDL_WINDOWEVENT_RESTORED, 1},
                      WindowEventCase{"SizeChanged", SDL_WINDOWEVENT_SIZE_CHANGED, 1},
                      WindowEventCase{"Moved", SDL_WINDOWEVENT_MOVED, 0},
                      WindowEventCase{"FocusGained", SDL_WINDOWEVENT_FOCUS_GAINED, 0},
                      WindowEventCase{"Enter", SDL_WINDOWEVENT_ENTER, 0}),
    [](const ::testing::TestParamInfo<WindowEventCase>& info) { return std::string(info.param.name); });

TEST(QuietMenu, ANewLineIsPaintedOnceAndStays) {
  TestGame t;
  window_already_shown();
  std::optional<Seen> moved;
  std::optional<Seen> later;
  t.clock().at_frame(20, [] { push_key(SDLK_DOWN); });
  t.clock().at_frame(21, [&] { moved = seen_now(t); });
  t.clock().at_frame(80, [&] {
    later = seen_now(t);
    push_key(SDLK_ESCAPE);
  });
  run_main_menu(t);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(moved->paints, 2u) << "the first frame, then the line Shop";
  EXPECT_EQ(later->paints, 2u) << "a second of idling paints nothing more";
  EXPECT_EQ(t.drawn.back().line, "Shop");
}

// What answered a key, and when.
struct Answer {
  int frame = 0;
  double time = 0.0;
  Lines spoken;
};

struct SleepingScreen {
  const char* name;
  void (Vantrel::*open)();  // nothing: the main menu
};

class QuietScreens : public ::testing::TestWithParam<SleepingScreen> {};

// A key that comes while the screen sleeps is answered in that same instant
// of the clock: its sound starts and its line is said before any time
// passes, with no frame to wait for.
TEST_P(QuietScreens, AKeyArrivingWhileAsleepIsAnsweredAtOnce) {
  const SleepingScreen c = GetParam();
  TestGame t;
  window_already_shown();
  double pushed_at = 0.0;
  std::optional<Answer> answered;
  Lines said_by_next_frame;
  t->sound->set_listener([&](const PlayedSound& played) {
    t.sounds.push_back(played);
    if (played.name == "tick" && !answered) answered = Answer{t.clock().frames, t.clock().time, {}};
  });
  t.clock().at_frame(40, [&] {
    pushed_at = t.clock().time;
    push_key(SDLK_DOWN);
  });
  t.clock().at_frame(41, [&] {
    said_by_next_frame = spoken_texts(t);
    push_key(SDLK_ESCAPE);
  });
  t.clock().max_frames = 200;
  if (c.open != nullptr) {
    (t.game().*c.open)();
  } else {
    run_main_menu(t);
  }
  ASSERT_TRUE(answered.has_value()) << "Down was not answered";
  EXPECT_EQ(answered->frame, 40);
  EXPECT_EQ(answered->time, pushed_at) << "no time passed between the key and its sound";
  ASSERT_FALSE(said_by_next_frame.empty());
  EXPECT_EQ(said_by_next_frame.back(), t.drawn.back().line) << "the new entry was said before the next frame";
  EXPECT_EQ(t.clock().frame_waits, 0);
  EXPECT_FALSE(t.clock().hit_limit);
  // Asleep between the keys: a pass for each batch and the one after it,
  // a few more for the idle bound; awake each frame it would be 40 and more.
  EXPECT_LE(t.drawn.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Screens, QuietScreens,
                         ::testing::Values(SleepingScreen{"MainMenu", nullptr},
                                           SleepingScreen{"Shop", &Vantrel::shop_menu},
                                           SleepingScreen{"Settings", &Vantrel::settings_menu}),
                         [](const ::testing::TestParamInfo<SleepingScreen>& info) {
                           return std::string(info.param.name);
                         });

TEST(QuietScreens, HowToPlaySleepsUntilItsKey) {
  TestGame t;
  window_already_shown();
  std::optional<double> left_at;
  t.clock().at_frame(90, [&] {
    left_at = t.clock().time;
    push_key(SDLK_RETURN);
  });
  const double opened = t.clock().time;
  t->how_to_play();
  ASSERT_TRUE(left_at.has_value());
  EXPECT_EQ(t.clock().time, *left_at) << "the screen left as soon as its key came";
  EXPECT_NEAR(*left_at - opened, 1.5, 1e-9);
  EXPECT_EQ(t->paint_count(), 1u);
  EXPECT_LE(t.drawn.size(), 6u);
  EXPECT_EQ(t.clock().frame_waits, 0);
}

// The first start's question sleeps too, and Escape answers it at once.
TEST(QuietScreens, TheFirstStartQuestionSleepsUntilAnswered) {
  TestGame t({.ask_before_fetching = true});
  window_already_shown();
  std::optional<Seen> waiting;
  t.clock().at_frame(60, [&] {
    waiting = seen_now(t);
    push_key(SDLK_ESCAPE);
  });
  t.clock().at_frame(61, [] { push_key(SDLK_ESCAPE); });  // and the main menu after it
  t->run();
  ASSERT_TRUE(waiting.has_value());
  EXPECT_EQ(waiting->paints, 1u);
  EXPECT_LE(waiting->frames, 4u);
  EXPECT_EQ(t.clock().frame_waits, 0);
  EXPECT_NE(t.read_file("settings.json").find("\"tones\""), std::string::npos) << "Escape kept the tones";
}

// A run keeps its frames, each 1/60 s on the frame clock, but paints only
// the frames whose status line differs from the one on the window.
TEST(QuietRun, PaintsOnlyTheFramesWhoseTextsChanged) {
  TestGame t;
  window_already_shown();
  t.clock().at_frame(200, [] { push_key(SDLK_ESCAPE); });
  const std::size_t before = t->paint_count();
  t->play_game();
  ASSERT_GE(t.drawn.size(), 200u);
  EXPECT_EQ(t.clock().frame_waits, 200) << "one frame each 1/60 s, as ever";
  std::size_t changes = 1;
  for (std::size_t i = 1; i < t.drawn.size(); ++i) changes += t.drawn[i] == t.drawn[i - 1] ? 0 : 1;
  EXPECT_EQ(t->paint_count() - before, changes);
  // Time 0 to 3 and a lost life or two over 3.3 s: a handful, not 200.
  EXPECT_LE(changes, 10u);
}

// The real one-shot timer still wakes a sleeping settings screen for the
// echo, 140 ms after the preview, on the system clock.
TEST(QuietSettings, TheStereoEchoWakesTheSleepingScreen) {
  TempDir folder("zelvane-quiet");
  add_fallback_tones(folder.path());
  Vantrel game(headless_platform(folder.path(), 7));
  std::optional<Uint64> previewed;
  std::optional<Uint64> echoed;
  std::size_t passes = 0;
  std::size_t passes_at_preview = 0;
  std::size_t passes_at_echo = 0;
  game.set_draw_listener([&](const ScreenText&) { ++passes; });
  game.sound->set_listener([&](const PlayedSound& played) {
    if (played.name != "target") return;
    if (played.pan < 0 && !previewed) {
      previewed = SDL_GetTicks64();
      passes_at_preview = passes;
    } else if (played.pan > 0 && !echoed) {
      echoed = SDL_GetTicks64();
      passes_at_echo = passes;
      push_key(SDLK_ESCAPE);
    }
  });
  // Should the echo never come, the screen is closed after three seconds.
  const SDL_TimerID give_up = SDL_AddTimer(
      3000,
      [](Uint32, void*) -> Uint32 {
        push_close();
        return 0;
      },
      nullptr);
  for (int i = 0; i < 6; ++i) push_key(SDLK_DOWN);  // to Stereo Width
  push_key(SDLK_LEFT);
  game.settings_menu();
  SDL_RemoveTimer(give_up);
  ASSERT_TRUE(previewed.has_value());
  ASSERT_TRUE(echoed.has_value()) << "the echo never came";
  EXPECT_GE(*echoed - *previewed, 138u);
  EXPECT_LT(*echoed - *previewed, 1000u);
  // Awake at 60 frames a second the screen would have passed 8 frames in
  // those 140 ms; asleep, it paints the new label, sleeps, and wakes for
  // the echo.
  EXPECT_LE(passes_at_echo - passes_at_preview, 3u);
  game.shutdown();
}

}  // namespace
}  // namespace zelvane::testing
