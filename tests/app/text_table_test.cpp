#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_fixture.hpp"
#include "app/text_table.hpp"

namespace zelvane::testing {
namespace {

struct PlaceholderScan {
  std::vector<std::string> names;  // in order of appearance, repeats kept
  bool stray_brace = false;        // a brace outside a "{name}" of [a-z_]
};

bool is_placeholder_name(std::string_view name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

PlaceholderScan scan_placeholders(std::string_view text) {
  PlaceholderScan scan;
  std::size_t pos = 0;
  while ((pos = text.find_first_of("{}", pos)) != std::string_view::npos) {
    const std::size_t close = text.find_first_of("{}", pos + 1);
    const bool well_formed = text[pos] == '{' && close != std::string_view::npos && text[close] == '}' &&
                             is_placeholder_name(text.substr(pos + 1, close - pos - 1));
    if (!well_formed) {
      scan.stray_brace = true;
      ++pos;
      continue;
    }
    scan.names.emplace_back(text.substr(pos + 1, close - pos - 1));
    pos = close + 1;
  }
  return scan;
}

PlaceholderScan scan_value(const TextValue& value) {
  PlaceholderScan all;
  for (const auto& text : texts_of(value)) {
    PlaceholderScan one = scan_placeholders(text);
    all.names.insert(all.names.end(), one.names.begin(), one.names.end());
    all.stray_brace = all.stray_brace || one.stray_brace;
  }
  return all;
}

const LanguageTable& table_of(const std::string& code) { return *TEXT.at(code); }

const std::string& text_at(const std::string& code, const std::string& key) {
  return std::get<std::string>(table_of(code).at(key));
}

std::set<std::string> keys_of(const LanguageTable& table) {
  std::set<std::string> keys;
  for (const auto& [key, value] : table) keys.insert(key);
  return keys;
}

TEST(TextTable, LanguagesCycleInOrderAndEachNamesItself) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"en", "English"}, {"hy", "Հայերեն"}, {"ru", "Русский"}, {"es", "Espanol"}, {"ja", "日本語"}};
  ASSERT_EQ(LANGUAGES.size(), names.size());
  ASSERT_EQ(TEXT.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [code, name] = names[i];
    EXPECT_EQ(LANGUAGES[i], code);
    ASSERT_TRUE(TEXT.contains(code)) << code;
    EXPECT_EQ(text_at(code, "language_name"), name) << code;
    EXPECT_EQ(text_at(code, "language_value"), "{name} ({code})") << code;
  }
}

TEST(TextTable, EveryLanguageHoldsExactlyTheEnglishKeys) {
  const std::set<std::string> english = keys_of(english_texts());
  EXPECT_EQ(english.size(), 80u);  // a key lost from English shows here
  for (const auto& code : LANGUAGES) {
    EXPECT_EQ(keys_of(table_of(code)), english) << code;
  }
}

TEST(TextTable, EveryTextHoldsTheEnglishPlaceholdersOnceEachAndNoOtherBrace) {
  for (const auto& [key, english_value] : english_texts()) {
    const std::vector<std::string> english_names = scan_value(english_value).names;
    const std::set<std::string> expected(english_names.begin(), english_names.end());
    for (const auto& code : LANGUAGES) {
      SCOPED_TRACE(code + "/" + key);
      const auto found = table_of(code).find(key);
      if (found == table_of(code).end()) continue;  // reported by the key test
      const PlaceholderScan scan = scan_value(found->second);
      const std::set<std::string> names(scan.names.begin(), scan.names.end());
      EXPECT_FALSE(scan.stray_brace);
      EXPECT_EQ(names.size(), scan.names.size()) << "a placeholder occurs twice";
      EXPECT_EQ(names, expected);
    }
  }
}

TEST(TextTable, HowLinesAreSevenLinesAndEveryOtherValueIsOneTrimmedText) {
  for (const auto& code : LANGUAGES) {
    for (const auto& [key, value] : table_of(code)) {
      SCOPED_TRACE(code + "/" + key);
      EXPECT_EQ(std::holds_alternative<std::vector<std::string>>(value), key == "how_lines");
      const std::vector<std::string> texts = texts_of(value);
      if (key == "how_lines") {
        EXPECT_EQ(texts.size(), 7u);
      }
      for (const auto& text : texts) {
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.front(), ' ');
        EXPECT_NE(text.back(), ' ');
      }
    }
  }
}

TEST(TextTable, HudSeparatesItsFourFieldsByThreeSpaces) {
  for (const auto& code : LANGUAGES) {
    SCOPED_TRACE(code);
    const std::string hud = text_at(code, "hud");
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t gap; (gap = hud.find("   ", start)) != std::string::npos; start = gap + 3) {
      fields.push_back(hud.substr(start, gap - start));
    }
    fields.push_back(hud.substr(start));
    ASSERT_EQ(fields.size(), 4u) << hud;
    for (const auto& field : fields) {
      EXPECT_EQ(scan_placeholders(field).names.size(), 1u) << '"' << field << '"';
      EXPECT_EQ(field.find("  "), std::string::npos) << '"' << field << '"';
      EXPECT_NE(field.front(), ' ');
      EXPECT_NE(field.back(), ' ');
    }
  }
}

TEST(TextTable, SpanishIsPlainPrintableAscii) {
  for (const auto& [key, value] : spanish_texts()) {
    for (const auto& text : texts_of(value)) {
      const bool ascii = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F;
      });
      EXPECT_TRUE(ascii) << key << ": " << text;
    }
  }
}

TEST(TextTable, ArmenianAndJapaneseEndSentencesWithTheirOwnFullStop) {
  for (const std::string code : {"hy", "ja"}) {
    for (const auto& [key, value] : table_of(code)) {
      for (const auto& text : texts_of(value)) {
        EXPECT_EQ(text.find('.'), std::string::npos) << code << "/" << key << ": " << text;
      }
    }
  }
}

TEST(TextTable, MainIntroOpensWithTheTitle) {
  for (const auto& code : LANGUAGES) {
    const std::string app = text_at(code, "app");
    const std::string intro = text_at(code, "main_intro");
    EXPECT_TRUE(intro.starts_with(app) && intro.size() > app.size()) << code << ": " << intro;
  }
}

// A row copied from English and left untranslated is the likeliest slip in
// a table this size; only the title may coincide (it is a name).
TEST(TextTable, OtherLanguagesTranslateEveryTextButTheTitle) {
  for (const auto& code : LANGUAGES) {
    if (code == "en") continue;
    for (const auto& [key, value] : table_of(code)) {
      if (key == "app" || key == "language_value") continue;
      EXPECT_NE(value, english_texts().at(key)) << code << "/" << key;
    }
  }
}

TEST(TextTable, RowsThatEveryTranslationMustKeep) {
  struct Row {
    std::string code, key, text;
  };
  const std::vector<Row> rows = {
      {"ru", "shop", "Магазин"},
      {"ru", "hud", "Очки {score}   Жизни {lives}   Время {time}   Монеты {coins}"},
      {"ja", "main_menu", "メインメニュー"},
      {"ja", "start_game", "ゲーム開始"},
      {"ja", "selected", "{item} を選択"},
      {"ja", "music_track_value", "{total} 個中 {index}。{name}"},
      {"hy", "quit", "Դուրս գալ"},
      {"hy", "selected", "Ընտրվեց՝ {item}"},
      {"hy", "miss", "Բաց թողեցիք։ {lives} կյանք։"},
      {"en", "progress_restored", "Your progress was restored from the previous save."},
  };
  for (const auto& row : rows) EXPECT_EQ(text_at(row.code, row.key), row.text) << row.code << "/" << row.key;
}

TEST(TextLookup, SpeaksTheChosenLanguage) {
  EXPECT_EQ(lookup_text("ru", "shop"), "Магазин");

  const TextArgs track = {{"index", 2LL}, {"total", 6LL}, {"name", std::string("Soft Loop")}};
  EXPECT_EQ(lookup_text("ja", "music_track_value", track), "6 個中 2。Soft Loop");

  const std::string quit = lookup_text("hy", "quit");
  EXPECT_EQ(lookup_text("hy", "selected", {{"item", quit}}), "Ընտրվեց՝ Դուրս գալ");
}

}  // namespace
}  // namespace zelvane::testing
