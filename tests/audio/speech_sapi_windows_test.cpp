#include <gtest/gtest.h>

#include <string>

#include "audio/speech_sapi.hpp"

namespace zelvane::testing {
namespace {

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

}  // namespace
}  // namespace zelvane::testing
