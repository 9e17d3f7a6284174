// Fetching only on the player's word, and only the files pinned by their
// SHA-256: the first start's question of the packaged game, and the
// checksum every fetched file is held to, against the local HTTPS host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "asset_server.hpp"
#include "audio_fixture.hpp"
#include "audio/music_bank.hpp"
#include "audio/sound_bank.hpp"
#include "support/sha256.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

const std::string kFiles = "/sites/default/files/";

// The standard digests of FIPS 180-4's examples: one block, two blocks,
// and an empty message (padding alone).
TEST(Sha256, GivesTheStandardDigests) {
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Fed in pieces across block boundaries, as a file is read.
  const std::string million(1000000, 'a');
  Sha256 pieces;
  for (std::size_t at = 0; at < million.size(); at += 777) pieces.update(std::string_view(million).substr(at, 777));
  EXPECT_EQ(pieces.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

class PinnedFetch : public ::testing::Test {
 protected:
  // A real Ogg loop, served for every track, so that the music plays.
  PinnedFetch() {
    make_zip(server_.served(PACK_PATH), {{"Audio/click_001.ogg", "click"}, {"Audio/open_001.ogg", "open"}});
    make_ogg(root_.path() / "loop.ogg", 0.5);
    ogg_ = read_bytes(root_.path() / "loop.ogg").value_or("");
    for (const auto& track : MUSIC_DOWNLOADS) server_.serve(kFiles + track.file, ogg_);
  }

  fs::path assets() const { return root_.path() / "assets"; }

  // Every file under an assets folder, relative to it.
  static std::set<std::string> kept(const fs::path& assets) {
    std::set<std::string> files;
    if (!fs::exists(assets)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(assets)) {
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), assets).string());
    }
    return files;
  }

  std::string ogg_;

  TestDeadline deadline_{DOWNLOAD_TEST_LIMIT};
  TempDir root_;
  AssetServer server_;
};

// A file whose bytes are not the pinned ones is refused with the reason and
// nothing of it is kept; one not pinned yet is kept and its checksum named
// on stderr, for pinning.
TEST_F(PinnedFetch, ATamperedFileIsRefusedSaidAndNotKeptAnUnpinnedOneIsNamed) {
  const std::string pack_sha = *file_sha256(server_.served(PACK_PATH));
  const std::string wrong = sha256_hex("the file as it was published");
  DownloadConfig config = server_.config();
  config.pin = [&](const std::string& name) -> std::string {
    if (name == "kenney_interfaceSounds.zip" || name == "menu.ogg") return wrong;
    if (name == "simple_loop.ogg") return "";
    return sha256_hex(ogg_);
  };
  StdoutCapture out;
  StderrCapture err;
  const auto pack_failure = [&] {
    try {
      download_pack(assets() / "cache", assets() / "sounds", config);
    } catch (const DownloadError& error) {
      return std::string(error.what());
    }
    return std::string("no failure");
  }();
  fs::create_directories(assets() / "music");
  prepare_music(assets() / "music", config);

  EXPECT_EQ(pack_failure,
            "refused: the SHA-256 of kenney_interfaceSounds.zip is " + pack_sha + ", not the pinned " + wrong);
  EXPECT_EQ(out.lines(), (Lines{"Music download skipped for menu.ogg: refused: the SHA-256 of menu.ogg is " +
                                    sha256_hex(ogg_) + ", not the pinned " + wrong}));
  EXPECT_EQ(err.text(), "Not pinned: simple_loop.ogg has SHA-256 " + sha256_hex(ogg_) + "\n");
  std::set<std::string> expected;
  for (const auto& track : MUSIC_DOWNLOADS) {
    if (track.file != "menu.ogg") expected.insert("music/" + track.file);
  }
  EXPECT_EQ(kept(assets()), expected);
}

// The game's own pins: every file it fetches has a row, each either a
// SHA-256 or still empty (not pinned yet).
TEST(GamePins, CoverEveryFetchedFile) {
  std::vector<std::string> names = {fs::path(PACK_URL).filename().string()};
  for (const auto& track : MUSIC_DOWNLOADS) names.push_back(track.file);
  for (const auto& name : names) {
    const std::string pin = pinned_sha256(name);
    EXPECT_TRUE(pin.empty() || (pin.size() == 64 && pin.find_first_not_of("0123456789abcdef") == std::string::npos))
        << name << ": " << pin;
  }
  EXPECT_EQ(pinned_sha256("some_other_file.ogg"), "");
}

class AskingGame : public PinnedFetch {
 protected:
  GameOptions options(const std::string& settings_json = "") const {
    GameOptions o;
    o.settings_json = settings_json;
    o.fallback_sounds = false;
    o.ask_before_fetching = true;
    o.download = server_.config();
    return o;
  }
};

const Lines kMenuStart = {"Zelvane. Main menu. Use arrow keys and Enter.", "Main Menu. Start Game."};
const std::string kQuestion =
    "Fetch the game's sounds and music from OpenGameArt.org? Enter fetches them. Escape keeps the simple tones.";

Lines joined(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Start-up reaches no host and plays the tones; the question comes first,
// and Escape keeps the tones for good: the answer is kept in settings.json
// under its own key, which a later setting's save keeps too.
TEST_F(AskingGame, EscapeKeepsTheTonesAndNoHostIsReached) {
  TestGame t(options());
  EXPECT_EQ(t.startup_lines(), Lines{});
  EXPECT_EQ(t->sound->file_of("tick").filename(), "fallback_tick.wav");
  t.clock().at_frame(2, [] { push_key(SDLK_ESCAPE); });
  t.clock().at_frame(4, [] { push_key(SDLK_ESCAPE); });
  t->run();
  EXPECT_EQ(t.take_lines(),
            joined(joined({kQuestion}, kMenuStart),
                   {"The simple tones stay. The manual page says how to fetch the sounds later."}));
  // Asked on the game's own, the question cuts nothing; the notice after
  // the menu's entry waits for it.
  EXPECT_EQ(t.speech->spoken[0].text, kQuestion);
  EXPECT_FALSE(t.speech->spoken[0].interrupt);
  EXPECT_FALSE(t.speech->spoken.back().interrupt);
  ASSERT_FALSE(t.drawn.empty());
  EXPECT_EQ(t.drawn.front().title, "Sounds and music");
  EXPECT_EQ(t.drawn.front().line, kQuestion);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_THAT(t.read_file("settings.json"), HasSubstr("\"asset_download\": \"tones\""));
  EXPECT_EQ(kept(t.root() / "assets"), (std::set<std::string>{"sounds/fallback_fail.wav", "sounds/fallback_hazard.wav",
                                           "sounds/fallback_start.wav", "sounds/fallback_success.wav",
                                           "sounds/fallback_target.wav", "sounds/fallback_tick.wav"}));
  t->settings["master_volume"] = 0.5;
  t->save_settings();
  EXPECT_THAT(t.read_file("settings.json"), HasSubstr("\"asset_download\": \"tones\""));
}

// A kept answer is not asked again: "tones" never reaches a host, "fetch"
// fetches what is missing at every start, as the game without the
// question does.
TEST_F(AskingGame, AKeptAnswerIsNotAskedAgain) {
  {
    TestGame t(options(R"({"asset_download": "tones"})"));
    t.clock().at_frame(1, [] { push_key(SDLK_ESCAPE); });
    t->run();
    EXPECT_EQ(t.take_lines(), kMenuStart);
    EXPECT_TRUE(server_.requests().empty());
  }
  TestGame t(options(R"({"asset_download": "fetch"})"));
  EXPECT_EQ(t.startup_lines(), Lines{});
  EXPECT_EQ(server_.requests().size(), 1 + MUSIC_DOWNLOADS.size());
  EXPECT_EQ(t->sound->file_of("tick").filename(), "click_001.ogg");
  t.clock().at_frame(1, [] { push_key(SDLK_ESCAPE); });
  t->run();
  EXPECT_EQ(t.take_lines(), kMenuStart);
}

// Enter fetches at once, saying each step, and the game plays what came.
TEST_F(AskingGame, EnterFetchesSaysTheProgressAndPlaysTheFetchedSounds) {
  TestGame t(options());
  t.clock().at_frame(2, [] { push_key(SDLK_RETURN); });
  t.clock().at_frame(4, [] { push_key(SDLK_ESCAPE); });
  t->run();
  EXPECT_EQ(t.take_lines(), joined(joined({kQuestion, "Fetching the sounds from OpenGameArt.org.", "Fetching the music."},
                                          kMenuStart),
                                   {"The sounds are fetched.", "7 of 7 music tracks are here."}));
  EXPECT_EQ(server_.requests().size(), 1 + MUSIC_DOWNLOADS.size());
  EXPECT_EQ(t->sound->file_of("tick").filename(), "click_001.ogg");
  EXPECT_EQ(t->sound->file_of("start").filename(), "open_001.ogg");
  EXPECT_THAT(t.read_file("settings.json"), HasSubstr("\"asset_download\": \"fetch\""));
  EXPECT_EQ(t.music_requests.front(), "menu");
}

// Files that are not the pinned ones are refused after the player's yes as
// they are anywhere: said, nothing kept, the tones stay.
TEST_F(AskingGame, EnterWithTamperedFilesKeepsNothingAndSaysSo) {
  GameOptions o = options();
  o.download.pin = [](const std::string&) { return sha256_hex("what the authors published"); };
  TestGame t(o);
  t.clock().at_frame(2, [] { push_key(SDLK_RETURN); });
  t.clock().at_frame(4, [] { push_key(SDLK_ESCAPE); });
  t->run();
  const Lines lines = t.take_lines();
  ASSERT_EQ(lines.size(), 3 + 1 + MUSIC_DOWNLOADS.size() + 2 + 2);
  EXPECT_THAT(lines[2], StartsWith("Asset download skipped: refused: the SHA-256 of kenney_interfaceSounds.zip is "));
  for (std::size_t i = 0; i < MUSIC_DOWNLOADS.size(); ++i) {
    EXPECT_THAT(lines[4 + i], StartsWith("Music download skipped for " + MUSIC_DOWNLOADS[i].file + ": refused: "));
  }
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
            (Lines{"The sounds could not be fetched; the simple tones stay.", "0 of 7 music tracks are here."}));
  EXPECT_EQ(t->sound->file_of("tick").filename(), "fallback_tick.wav");
  for (const auto& file : kept(t.root() / "assets")) EXPECT_THAT(file, StartsWith("sounds/fallback_")) << file;
}

// Closing the window at the question answers nothing: it is asked again at
// the next start, and the game ends without the main menu.
TEST_F(AskingGame, AWindowClosedAtTheQuestionAnswersNothing) {
  TestGame t(options());
  t.clock().at_frame(2, [] { push_close(); });
  t->run();
  EXPECT_EQ(t.take_lines(), Lines{kQuestion});
  EXPECT_FALSE(t->running);
  EXPECT_EQ(t.read_file("settings.json"), "");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace zelvane::testing
