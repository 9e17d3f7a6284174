/*
 * Checks how JSON records are merged, written and read back. Texts go through deep_merge,
 * serialise_json and real_text directly, while save_json and load_json work on files in a TempDir
 * that each test makes for itself. A load lays what it read over the caller's defaults, so a
 * refused file shows up as the defaults unchanged and an accepted one as the defaults' keys first,
 * followed by the file's extra ones. Many checks compare dumped text or raw bytes rather than
 * values, because key order and the written form of numbers are part of what must hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/json_store.hpp"
#include "records/progress.hpp"
#include "records_fixture.hpp"

namespace zelvane::testing {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// progress.json as the game writes it for a player who has done nothing.
constexpr const char* kDefaultProgressFile = R"({
  "coins": 0,
  "high_score": 0,
  "total_runs": 0,
  "owned": {
    "extra_life": false,
    "slow_cues": false,
    "score_boost": false,
    "hazard_shield": false,
    "audio_theme": false
  },
  "consumables": {
    "extra_life": 0,
    "slow_cues": 0,
    "hazard_shield": 0
  }
})";

// The expected text has two-space indents, keys in the order of DEFAULT_PROGRESS and no newline
// after the last brace. A change to any of these, or to the defaults themselves, fails here.
TEST(JsonStore, DefaultProgressIsWrittenByteForByte) {
  TempDir dir;
  ASSERT_TRUE(save_json(dir.path() / "progress.json", DEFAULT_PROGRESS));
  EXPECT_EQ(read_bytes(dir.path() / "progress.json"), kDefaultProgressFile);
}

// The raw strings hand the JSON escapes to the parser, which turns them into real characters, so
// the writer has to escape them again. Non-ASCII letters stay as they are, 1.0 keeps its fraction,
// 1e-7 gains a two-digit exponent, and empty containers stay on one line while a filled list takes
// a line for each element.
TEST(JsonStore, FileFormOfTextsNumbersAndEmptyContainers) {
  const Document data = Document::parse(
      R"({"hy": "Երևան", "ru": "Привет", "ja": "メインメニュー", "esc": "a\"b\\c\n\r\t\b\f\u0001",)"
      R"( "whole": 1.0, "real": 0.45, "small": 1e-7, "int": -3, "empty_map": {}, "empty_list": [],)"
      R"( "list": [true, null]})");
  EXPECT_EQ(serialise_json(data),
            "{\n"
            "  \"hy\": \"Երևան\",\n"
            "  \"ru\": \"Привет\",\n"
            "  \"ja\": \"メインメニュー\",\n"
            "  \"esc\": \"a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\",\n"
            "  \"whole\": 1.0,\n"
            "  \"real\": 0.45,\n"
            "  \"small\": 1e-07,\n"
            "  \"int\": -3,\n"
            "  \"empty_map\": {},\n"
            "  \"empty_list\": [],\n"
            "  \"list\": [\n"
            "    true,\n"
            "    null\n"
            "  ]\n"
            "}");
}

struct MergeCase {
  const char* name;
  const char* defaults;
  const char* data;
  const char* expected;  // compact, key order significant
};

// Only two objects merge; any other pairing takes the loaded value whole, null included. Keys
// known to the defaults keep their place and new ones are appended as they come: defaults a, b, c
// with data z, c, y, a give a=10, b=2, c=30, then z and y. The results are compared as dumped
// text, so a wrong order fails as well as a wrong value.
TEST(JsonStore, DeepMergeTable) {
  const MergeCase cases[] = {
      {"nested objects merge key by key", R"({"a":1,"o":{"x":1,"y":{"p":1,"q":2}}})",
       R"({"o":{"y":{"q":5,"r":6}}})", R"({"a":1,"o":{"x":1,"y":{"p":1,"q":5,"r":6}}})"},
      {"a number replaces an object", R"({"o":{"x":1},"b":2})", R"({"o":7})", R"({"o":7,"b":2})"},
      {"an object replaces a number whole", R"({"n":1,"b":2})", R"({"n":{"x":1}})", R"({"n":{"x":1},"b":2})"},
      {"null replaces any default", R"({"o":{"x":1},"s":"t"})", R"({"o":null,"s":null})", R"({"o":null,"s":null})"},
      {"lists are replaced, not merged", R"({"l":[1,2,3]})", R"({"l":[9]})", R"({"l":[9]})"},
      {"extra keys follow the defaults in loaded order", R"({"a":1,"b":2,"c":3})", R"({"z":0,"c":30,"y":0,"a":10})",
       R"({"a":10,"b":2,"c":30,"z":0,"y":0})"},
      {"empty data is the defaults", R"({"a":1,"o":{}})", R"({})", R"({"a":1,"o":{}})"},
      {"owned with only score_boost and an extra key", R"({"owned":{"extra_life":false,"slow_cues":false,)"
       R"("score_boost":false,"hazard_shield":false,"audio_theme":false}})",
       R"({"owned":{"beta_badge":1,"score_boost":true}})",
       R"({"owned":{"extra_life":false,"slow_cues":false,"score_boost":true,"hazard_shield":false,)"
       R"("audio_theme":false,"beta_badge":1}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document defaults = Document::parse(c.defaults);
    // A copy taken before the merge shows whether deep_merge wrote into its first argument.
    // DEFAULT_PROGRESS is passed there by many tests, so a merge that changed it would leak from
    // one record into the next.
    const Document before = defaults;
    EXPECT_EQ(deep_merge(defaults, Document::parse(c.data)).dump(), c.expected);
    EXPECT_EQ(defaults.dump(), before.dump()) << "the defaults were changed";
  }
}

// Gives depth lists, one inside the other, with the innermost empty. The cases put them inside an
// object that counts as a level too: 255 lists make 256 levels and load, 256 lists make 257 and
// are refused.
std::string nested_lists(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The bytes are a std::string, not a C string, since some cases hold a NUL in the middle. Those
// literals need the s suffix: without it the text would end at the NUL, and the case with junk
// after a valid object would become a good file.
struct LoadCase {
  const char* name;
  std::string bytes;
  bool loads;  // false: the defaults come back unchanged
};

// A broken file is refused whole: even where "coins": 5 can be read before the damage, none of it
// may reach the result. Nothing may be printed either, on standard output or standard error.
TEST(JsonStore, LoadRefusesEveryBrokenFileSilently) {
  const std::vector<LoadCase> cases = {
      {"empty file", "", false},
      {"cut off in the middle", R"({"coins": 5, "owned": {"score_)", false},
      {"byte-order mark before a valid object", "\xEF\xBB\xBF{\"coins\": 5}", false},
      {"invalid UTF-8 inside a text", "{\"coins\": 5, \"name\": \"\xFF\"}", false},
      {"overlong UTF-8 encoding", "{\"coins\": 5, \"name\": \"\xC0\xAF\"}", false},
      {"UTF-16 surrogate encoded in UTF-8", "{\"coins\": 5, \"name\": \"\xED\xA0\x80\"}", false},
      {"top level is a list", "[1, 2]", false},
      {"top level is a text", "\"coins\"", false},
      {"top level is null", "null", false},
      {"top level is a number", "5", false},
      {"NaN is no JSON", R"({"coins": NaN})", false},
      {"NUL after a valid object", "{\"coins\": 5}\0}}} this is not JSON [[["s, false},
      {"raw NUL inside a text", "{\"coins\": 5, \"n\": \"a\0b\"}"s, false},
      {"escaped NUL inside a text", R"({"coins": 5, "n": "a\u0000b"})", true},
      {"Infinity is no JSON", R"({"coins": 5, "x": Infinity})", false},
      {"a malformed huge number", R"({"coins": 5, "x": 1.e400})", false},
      {"a number beyond double", R"({"coins": 5, "x": 1e400})", true},
      {"two documents", R"({"coins": 5} {"coins": 6})", false},
      {"nested 257 deep", "{\"deep\": " + nested_lists(256) + ", \"coins\": 5}", false},
      {"nested a hundred thousand deep", "{\"deep\": " + nested_lists(100000) + "}", false},
      {"nested 256 deep is fine", "{\"deep\": " + nested_lists(255) + ", \"coins\": 5}", true},
      {"brackets inside texts do not count", "{\"t\": \"" + std::string(1000, '[') + "\", \"coins\": 5}", true},
      {"CRLF line ends", "{\r\n  \"coins\": 5\r\n}", true},
      {"non-ASCII UTF-8", "{\"coins\": 5, \"name\": \"Ժ日\xF0\x9F\x8E\xB5\"}", true},
  };
  // The zero for coins differs from the 5 in the files, so the two outcomes cannot be confused. No
  // case holds high_score, which must therefore come from the defaults, and in second place even
  // when the file's first key is another one, such as "deep".
  const Document defaults = {{"coins", 0}, {"high_score", 0}};
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir.path() / "record.json", c.bytes);
    StdoutCapture out;
    StderrCapture err;
    const Document loaded = load_json(dir.path() / "record.json", defaults);
    // The message after << is evaluated only when the check fails, that is when there is at least
    // one line, so front() has something to return.
    EXPECT_TRUE(out.lines().empty()) << out.lines().front();
    EXPECT_EQ(err.text(), "");
    if (c.loads) {
      EXPECT_EQ(loaded["coins"], 5);
      EXPECT_EQ(keys_of(loaded)[1], "high_score") << "the defaults' keys come first";
    } else {
      EXPECT_EQ(loaded, defaults);
    }
  }
}

TEST(JsonStore, NumbersBeyondDoubleReadAsTheLargestDouble) {
  // A whole number of 400 digits, far below the lowest double of about -1.8e308, so it must end at
  // that limit just as -2.5E+999 does.
  const std::string huge_whole = "-" + std::string(400, '9');
  TempDir dir;
  write_bytes(dir.path() / "progress.json",
              R"({"coins": 500, "note": 1e400, "low": -2.5E+999, "tiny": 1e-400, "whole": )" + huge_whole +
                  R"(, "above_64_bits": 184467440737095516160, "text": "1e400",)"
                  R"( "owned": {"score_boost": true, "audio_theme": true}, "consumables": {"extra_life": 3}})");
  const Document loaded = load_json(dir.path() / "progress.json", DEFAULT_PROGRESS);
  EXPECT_EQ(loaded["coins"], 500);
  EXPECT_EQ(loaded["note"].get<double>(), std::numeric_limits<double>::max());
  // The sign survives the clamping, so a huge negative number ends at the lowest double. At the
  // other end, 1e-400 is too small for a double and reads as 0.0.
  EXPECT_EQ(loaded["low"].get<double>(), -std::numeric_limits<double>::max());
  EXPECT_EQ(loaded["whole"].get<double>(), -std::numeric_limits<double>::max());
  EXPECT_EQ(loaded["tiny"].get<double>(), 0.0);
  // This is ten times 2^64, too large for a 64-bit integer but exact as a double, so it is read as
  // a real without being clamped.
  EXPECT_EQ(loaded["above_64_bits"].get<double>(), 184467440737095516160.0);
  // The same characters inside quotes are a text and must come back untouched; only number tokens
  // may be clamped.
  EXPECT_EQ(loaded["text"], "1e400");
  EXPECT_TRUE(progress_owns(loaded, "score_boost"));
  EXPECT_TRUE(progress_owns(loaded, "audio_theme"));
  EXPECT_EQ(progress_charges(loaded, "extra_life"), 3);
  EXPECT_EQ(real_text(loaded["note"].get<double>()), "1.7976931348623157e+308");
}

// Reals are written in the shortest digits that read back to the same
// double, plain between 1e-4 and 1e16 and with a two-digit or longer
// exponent outside.
TEST(JsonStore, RealsAreWrittenInTheirShortestForm) {
  // 9007199254740993 is 2^53 + 1, which no double can hold, so the literal is already
  // 9007199254740992 when it reaches real_text. The pairs 1e15 and 1e16, and 0.0001 and 0.00001,
  // stand on either side of the switch to an exponent.
  const std::pair<double, const char*> cases[] = {
      {1e23, "1e+23"},
      {0.000649, "0.000649"},
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {0.45, "0.45"},
      {123456.0, "123456.0"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-2.5e-7, "-2.5e-07"},
      {5e-324, "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(real_text(value), text);
    const Document written = Document::parse(serialise_json(Document{{"x", value}}));
    // Zero and minus zero compare equal, so the sign is checked by itself; the comparison of
    // values would not notice a lost minus.
    EXPECT_EQ(std::signbit(written["x"].get<double>()), std::signbit(value));
    EXPECT_EQ(written["x"].get<double>(), value);
  }
}

// A folder at the record's name exists but cannot be read as a file; it must give the same answer
// as a name where nothing stands.
TEST(JsonStore, MissingOrUnreadablePathYieldsDefaults) {
  TempDir dir;
  const Document defaults = {{"coins", 0}};
  EXPECT_EQ(load_json(dir.path() / "missing.json", defaults), defaults);
  std::filesystem::create_directory(dir.path() / "folder.json");
  EXPECT_EQ(load_json(dir.path() / "folder.json", defaults), defaults);
}

TEST(JsonStore, DanglingLinkYieldsDefaults) {
  TempDir dir;
  const Document defaults = {{"coins", 0}};
  // With an error code the call reports failure instead of throwing, so a system that cannot make
  // links skips the test rather than failing it.
  std::error_code ec;
  std::filesystem::create_symlink(dir.path() / "nowhere.json", dir.path() / "dangling.json", ec);
  // The Windows C++ library makes no symbolic links.
  if (ec) GTEST_SKIP() << "cannot make a symbolic link here: " << ec.message();
  EXPECT_EQ(load_json(dir.path() / "dangling.json", defaults), defaults);
}

// The record holds every key of the defaults, in the same order and at both levels, so the merge
// may add or move nothing and the dumps must match exactly. The values sit where a detour through
// another type would show: 18446744073709551615 is the largest unsigned 64-bit number and would
// lose digits as a double. Writing the loaded record again must also give the very bytes of the
// file.
TEST(JsonStore, RoundTripKeepsEveryValueAndTheKeyOrder) {
  const Document defaults = Document::parse(R"({"b": 1, "a": {"y": 2, "x": 3}, "c": "default"})");
  const Document record = Document::parse(
      R"({"b": -12, "a": {"y": 0.1, "x": [1, 2.5, "Ջ", {}], "extra_inner": {"k": null}}, "c": "Прощай 日本",)"
      R"( "z_extra": 18446744073709551615, "m_extra": -0.0, "t": "tab\there", "w": 3.0, "big": 1.7976931348623157e308})");
  TempDir dir;
  ASSERT_TRUE(save_json(dir.path() / "record.json", record));
  const Document loaded = load_json(dir.path() / "record.json", defaults);
  EXPECT_EQ(loaded.dump(), record.dump());
  EXPECT_EQ(serialise_json(loaded), read_bytes(dir.path() / "record.json"));
  // The library finds 3 and 3.0 equal when it compares values, so the kind of number is asked for
  // directly.
  EXPECT_TRUE(loaded["w"].is_number_float());
}

// The file lists consumables first and coins third, yet the defaults decide the order. The rule
// holds inside nested maps too: slow_cues goes back to second place among consumables. alpha is
// unknown to the defaults, so it follows them after zeta and keeps its own order, b before a.
TEST(JsonStore, KeysInAnotherOrderAreWrittenInTheDefaultsOrder) {
  TempDir dir;
  write_bytes(dir.path() / "progress.json",
              R"({"consumables": {"slow_cues": 2}, "zeta": 1, "coins": 40, "alpha": {"b": 1, "a": 2}})");
  const Document loaded = load_json(dir.path() / "progress.json", DEFAULT_PROGRESS);
  EXPECT_EQ(keys_of(loaded), (std::vector<std::string>{"coins", "high_score", "total_runs", "owned", "consumables",
                                                       "zeta", "alpha"}));
  EXPECT_EQ(keys_of(loaded["alpha"]), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(keys_of(loaded["consumables"]), (std::vector<std::string>{"extra_life", "slow_cues", "hazard_shield"}));
}

}  // namespace
}  // namespace zelvane::testing
