#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "app_fixture.hpp"
#include "audio/tone.hpp"
#include "support/xdg_folder.hpp"

namespace zelvane::testing {
namespace {

using Lines = std::vector<std::string>;
using Value = std::optional<std::string_view>;

struct XdgCase {
  Value data_home;
  Value home;
  std::optional<std::filesystem::path> folder;
};

// The data folder as the XDG base directory rules defines it: a
// relative or empty XDG_DATA_HOME is ignored, and so is a relative HOME.
TEST(XdgDataFolder, FollowsTheBaseDirectoryRules) {
  const std::vector<XdgCase> cases = {
      {"/data", "/home/p", "/data/zelvane"},
      {std::nullopt, "/home/p", "/home/p/.local/share/zelvane"},
      {"", "/home/p", "/home/p/.local/share/zelvane"},
      {"relative/data", "/home/p", "/home/p/.local/share/zelvane"},
      {"/data", std::nullopt, "/data/zelvane"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
      {"relative", "also/relative", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xdg_data_folder(c.data_home, c.home), c.folder)
        << "XDG_DATA_HOME " << c.data_home.value_or("(unset)") << ", HOME " << c.home.value_or("(unset)");
  }
}

// A folder that can be neither made nor written: said on standard error at
// start-up and spoken after the main menu's entry, queued behind it; the
// fallback tones play from memory; nothing is ever written.
TEST(UnusableFolder, IsSaidOncePlaysTonesFromMemoryAndSavesNothing) {
  StderrCapture errors;
  TestGame t({.fallback_sounds = false, .unusable_folder = true});
  EXPECT_FALSE(t->keeps_records());
  const std::string folder = (t.root() / "plain-file" / "zelvane").string();
  EXPECT_NE(errors.text().find("Cannot keep anything in the program folder " + folder), std::string::npos)
      << errors.text();
  for (const auto& fallback : FALLBACK_SOUNDS) {
    EXPECT_EQ(t->sound->file_of(fallback.file.substr(9, fallback.file.size() - 13)).filename(), fallback.file);
  }
  for (const char* key : {"tick", "target", "hazard", "success", "fail", "start"}) {
    EXPECT_TRUE(t->sound->has(key)) << key << " was not decoded from memory";
  }

  t.take_lines();
  t.speech->spoken.clear();
  t.clock().at_frame(1, [] { push_key(SDLK_DOWN); });
  t.clock().at_frame(2, [] { push_key(SDLK_UP); });
  t.clock().at_frame(3, [] { push_key(SDLK_ESCAPE); });
  t->run();
  const std::string notice = "The folder " + folder + " cannot be written: the game plays with simple tones and saves nothing.";
  const Lines expected = {"Zelvane. Main menu. Use arrow keys and Enter.", "Main Menu. Start Game.", notice, "Shop",
                          "Start Game"};
  EXPECT_EQ(t.take_lines(), expected);
  ASSERT_EQ(t.speech->spoken.size(), 5u);
  EXPECT_FALSE(t.speech->spoken[2].interrupt) << "the notice must not cut the menu entry";
  EXPECT_EQ(sound_names(t), (Lines{"start", "tick", "tick"}));
  for (const auto& played : t.sounds) EXPECT_TRUE(played.started) << played.name;

  t->settings["master_volume"] = 0.5;
  t->save_settings();
  t->save_run(120);
  EXPECT_FALSE(std::filesystem::exists(t.root() / "plain-file" / "zelvane"));
  EXPECT_EQ(std::filesystem::file_size(t.root() / "plain-file"), 0u);
}

// A program folder that cannot be written (the Windows game in C:\Program
// Files) leaves the records and sounds to the fallback folder, which is made:
// where they are is said once, queued behind the main menu's entry; the
// fallback tones are written and played from there; saves land there, and
// the next start finds them.
TEST(UnwritableFolder, KeepsRecordsAndSoundsInTheFallbackFolderAndSaysWhere) {
  const auto in_root = std::filesystem::path("LocalAppData") / "Zelvane";
  TestGame t({.fallback_sounds = false, .unusable_folder = true, .fallback_folder = in_root});
  const auto fallback = t.root() / in_root;
  EXPECT_TRUE(t->keeps_records());
  EXPECT_EQ(t->records_folder(), fallback);
  EXPECT_FALSE(std::filesystem::exists(fallback / ".zelvane-write-test"));
  for (const auto& tone : FALLBACK_SOUNDS) {
    const auto key = tone.file.substr(9, tone.file.size() - 13);
    EXPECT_EQ(t->sound->file_of(key), fallback / "assets" / "sounds" / tone.file) << key;
    EXPECT_TRUE(std::filesystem::is_regular_file(fallback / "assets" / "sounds" / tone.file)) << tone.file;
  }

  t.take_lines();
  t.speech->spoken.clear();
  t.clock().at_frame(1, [] { push_key(SDLK_DOWN); });
  t.clock().at_frame(2, [] { push_key(SDLK_ESCAPE); });
  t->run();
  const std::string notice =
      "The game's folder cannot be written: records and sounds are kept in " + fallback.string() + ".";
  EXPECT_EQ(t.take_lines(), (Lines{"Zelvane. Main menu. Use arrow keys and Enter.", "Main Menu. Start Game.", notice,
                                   "Shop"}));
  ASSERT_EQ(t.speech->spoken.size(), 4u);
  EXPECT_FALSE(t.speech->spoken[2].interrupt) << "the notice must not cut the menu entry";
  for (const auto& played : t.sounds) EXPECT_TRUE(played.started) << played.name;

  t->settings["master_volume"] = 0.5;
  t->save_settings();
  t->save_run(120);
  EXPECT_EQ(std::filesystem::file_size(t.root() / "plain-file"), 0u);
  EXPECT_TRUE(std::filesystem::is_regular_file(fallback / "progress.json"));
  EXPECT_EQ(t->load_settings()["master_volume"], 0.5) << "the next start reads another folder than saves went to";
  EXPECT_EQ(t->load_progress()["high_score"], 120);
}

// Where the fallback folder cannot be made either, the game keeps nothing,
// as without one, and names the program folder.
TEST(UnwritableFolder, WithAnUnusableFallbackKeepsNothing) {
  StderrCapture errors;
  TestGame t({.unusable_folder = true, .fallback_folder = std::filesystem::path("plain-file") / "Zelvane"});
  EXPECT_FALSE(t->keeps_records());
  const std::string folder = (t.root() / "plain-file" / "zelvane").string();
  EXPECT_NE(errors.text().find("Cannot keep anything in the program folder " + folder), std::string::npos)
      << errors.text();
}

// A usable folder is made when missing and left with nothing but what the
// game keeps in it: the test file is gone.
TEST(UsableFolder, KeepsNoTestFileAndSaysNothingMore) {
  TestGame t;
  EXPECT_TRUE(t->keeps_records());
  EXPECT_FALSE(std::filesystem::exists(t.root() / ".zelvane-write-test"));
  t.take_lines();
  t.clock().at_frame(1, [] { push_key(SDLK_ESCAPE); });
  t->run();
  EXPECT_EQ(t.take_lines(), (Lines{"Zelvane. Main menu. Use arrow keys and Enter.", "Main Menu. Start Game."}));
}

}  // namespace
}  // namespace zelvane::testing
