#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "audio_fixture.hpp"
#include "audio/speaker.hpp"
#include "audio/speech_dispatcher.hpp"
#include "audio/speech_output.hpp"
#include "testkit/ssip_peer.hpp"

namespace zelvane::testing {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

TEST(SpeechDispatcher, RateIsClampedToTheServiceScale) {
  const std::pair<int, int> cases[] = {{-54, -100}, {-53, -100}, {-200, -100}, {-1, -2}, {1, 1}, {163, 99}, {200, 100}};
  for (const auto& [percent, rate] : cases) EXPECT_EQ(speechd_rate(percent), rate) << percent;
}

TEST(SpeechDispatcher, OnlyVisibleValidUtf8IsSpeakable) {
  const std::pair<std::string, bool> cases[] = {
      {"Main Menu. Start Game.", true},
      {"メインメニュー. ゲーム開始.", true},
      {"Հայերեն", true},
      {"Главное меню", true},
      {"\xF0\x9F\x8E\xB5 music", true},  // a four-byte sequence
      {"", false},
      {" \t\r\n", false},
      {"bad \xFF byte", false},
      {"cut off \xE3\x82", false},
      {"\xC0\xAF overlong", false},
      {"\xED\xA0\x80 surrogate", false},
      {"\xF4\x90\x80\x80 beyond U+10FFFF", false},
      {"\x80 stray continuation", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(speakable(text), expected) << text;
}

class SpeechDispatcherPeer : public ::testing::Test {
 protected:
  std::unique_ptr<Speaker> speaker(double rate = 1.0, std::chrono::milliseconds limit = kSpeechConnectLimit) {
    return std::make_unique<Speaker>(true, rate, speech_dispatcher_factory(limit));
  }

  TempDir dir;
  std::filesystem::path socket = dir.path() / "speechd.sock";
  SpeechdEnvironment environment{socket};
  StdoutCapture out;
};

TEST_F(SpeechDispatcherPeer, TextsArriveInOrderWithCancelOnlyBeforeInterruptingOnes) {
  SsipPeer peer(socket);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  s->set_language("ru");
  s->key_pressed();
  s->say("Главное меню. Начать игру.");
  s->frame_ended();
  s->say("New best score!");
  s->key_pressed();
  s->say(".starts with a dot");
  s->close();  // hands over what is queued before it lets go
  ASSERT_TRUE(peer.wait_for_texts(3));
  const auto texts = peer.heard();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "Главное меню. Начать игру.");
  EXPECT_EQ(texts[1].text, "New best score!");
  EXPECT_EQ(texts[2].text, ".starts with a dot");
  EXPECT_TRUE(texts[0].cancelled);
  EXPECT_FALSE(texts[1].cancelled);
  EXPECT_TRUE(texts[2].cancelled);
  for (const auto& text : texts) {
    EXPECT_EQ(text.rate, "0");
    EXPECT_EQ(text.language, "ru");
  }
  EXPECT_EQ(texts[0].priority, "important");  // answers a key
  EXPECT_EQ(texts[1].priority, "message");    // said on the game's own
  EXPECT_EQ(texts[2].priority, "important");
  const auto commands = peer.commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front().line.rfind("set self client_name \"", 0), 0u);
  EXPECT_NE(commands.front().line.find(":zelvane:main\""), std::string::npos);
  EXPECT_EQ(peer.connections(), 1);
  EXPECT_EQ(out.lines(), (Lines{"Главное меню. Начать игру.", "New best score!", ".starts with a dot"}));
}

// Whichever way the game lets go of its speech, the worker hands over what
// is queued and then closes its connection: a worker left waiting would keep
// the service's client (and its queue) alive until the process ends.
TEST_F(SpeechDispatcherPeer, ShutdownClosesTheConnectionOnceTheQueuedTextIsHandedOver) {
  struct Shutdown {
    const char* why;
    std::function<void(std::unique_ptr<Speaker>&)> let_go;
  };
  const Shutdown shutdowns[] = {
      {"the speaker is closed", [](std::unique_ptr<Speaker>& s) { s->close(); }},
      {"the speaker goes without a close", [](std::unique_ptr<Speaker>& s) { s.reset(); }},
  };
  for (const auto& shutdown : shutdowns) {
    SCOPED_TRACE(shutdown.why);
    SsipPeer peer(socket);
    auto s = speaker();
    ASSERT_TRUE(s->has_output());
    s->say("Goodbye.");
    ASSERT_TRUE(returns_within(kPeerPatience, [&] { shutdown.let_go(s); }));
    ASSERT_TRUE(peer.wait_for_disconnections(1)) << ::testing::PrintToString(peer.transcript());
    EXPECT_EQ(peer.texts(), Lines{"Goodbye."});
    EXPECT_EQ(peer.connections(), 1);
    s.reset();
  }
}

TEST_F(SpeechDispatcherPeer, RateAndLanguageAreSetBeforeTheTextsTheyConcern) {
  SsipPeer peer(socket);
  auto s = speaker(0.5);
  ASSERT_TRUE(s->has_output());
  s->set_language("en");
  s->say("slow");
  s->set_rate(2.0);
  s->say("fast");
  s->set_rate(0.8);
  s->set_language("ja");
  s->say("ゆっくり");
  s->set_language("ja");
  s->say("同じ");
  ASSERT_TRUE(peer.wait_for_texts(4));
  const auto texts = peer.heard();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].rate, "-94");
  EXPECT_EQ(texts[0].language, "en");
  EXPECT_EQ(texts[1].rate, "61");
  EXPECT_EQ(texts[2].rate, "-36");
  EXPECT_EQ(texts[2].language, "ja");
  EXPECT_EQ(texts[3].language, "ja");
  EXPECT_EQ(peer.count("set self language ja"), 1);  // an unchanged language is not sent again
}

struct ModuleWalk {
  const char* why;
  PeerModules service;
  Lines modules;  // the module of each text: English, Japanese, English again, Japanese again
  Lines asked;    // the module commands the game sends, in order
};

TEST_F(SpeechDispatcherPeer, JapaneseIsSpokenByOpenJtalkWhereTheServiceHasItAndEspeakWouldReadIt) {
  const Lines with_ours = {"espeak-ng", "open-jtalk-generic", "dummy"};
  const ModuleWalk walks[] = {
      {"Open JTalk beside espeak-ng",
       {with_ours, "espeak-ng", {}},
       {"espeak-ng", "open-jtalk-generic", "espeak-ng", "open-jtalk-generic"},
       {"get output_module", "list output_modules", "set self output_module open-jtalk-generic",
        "set self output_module espeak-ng", "get output_module", "list output_modules",
        "set self output_module open-jtalk-generic"}},
      {"no Open JTalk",
       {{"espeak-ng", "dummy"}, "espeak-ng", {}},
       {"espeak-ng", "espeak-ng", "espeak-ng", "espeak-ng"},
       {"get output_module", "list output_modules", "get output_module", "list output_modules"}},
      {"the player's configuration names a module for Japanese",
       {{"espeak-ng", "festival", "open-jtalk-generic"}, "espeak-ng", {{"ja", "festival"}}},
       {"espeak-ng", "festival", "festival", "festival"},
       {"get output_module", "get output_module"}},
      {"the player's configuration names modules for both languages",
       {with_ours, "espeak-ng", {{"ja", "espeak-ng"}, {"en", "dummy"}}},
       {"dummy", "open-jtalk-generic", "dummy", "open-jtalk-generic"},
       {"get output_module", "list output_modules", "set self output_module open-jtalk-generic",
        "set self output_module espeak-ng", "get output_module", "list output_modules",
        "set self output_module open-jtalk-generic"}},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.why);
    SsipPeer peer(socket, PeerBehaviour::answer, walk.service);
    auto s = speaker();
    ASSERT_TRUE(s->has_output());
    const std::pair<const char*, const char*> steps[] = {
        {"en", "Main Menu."}, {"ja", "ゲーム開始"}, {"en", "Settings."}, {"ja", "設定"}};
    for (const auto& [language, text] : steps) {
      s->set_language(language);
      s->say(text);
    }
    ASSERT_TRUE(peer.wait_for_texts(4));
    Lines modules;
    for (const auto& text : peer.heard()) modules.push_back(text.module);
    EXPECT_EQ(modules, walk.modules);
    Lines asked;
    for (const auto& line : peer.transcript()) {
      if (line.find("module") != std::string::npos) asked.push_back(line);
    }
    EXPECT_EQ(asked, walk.asked);
    s->close();
  }
}

TEST_F(SpeechDispatcherPeer, EmptyAndInvalidTextsNeverReachTheService) {
  SsipPeer peer(socket);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  s->say("");
  s->say("broken \xFF text");
  s->say("   ");
  s->say("still speaking");
  ASSERT_TRUE(peer.wait_for_texts(1));
  s->close();
  EXPECT_EQ(peer.texts(), Lines{"still speaking"});
  EXPECT_EQ(out.lines(), (Lines{"", "broken \xFF text", "   ", "still speaking"}));
}

TEST_F(SpeechDispatcherPeer, NoServiceLeavesTheGameSilentWithinASecond) {
  std::unique_ptr<Speaker> s;
  ASSERT_TRUE(returns_within(1500ms, [&] { s = speaker(); }));
  EXPECT_FALSE(s->has_output());
  s->say("Main Menu. Start Game.");
  s->close();
  EXPECT_EQ(out.lines(), Lines{"Main Menu. Start Game."});
}

TEST_F(SpeechDispatcherPeer, ServiceThatNeverAnswersHoldsStartUpAboutASecondOnly) {
  SsipPeer peer(socket, PeerBehaviour::never_answer);
  std::unique_ptr<Speaker> s;
  ASSERT_TRUE(returns_within(kSpeechConnectLimit + 1000ms, [&] { s = speaker(); }));
  EXPECT_EQ(peer.connections(), 1);
  EXPECT_TRUE(returns_within(1000ms, [&] {
    s->say("Zelvane.");
    s->close();
  }));
  EXPECT_EQ(out.lines(), Lines{"Zelvane."});
}

TEST_F(SpeechDispatcherPeer, ServiceThatIsSlowToStartSpeaksOnceItIsUp) {
  SsipPeer peer(socket, PeerBehaviour::slow_start);
  std::unique_ptr<Speaker> s;
  ASSERT_TRUE(returns_within(kSpeechConnectLimit + 400ms, [&] { s = speaker(); }));
  ASSERT_TRUE(s->has_output());
  s->say("Zelvane. Main menu. Use arrow keys and Enter.");
  s->say("Main Menu. Start Game.");
  ASSERT_TRUE(peer.wait_for_texts(2));
  const auto texts = peer.heard();
  EXPECT_EQ(texts.back().text, "Main Menu. Start Game.");
  s->close();
}

// Behind another window the game cancels its own speech at once, even with
// no text to follow, and its texts go out at MESSAGE, after other programs';
// in front again its own lines still do (which texts go before other
// programs' is in OnlyAKeysAnswerInFrontGoesBeforeOtherProgramsSpeech).
TEST_F(SpeechDispatcherPeer, BehindAnotherWindowTheGameStopsAndSpeaksAfterOthers) {
  SsipPeer peer(socket);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  s->say("How to play, a long text");
  ASSERT_TRUE(peer.wait_for_texts(1));
  s->set_in_front(false);
  ASSERT_TRUE(peer.wait_until([](const std::vector<SsipCommand>& commands) {
    return !commands.empty() && commands.back().line == "cancel self";
  })) << ::testing::PrintToString(peer.transcript());
  s->say("Miss. 2 lives.");
  s->set_in_front(true);
  s->say("Miss. 1 lives.");
  ASSERT_TRUE(peer.wait_for_texts(3));
  const auto texts = peer.heard();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].priority, "message");
  EXPECT_EQ(texts[1].priority, "message");
  EXPECT_TRUE(texts[1].cancelled);  // the cut of going behind
  EXPECT_EQ(texts[2].priority, "message");
  EXPECT_FALSE(texts[2].cancelled);
  EXPECT_EQ(peer.count("cancel self"), 1);
  s->close();
}

// speech-dispatcher ranks texts by priority, not by client, and a screen
// reader says its notifications at MESSAGE. In front, every text of a key's
// answer goes out at IMPORTANT, before the reader's speech, and only the
// first cuts the game's own; the game's own lines go out at MESSAGE, so a
// notification the reader is saying ends whole before them. Behind another
// window every text goes out at MESSAGE.
TEST_F(SpeechDispatcherPeer, OnlyAKeysAnswerInFrontGoesBeforeOtherProgramsSpeech) {
  struct Step {
    const char* kind;
    std::function<void(Speaker&)> before;  // what happens before the text is said
    const char* text;
    bool cancelled;
    const char* priority;
    bool continues = false;  // said with say_after
  };
  const auto nothing = [](Speaker&) {};
  const auto key = [](Speaker& s) { s.key_pressed(); };
  const auto frame_ends = [](Speaker& s) { s.frame_ended(); };
  const Step steps[] = {
      {"own line", nothing, "Game start. Listen.", false, "message"},
      {"first text of a key", key, "Settings selected", true, "important"},
      {"later text of a key", nothing, "Settings. Speech rate 1.0.", false, "important"},
      {"text continuing a key's answer", nothing, "Settings not saved.", false, "important", true},
      {"own line after the key's frame", frame_ends, "Miss. 2 lives.", false, "message"},
      {"first text of a key, behind", [](Speaker& s) { s.set_in_front(false); s.key_pressed(); }, "Shop", true,
       "message"},
      {"later text of a key, behind", nothing, "Shop. Coins 3.", false, "message"},
      {"own line, behind", frame_ends, "Miss. 1 lives.", false, "message"},
      {"own line, in front again", [](Speaker& s) { s.set_in_front(true); }, "Game over.", false, "message"},
      {"first text of a key, in front again", key, "Start Game", true, "important"},
  };
  SsipPeer peer(socket);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  // Each text reaches the service before the next step: going behind drops
  // the texts still waiting in the game.
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    steps[i].before(*s);
    if (steps[i].continues) {
      s->say_after(steps[i].text);
    } else {
      s->say(steps[i].text);
    }
    ASSERT_TRUE(peer.wait_for_texts(i + 1)) << steps[i].kind << ::testing::PrintToString(peer.transcript());
  }
  s->close();
  const auto texts = peer.heard();
  ASSERT_EQ(texts.size(), std::size(steps));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(steps[i].kind);
    EXPECT_EQ(texts[i].text, steps[i].text);
    EXPECT_EQ(texts[i].cancelled, steps[i].cancelled);
    EXPECT_EQ(texts[i].priority, steps[i].priority);
  }
}

// Keys pressed in quick succession: every cut still comes at least 20 ms
// after the text before it, which a generic module would otherwise miss, and
// no text is lost on the way.
TEST_F(SpeechDispatcherPeer, ACutNeverFollowsItsTextWithin20Ms) {
  SsipPeer peer(socket);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  const Lines entries = {"Shop", "Settings", "How to Play", "Quit", "Start Game"};
  for (const auto& entry : entries) {
    s->key_pressed();
    s->say(entry);
    ASSERT_TRUE(peer.wait_for_texts(static_cast<std::size_t>(&entry - entries.data()) + 1));
  }
  const auto commands = peer.commands();
  int cuts = 0;
  std::optional<std::chrono::steady_clock::time_point> last_text;
  for (const auto& command : commands) {
    if (command.line == "speak") last_text = command.at;
    if (command.line != "cancel self" || !last_text) continue;
    ++cuts;
    EXPECT_GE(command.at - *last_text, 20ms) << cuts;
  }
  EXPECT_EQ(cuts, 4);
  EXPECT_EQ(peer.texts(), entries);
  s->close();
}

TEST_F(SpeechDispatcherPeer, ServiceThatHangsMidGameNeverBlocksTheGame) {
  SsipPeer peer(socket, PeerBehaviour::greeting_only);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  EXPECT_TRUE(returns_within(3000ms, [&] {
    s->set_language("ja");  // the worker then asks the service for its modules, which it never answers
    for (int i = 0; i < 100; ++i) s->say("cue " + std::to_string(i));
    s->set_rate(1.5);
    s->set_language("es");
    s->close();
  }));
  EXPECT_EQ(out.lines().size(), 100u);
}

// A service that hangs while the game changes to Japanese and then dies
// (killed, or restarted) leaves the worker asking a dead connection for its
// voice: every command then fails at once, and the game goes on; it does
// not crash.
TEST_F(SpeechDispatcherPeer, ServiceThatDiesWhileAskedForItsVoiceLeavesTheGameRunning) {
  auto peer = std::make_unique<SsipPeer>(socket, PeerBehaviour::greeting_only);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  s->set_language("ja");
  s->say("uno");
  // The first command after the greeting hangs the worker.
  ASSERT_TRUE(peer->wait_until([](const std::vector<SsipCommand>& commands) { return commands.size() >= 2; }));
  peer->die();
  EXPECT_TRUE(returns_within(3000ms, [&] {
    s->say("dos");
    s->close();
  }));
  EXPECT_EQ(out.lines(), (Lines{"uno", "dos"}));
}

TEST_F(SpeechDispatcherPeer, ServiceThatDiesMidGameIsReconnectedWithoutACrash) {
  auto first = std::make_unique<SsipPeer>(socket);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  s->set_language("es");
  s->say("uno");
  ASSERT_TRUE(first->wait_for_texts(1));
  first->die();  // the next write meets a closed socket: SIGPIPE must not end the game
  SsipPeer second(socket);
  s->say("dos");
  s->say("tres");
  ASSERT_TRUE(second.wait_for_texts(2));
  const auto texts = second.heard();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "dos");
  EXPECT_EQ(texts[1].text, "tres");
  EXPECT_EQ(texts[0].language, "es");  // a new connection is given the voice settings again
  EXPECT_EQ(texts[0].rate, "0");
}

TEST_F(SpeechDispatcherPeer, ServiceGoneForGoodLeavesTheGameSilent) {
  auto peer = std::make_unique<SsipPeer>(socket);
  auto s = speaker();
  ASSERT_TRUE(s->has_output());
  s->say("one");
  ASSERT_TRUE(peer->wait_for_texts(1));
  peer.reset();
  EXPECT_TRUE(returns_within(3000ms, [&] {
    for (int i = 0; i < 40; ++i) s->say("into the void");
    s->close();
  }));
  EXPECT_EQ(out.lines().size(), 41u);
}

}  // namespace
}  // namespace zelvane::testing
