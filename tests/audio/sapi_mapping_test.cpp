#include <gtest/gtest.h>

#include <string>

#include "audio/sapi_mapping.hpp"
#include "audio/speaker.hpp"

namespace zelvane::testing {
namespace {

// The percent change the Speaker hands its facility, and SAPI's rate for it:
// below normal ten steps divide the speed by three, so half speed is about
// -6.3; above normal each 10 percent is a step, double speed SAPI's top.
struct RateCase {
  int percent;
  int sapi;
};

const RateCase kRates[] = {
    {-50, -6}, {-40, -5}, {-30, -3}, {-19, -2}, {-9, -1}, {0, 0},  {10, 1},   {19, 2},    {30, 3}, {39, 4},
    {50, 5},   {60, 6},   {70, 7},   {80, 8},   {89, 9},  {100, 10}, {104, 10}, {200, 10}, {400, 10}, {-100, -10},
};

TEST(SapiVoice, RateFollowsTheSpeedFactorOnSapisScale) {
  for (const auto& c : kRates) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(sapi_rate(c.percent), c.sapi);
  }
}

// Each of the setting's steps, as the Speaker turns it into a percent change,
// must be heard: no two steps share SAPI's rate, and they climb with it.
TEST(SapiVoice, EveryStepOfTheSpeechSpeedSettingIsADifferentRate) {
  int previous = -11;
  for (int tenths = 5; tenths <= 20; ++tenths) {
    const int rate = sapi_rate(Speaker::rate_percent(tenths / 10.0));
    SCOPED_TRACE(tenths);
    EXPECT_GT(rate, previous);
    previous = rate;
  }
  EXPECT_EQ(previous, 10);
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
