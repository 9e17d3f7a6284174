// The whole game speaking through the speech-dispatcher facility to a
// stand-in service.
#include <gtest/gtest.h>

#include <chrono>

#include "audio_fixture.hpp"
#include "audio/speech_dispatcher.hpp"
#include "testkit/ssip_peer.hpp"

namespace zelvane::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The members are built in declaration order and need it: the socket path comes from dir, and
// environment takes that path. Teardown runs in reverse, so the directory goes last.
class GameSpeech : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path socket = dir.path() / "speechd.sock";
  SpeechdEnvironment environment{socket};
};

TEST_F(GameSpeech, MainMenuIsSpokenThroughTheService) {
  SsipPeer peer(socket);
  GameOptions options;
  options.speech_factory = speech_dispatcher_factory();
  // Declared after the peer, so the game is destroyed first and the peer outlives it.
  TestGame t(options);
  // Down and Up bring the selection back to where it began, so "Start Game" is heard again, now
  // without the menu's title. Escape then ends the run.
  t.clock().at_frame(1, [] { push_key(SDLK_DOWN); });
  t.clock().at_frame(2, [] { push_key(SDLK_UP); });
  t.clock().at_frame(3, [] { push_key(SDLK_ESCAPE); });
  t->run();
  const Lines expected = {"Zelvane. Main menu. Use arrow keys and Enter.", "Main Menu. Start Game.", "Shop",
                          "Start Game"};
  ASSERT_TRUE(peer.wait_for_texts(expected.size()));
  EXPECT_EQ(peer.texts(), expected);
  EXPECT_EQ(t.lines(), expected);
  // The intro and the entry speech come on the game's own and queue, after
  // other programs' speech; each move of the selection answers a key, cuts,
  // and goes before other programs' speech.
  const std::vector<bool> cancelled = {false, false, true, true};
  const Lines priorities = {"message", "message", "important", "important"};
  const auto heard_texts = peer.heard();
  // Fatal, because the loop below indexes heard_texts by the length of cancelled.
  ASSERT_EQ(heard_texts.size(), cancelled.size());
  for (std::size_t i = 0; i < cancelled.size(); ++i) {
    EXPECT_EQ(heard_texts[i].cancelled, cancelled[i]) << i;
    EXPECT_EQ(heard_texts[i].priority, priorities[i]) << i;
  }
  for (const auto& heard : heard_texts) {
    SCOPED_TRACE(heard.text);
    EXPECT_EQ(heard.language, "en");
    EXPECT_EQ(heard.rate, "0");
  }
}

TEST_F(GameSpeech, MenuRunsAndQuitsWhenTheServiceHangs) {
  for (auto behaviour : {PeerBehaviour::never_answer, PeerBehaviour::greeting_only}) {
    SsipPeer peer(socket, behaviour);
    GameOptions options;
    options.speech_factory = speech_dispatcher_factory(200ms);
    std::unique_ptr<TestGame> t;
    // Construction is timed along with the run, so a hang while the game is being set up counts
    // too. The pointer lives outside the lambda so that the game can be examined afterwards.
    const bool ran = returns_within(10s, [&] {
      t = std::make_unique<TestGame>(options);
      t->clock().at_frame(1, [] { push_key(SDLK_DOWN); });
      t->clock().at_frame(2, [] { push_key(SDLK_ESCAPE); });
      (*t)->run();
    });
    // Fatal, since t may still be null if the work did not finish in time.
    ASSERT_TRUE(ran);
    EXPECT_FALSE((*t)->running);
    EXPECT_EQ(t->lines().front(), "Zelvane. Main menu. Use arrow keys and Enter.");
    t.reset();
  }
}

}  // namespace
}  // namespace zelvane::testing
