#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app_fixture.hpp"

namespace zelvane::testing {
namespace {

using Lines = std::vector<std::string>;

// Runs the main menu once, with the given events pushed before its first
// frame, and returns the chosen entry.
MainChoice run_menu(TestGame& t, const std::function<void()>& events) {
  events();
  return t->menu(t->tr("main_menu"), t->menu_items(), t->selected_music_key());
}

TEST(MainMenu, StartUpSpeaksIntroThenEntryAndPlaysStartBetween) {
  for (bool speech_on : {true, false}) {
    TestGame t({.settings_json = speech_on ? "" : R"({"speech": false})"});
    t.take_lines();  // the music download lines of start-up
    t.clock().at_frame(1, [] { push_key(SDLK_ESCAPE); });
    t->run();
    const Lines expected = {"Zelvane. Main menu. Use arrow keys and Enter.", "Main Menu. Start Game."};
    EXPECT_EQ(t.take_lines(), expected);
    EXPECT_EQ(sound_names(t), Lines{"start"});
    EXPECT_EQ(t.speech->spoken.size(), speech_on ? 2u : 0u);
    EXPECT_EQ(t.speech->created, speech_on);
    EXPECT_EQ(t.music_requests, (Lines{"menu", "menu"}));
    EXPECT_FALSE(t->running);
  }
}

TEST(MainMenu, WrapsAroundBothWays) {
  TestGame t;
  t.take_lines();
  const MainChoice chosen = run_menu(t, [] {
    push_key(SDLK_UP);
    push_key(SDLK_s);
    push_key(SDLK_w);
    push_key(SDLK_DOWN);
    push_key(SDLK_ESCAPE);
  });
  EXPECT_EQ(chosen, MainChoice::Quit);
  EXPECT_EQ(t.take_lines(), (Lines{"Main Menu. Start Game.", "Quit", "Start Game", "Quit", "Start Game"}));
  EXPECT_EQ(sound_names(t), (Lines{"tick", "tick", "tick", "tick"}));
  for (const auto& s : t.sounds) EXPECT_EQ(s.pan, 0.0);
  EXPECT_TRUE(t->running) << "Escape leaves the running flag alone";
}

TEST(MainMenu, OneFrameDownThenEnterPicksShop) {
  TestGame t;
  EXPECT_EQ(run_menu(t, [] {
              push_key(SDLK_DOWN);
              push_key(SDLK_RETURN);
            }),
            MainChoice::Shop);
  EXPECT_EQ(t.lines().back(), "Shop selected");
  EXPECT_EQ(sound_names(t), (Lines{"tick", "success"}));
}

TEST(MainMenu, OneFrameEnterThenDownPicksStartGameAndDropsTheDown) {
  TestGame t;
  t.take_lines();
  EXPECT_EQ(run_menu(t, [] {
              push_key(SDLK_SPACE);
              push_key(SDLK_DOWN);
            }),
            MainChoice::StartGame);
  EXPECT_EQ(t.take_lines(), (Lines{"Main Menu. Start Game.", "Start Game selected"}));
  EXPECT_EQ(sound_names(t), Lines{"success"});
  // The dropped Down does not wait in the queue for the next screen either.
  SDL_Event event;
  EXPECT_EQ(SDL_PollEvent(&event), 0);
}

TEST(MainMenu, HeldKeyMovesOnce) {
  TestGame t;
  t.take_lines();
  run_menu(t, [&] {
    push_key(SDLK_DOWN);
    push_key(SDLK_DOWN, /*repeat=*/true);
    t.clock().at_frame(1, [] { push_key(SDLK_DOWN, true); });
    t.clock().at_frame(2, [] {
      push_key_up(SDLK_DOWN);
      push_key(SDLK_RETURN);
    });
  });
  EXPECT_EQ(t.take_lines(), (Lines{"Main Menu. Start Game.", "Shop", "Shop selected"}));
}

TEST(MainMenu, OtherKeysAndEventsDoNothing) {
  TestGame t;
  t.take_lines();
  const MainChoice chosen = run_menu(t, [&] {
    for (SDL_Keycode key : {SDLK_LEFT, SDLK_RIGHT, SDLK_a, SDLK_d, SDLK_TAB, SDLK_KP_ENTER, SDLK_q}) {
      push_key(key);
      push_key_up(key);
    }
    push_mouse_click();
    push_echo();
    t.clock().at_frame(3, [] { push_key(SDLK_ESCAPE); });
  });
  EXPECT_EQ(chosen, MainChoice::Quit);
  EXPECT_EQ(t.take_lines(), Lines{"Main Menu. Start Game."});
  EXPECT_TRUE(t.sounds.empty());
  EXPECT_EQ(t.clock().frames, 3);
}

TEST(MainMenu, WindowCloseQuitsSilentlyAndClearsRunning) {
  TestGame t;
  t.take_lines();
  EXPECT_EQ(run_menu(t, [] {
              push_close();
              push_key(SDLK_RETURN);
            }),
            MainChoice::Quit);
  EXPECT_FALSE(t->running);
  EXPECT_EQ(t.take_lines(), Lines{"Main Menu. Start Game."});
  EXPECT_TRUE(t.sounds.empty());
}

TEST(MainMenu, QuitEntryConfirmsAndEndsTheMainLoop) {
  TestGame t;
  t.clock().at_frame(1, [] {
    push_key(SDLK_UP);
    push_key(SDLK_RETURN);
  });
  t->run();
  EXPECT_FALSE(t->running);
  const Lines lines = t.lines();
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"Quit", "Quit selected"}));
  EXPECT_EQ(sound_names(t), (Lines{"start", "tick", "success"}));
  EXPECT_EQ(t.clock().frames, 1) << "nothing waits for the sound or the speech";
  EXPECT_EQ(t.speech->closes, 1);
}

TEST(MainMenu, EntrySpeechFollowsTheLanguageWithPlainFullStops) {
  TestGame t({.settings_json = R"({"language": "ja"})"});
  t.take_lines();
  run_menu(t, [] {
    push_key(SDLK_DOWN);
    push_key(SDLK_ESCAPE);
  });
  EXPECT_EQ(t.take_lines(), (Lines{"メインメニュー. ゲーム開始.", lookup_text("ja", "shop")}));
}

}  // namespace
}  // namespace zelvane::testing

namespace zelvane::testing {
namespace {

struct ScreenCase {
  int downs;            // presses of Down from "Start Game"
  const char* own_music;  // what the screen asks the music player for
};

std::string screen_name(const ::testing::TestParamInfo<ScreenCase>& info) {
  static const char* const names[] = {"Run", "Shop", "Settings", "HowToPlay"};
  return names[info.param.downs];
}

class MainLoopScreens : public ::testing::TestWithParam<ScreenCase> {};

// Picking a screen and closing the window inside it: the main loop asks for
// the chosen track once more and ends, without showing the menu again.
TEST_P(MainLoopScreens, WindowCloseInsideAScreenEndsAfterTheTrackIsAskedForAgain) {
  const ScreenCase c = GetParam();
  TestGame t({.settings_json = R"({"music_track": 2})"});
  t.clock().at_frame(1, [&] {
    for (int i = 0; i < c.downs; ++i) push_key(SDLK_DOWN);
    push_key(SDLK_RETURN);
  });
  t.clock().at_frame(3, [] { push_close(); });
  t->run();
  EXPECT_FALSE(t->running);
  ASSERT_GE(t.music_requests.size(), 4u);
  EXPECT_EQ(t.music_requests.front(), "game");
  EXPECT_EQ(t.music_requests[2], c.own_music);
  EXPECT_EQ(t.music_requests.back(), "game");
  const Lines lines = t.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Main Menu. Start Game."), 1);
}

// Leaving a screen the ordinary way brings the menu back at its first entry.
TEST_P(MainLoopScreens, ReturningShowsTheMenuAtItsFirstEntryAgain) {
  const ScreenCase c = GetParam();
  TestGame t;
  t.clock().at_frame(1, [&] {
    for (int i = 0; i < c.downs; ++i) push_key(SDLK_DOWN);
    push_key(SDLK_RETURN);
  });
  t.clock().at_frame(3, [] { push_key(SDLK_ESCAPE); });
  t.clock().at_frame(5, [] { push_key(SDLK_ESCAPE); });
  t->run();
  const Lines lines = t.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Main Menu. Start Game."), 2);
  EXPECT_EQ(lines.back(), "Main Menu. Start Game.");
  EXPECT_EQ(t.music_requests.back(), "menu");
  EXPECT_FALSE(t->running);
}

INSTANTIATE_TEST_SUITE_P(EachScreen, MainLoopScreens,
                         ::testing::Values(ScreenCase{0, "game"}, ScreenCase{1, "shop"},
                                           ScreenCase{2, "settings"}, ScreenCase{3, "game"}),
                         screen_name);

}  // namespace
}  // namespace zelvane::testing

namespace zelvane::testing {
namespace {

// A window manager that resizes the window (tiling, a tool) gives it a new
// surface; the game asks for its own size back and keeps presenting on the
// window's current surface, so the picture goes on following the game.
TEST(MainMenu, AnOutsideResizeKeepsThePictureComing) {
  TestGame t;
  bool presented_after_resize = false;
  t.clock().at_frame(2, [&] { SDL_SetWindowSize(t->window(), 600, 300); });
  t.clock().at_frame(4, [&] {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(t->window(), &width, &height);
    EXPECT_EQ(width, WINDOW_WIDTH);
    EXPECT_EQ(height, WINDOW_HEIGHT);
    // The surface the game drew its last frame on is the window's own, and
    // presenting it works.
    EXPECT_EQ(t->screen, SDL_GetWindowSurface(t->window()));
    presented_after_resize = SDL_UpdateWindowSurface(t->window()) == 0;
    push_key(SDLK_ESCAPE);
  });
  run_menu(t, [] {});
  EXPECT_TRUE(presented_after_resize) << SDL_GetError();
  ASSERT_NE(t->screen, nullptr);
  EXPECT_EQ(t->screen->w, WINDOW_WIDTH);
  EXPECT_EQ(t->screen->h, WINDOW_HEIGHT);
}

// The colour of a surface's top-left pixel.
SDL_Color corner_colour(SDL_Surface* surface) {
  SDL_Color colour{0, 0, 0, 0};
  if (SDL_LockSurface(surface) != 0) return colour;
  Uint32 pixel = 0;
  std::memcpy(&pixel, surface->pixels, surface->format->BytesPerPixel);
  SDL_UnlockSurface(surface);
  SDL_GetRGBA(pixel, surface->format, &colour.r, &colour.g, &colour.b, &colour.a);
  return colour;
}

// The very first frame after an outside resize reaches the window: the game
// sees the size change before it draws, rather than drawing on the stale
// surface, failing to present it and mending that only for the next frame.
TEST(MainMenu, TheFirstFrameAfterAnOutsideResizeIsPresented) {
  TestGame t;
  SDL_Color shown{0, 0, 0, 0};
  bool drawn_on_the_window_surface = false;
  t.clock().at_frame(2, [&] { SDL_SetWindowSize(t->window(), 600, 300); });
  t.clock().at_frame(3, [&] {  // right after the first frame drawn since
    SDL_Surface* surface = SDL_GetWindowSurface(t->window());
    drawn_on_the_window_surface = surface == t->screen;
    shown = corner_colour(surface);
    push_key(SDLK_ESCAPE);
  });
  run_menu(t, [] {});
  EXPECT_TRUE(drawn_on_the_window_surface);
  // The window's background colour, not a fresh surface's black.
  EXPECT_EQ(shown.r, 14);
  EXPECT_EQ(shown.g, 18);
  EXPECT_EQ(shown.b, 24);
}

}  // namespace
}  // namespace zelvane::testing
