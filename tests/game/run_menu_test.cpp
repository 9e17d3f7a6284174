// A run started and left from the main menu, as the player does it.
#include <gtest/gtest.h>

#include "game_fixture.hpp"

namespace zelvane::testing {
namespace {

TEST(RunFromMenu, StartGameThenEscapeReturnsToTheMainMenu) {
  TestGame t;
  t.clock().at_frame(1, [] { push_key(SDLK_RETURN); });
  t.clock().at_frame(3, [] { push_key(SDLK_ESCAPE); });
  t.clock().at_frame(4, [] { push_key(SDLK_ESCAPE); });
  t->run();
  const std::vector<std::string> lines = t.lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{"Main Menu. Start Game.", "Start Game selected", "Game start. Listen.",
                                      "Paused. Returning to menu.", "Main Menu. Start Game."}));
  EXPECT_EQ(t.music_requests.size(), 5u);  // run, menu, the run's own, after it, menu
  EXPECT_EQ(t.music_requests[2], t->selected_music_key());
  EXPECT_EQ(t->progress["total_runs"], 1);
  EXPECT_FALSE(t->running);
}

// Which lines cut the game's speech and which queue, over a whole game: only
// the first line of a key's answer cuts; the rest of that answer (the run's
// start after "Start Game selected", the menu after the pause) and the
// lines the game says on its own (the intro, the misses, the end of the
// run, the menu it returns to) queue and are heard whole.
TEST(RunFromMenu, OnlyTheFirstLineOfAKeysAnswerCutsTheGamesSpeech) {
  struct Row {
    const char* name;
    int leave_frame;  // the Escape that pauses the run; 0: play to the end
    std::vector<std::pair<std::string, bool>> spoken;  // text, cuts
  };
  const std::vector<Row> rows = {
      {"run to its end", 0,
       {{"Zelvane. Main menu. Use arrow keys and Enter.", false},
        {"Main Menu. Start Game.", false},
        {"Start Game selected", true},
        {"Game start. Listen.", false},
        {"Miss. 2 lives.", false},
        {"Miss. 1 lives.", false},
        {"Miss. 0 lives.", false},
        {"Game over. Final score 0. Coins earned 1.", false},
        {"Main Menu. Start Game.", false},
        {"Shop", true}}},
      {"paused", 3,
       {{"Zelvane. Main menu. Use arrow keys and Enter.", false},
        {"Main Menu. Start Game.", false},
        {"Start Game selected", true},
        {"Game start. Listen.", false},
        {"Paused. Returning to menu.", true},
        {"Main Menu. Start Game.", false},
        {"Shop", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestGame t;
    t.clock().at_frame(1, [] { push_key(SDLK_RETURN); });
    const int back_in_menu = row.leave_frame != 0 ? row.leave_frame : 5000;
    if (row.leave_frame != 0) t.clock().at_frame(row.leave_frame, [] { push_key(SDLK_ESCAPE); });
    t.clock().at_frame(back_in_menu + 1, [] { push_key(SDLK_DOWN); });
    t.clock().at_frame(back_in_menu + 2, [] { push_key(SDLK_ESCAPE); });
    t->run();
    const auto& said = t.speech->spoken;
    ASSERT_EQ(said.size(), row.spoken.size()) << ::testing::PrintToString(spoken_texts(t));
    for (std::size_t i = 0; i < said.size(); ++i) {
      EXPECT_EQ(said[i].text, row.spoken[i].first);
      EXPECT_EQ(said[i].interrupt, row.spoken[i].second) << said[i].text;
    }
    EXPECT_FALSE(t.clock().hit_limit);
  }
}

// A key that opens a screen is answered twice, "... selected" and the
// screen's introduction: the first cuts what was being said, the second
// queues behind it. A key that leaves a screen without a word of its own
// has the main menu's entry as its answer, which cuts.
TEST(RunFromMenu, AScreenOpenedByAKeyIsIntroducedAfterTheSelection) {
  struct Row {
    const char* name;
    std::vector<SDL_Keycode> walk;  // from "Start Game", one key a frame, Enter last
    const char* selected;
    std::string (*introduction)(Vantrel&);
  };
  const std::vector<Row> rows = {
      {"shop", {SDLK_DOWN, SDLK_RETURN}, "Shop selected",
       [](Vantrel& g) { return g.tr("shop") + ". " + g.tr("coins") + " 0."; }},
      {"settings", {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}, "Settings selected",
       [](Vantrel& g) { return g.tr("settings_intro"); }},
      {"how to play", {SDLK_UP, SDLK_UP, SDLK_RETURN}, "How to Play selected",
       [](Vantrel& g) { return g.tr("how_lines"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestGame t;
    int frame = 1;
    for (SDL_Keycode key : row.walk) t.clock().at_frame(frame++, [key] { push_key(key); });
    t.clock().at_frame(frame++, [] { push_key(SDLK_ESCAPE); });  // leaves the screen
    t.clock().at_frame(frame++, [] { push_key(SDLK_ESCAPE); });  // quits
    t->run();
    const auto& said = t.speech->spoken;
    ASSERT_GE(said.size(), 3u);
    const std::vector<std::pair<std::string, bool>> tail = {
        {said[said.size() - 3].text, said[said.size() - 3].interrupt},
        {said[said.size() - 2].text, said[said.size() - 2].interrupt},
        {said[said.size() - 1].text, said[said.size() - 1].interrupt}};
    EXPECT_EQ(tail, (std::vector<std::pair<std::string, bool>>{
                        {row.selected, true}, {row.introduction(t.game()), false}, {"Main Menu. Start Game.", true}}));
    EXPECT_FALSE(t.clock().hit_limit);
  }
}

void push_focus(Vantrel& game, bool gained) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(game.window());
  event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&event);
}

// Losing the keyboard focus in a run and getting it back in the menu after
// the run changes nothing but the speech's place behind other programs: the
// same cues, sounds, lines, frames and music as a game that kept the focus.
TEST(RunFromMenu, FocusReachesTheSpeechAndNothingElse) {
  struct Played {
    std::vector<std::string> lines, sounds, music;
    std::size_t frames_drawn;
    std::vector<bool> in_front;
  };
  const auto play = [](bool change_focus) {
    TestGame t;
    t.clock().at_frame(1, [] { push_key(SDLK_RETURN); });
    if (change_focus) {
      t.clock().at_frame(10, [&t] { push_focus(t.game(), false); });
      t.clock().at_frame(12, [&t] { push_focus(t.game(), false); });
      t.clock().at_frame(4000, [&t] { push_focus(t.game(), true); });
    }
    t.clock().at_frame(5000, [] { push_key(SDLK_DOWN); });
    t.clock().at_frame(5001, [] { push_key(SDLK_ESCAPE); });
    t->run();
    return Played{t.lines(), sound_names(t), t.music_requests, t.drawn.size(), t.speech->in_front};
  };
  const Played kept = play(false);
  const Played changed = play(true);
  EXPECT_EQ(changed.lines, kept.lines);
  EXPECT_EQ(changed.sounds, kept.sounds);
  EXPECT_EQ(changed.music, kept.music);
  EXPECT_EQ(changed.frames_drawn, kept.frames_drawn);
  EXPECT_TRUE(kept.in_front.empty());
  EXPECT_EQ(changed.in_front, (std::vector<bool>{false, true}));
  ASSERT_GE(kept.lines.size(), 3u);
  EXPECT_EQ(kept.lines[kept.lines.size() - 2], "Main Menu. Start Game.");  // the run ended on its own
  EXPECT_EQ(kept.lines.back(), "Shop");
}

}  // namespace
}  // namespace zelvane::testing
