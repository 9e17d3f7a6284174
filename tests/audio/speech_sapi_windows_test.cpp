#include <gtest/gtest.h>

#include <string>

#include "audio/speaker.hpp"
#include "audio/speech_sapi.hpp"

namespace zelvane::testing {
namespace {

// The percent change the Speaker hands its outputs, and SAPI's rate for it:
// ten steps triple the speed, so half speed is about -6.3 and double +6.3.
struct RateCase {
  int percent;
  int sapi;
};

const RateCase kRates[] = {
    {-50, -6}, {-40, -5}, {-30, -3}, {-19, -2}, {-9, -1}, {0, 0},   {10, 1},   {19, 2},    {30, 2},
    {39, 3},   {50, 4},   {60, 4},   {70, 5},   {80, 5},  {89, 6},  {100, 6},  {200, 10},  {400, 10},
    {-100, -10},
};

TEST(SapiVoice, RateFollowsTheSpeedFactorOnSapisScale) {
  for (const auto& c : kRates) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(sapi_rate(c.percent), c.sapi);
  }
}

TEST(SapiVoice, TextsReachTheVoiceAsUtf16AndBadOnesNever) {
  EXPECT_EQ(sapi_text("Main menu"), std::wstring(L"Main menu"));
  // Armenian, and a code point beyond U+FFFF as a surrogate pair.
  EXPECT_EQ(sapi_text("\xd4\xb3\xd5\xab\xd5\xb6"), std::wstring(L"\u0533\u056B\u0576"));
  EXPECT_EQ(sapi_text("\xf0\x9f\x98\x80"), std::wstring(L"\xD83D\xDE00"));
  EXPECT_FALSE(sapi_text(""));
  EXPECT_FALSE(sapi_text(" \t\n"));
  EXPECT_FALSE(sapi_text("cut \xe3\x81"));
  EXPECT_FALSE(sapi_text("over\xc0\xaf"));
}

TEST(SapiVoice, EachGameLanguageAsksForItsWindowsLanguage) {
  EXPECT_EQ(sapi_language_query("en"), std::wstring(L"Language=409"));
  EXPECT_EQ(sapi_language_query("es"), std::wstring(L"Language=C0A"));
  EXPECT_EQ(sapi_language_query("ru"), std::wstring(L"Language=419"));
  EXPECT_EQ(sapi_language_query("hy"), std::wstring(L"Language=42B"));
  EXPECT_EQ(sapi_language_query("ja"), std::wstring(L"Language=411"));
  EXPECT_FALSE(sapi_language_query("de"));
  EXPECT_FALSE(sapi_language_query(""));
}

}  // namespace
}  // namespace zelvane::testing
