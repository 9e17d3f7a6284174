/*
 * Runs better_module_for over a table of languages, current modules and module listings. The
 * listing is handed over as a callback that counts its calls, so each row checks two things: which
 * module is chosen, and whether the list was requested at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "audio/voice_module.hpp"

namespace zelvane::testing {
namespace {

using Modules = std::vector<std::string>;

struct ModuleCase {
  const char* why;
  std::string language;
  std::string current;
  Modules listed;
  // Empty means that no better module is offered, whether the list was never requested or held
  // nothing suitable.
  std::optional<std::string> chosen;
  bool lists = true;  // whether the service is asked for its modules
};

TEST(VoiceModule, JapaneseLeavesEspeakForOpenJtalkOnly) {
  const Modules stock = {"espeak-ng", "espeak-ng-mbrola-generic", "dummy"};
  const Modules with_ours = {"espeak-ng", "open-jtalk-generic", "dummy"};
  const Modules with_other = {"espeak-ng", "openjtalk", "dummy"};
  // The other module stands first here, so taking the first match in the list would fail the row
  // that prefers ours.
  const Modules with_both = {"openjtalk", "espeak-ng", "open-jtalk-generic"};
  // Language matching needs both "ja-JP" and "jav": the first must count as Japanese, the second
  // must not, so comparing only the first two letters would fail.
  const ModuleCase cases[] = {
      {"Japanese on espeak-ng, ours listed", "ja", "espeak-ng", with_ours, "open-jtalk-generic"},
      {"Japanese on plain espeak", "ja", "espeak", with_ours, "open-jtalk-generic"},
      {"Japanese on espeak's mbrola voices", "ja", "espeak-ng-mbrola-generic", with_ours, "open-jtalk-generic"},
      {"a regional Japanese code", "ja-JP", "espeak-ng", with_ours, "open-jtalk-generic"},
      {"an upper-case module name", "ja", "eSpeak-NG", with_ours, "open-jtalk-generic"},
      {"another Open JTalk module", "ja", "espeak-ng", with_other, "openjtalk"},
      {"ours before another one", "ja", "espeak-ng", with_both, "open-jtalk-generic"},
      {"no Open JTalk module", "ja", "espeak-ng", stock, std::nullopt},
      {"nothing listed", "ja", "espeak-ng", {}, std::nullopt},
      {"the player chose another module", "ja", "festival", with_ours, std::nullopt, false},
      {"already on Open JTalk", "ja", "open-jtalk-generic", with_ours, std::nullopt, false},
      {"the module is unknown", "ja", "", with_ours, std::nullopt, false},
      {"English", "en", "espeak-ng", with_ours, std::nullopt, false},
      {"Russian", "ru", "espeak-ng", with_ours, std::nullopt, false},
      {"a code that only starts like Japanese", "jav", "espeak-ng", with_ours, std::nullopt, false},
      {"no language", "", "espeak-ng", with_ours, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Starts afresh for each row, so the count belongs to a single call.
    int listings = 0;
    const auto list = [&] {
      ++listings;
      return c.listed;
    };
    EXPECT_EQ(better_module_for(c.language, c.current, list), c.chosen) << c.why;
    // Each listing is a round trip to the service: only where its answer can matter.
    EXPECT_EQ(listings, c.lists ? 1 : 0) << c.why;
  }
}

}  // namespace
}  // namespace zelvane::testing
