#pragma once
// Windows speech: the player's screen reader when one answers at start, NVDA
// first (nvda_client.hpp), then JAWS (jaws_client.hpp), otherwise SAPI 5,
// the system voices of Windows; a screen reader that stops answering hands
// over to SAPI. Every call to any of them runs on one speech worker thread,
// which owns them from creation to release; the game thread only hands
// texts over, so a voice that stalls never holds a frame. Standard error
// tells once which of them speaks.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "audio/speech_facility.hpp"

namespace zelvane {

// How long start-up waits for the voice to be created before the game goes
// on silent.
inline constexpr std::chrono::milliseconds kSapiCreateLimit{1000};

// percent_change: the rate change the Speaker gives its outputs (-50 half
// speed, 0 normal, 100 double). Returns SAPI's rate, -10..10. Below normal,
// where every 10 of SAPI's steps divide the speed by three, it follows the
// speed: round(10 * log3(1 + change / 100)), half speed -6. Above normal the
// same rule would give the ten faster steps of the setting only six rates,
// so each 10 percent is one step there: double speed is SAPI's top, 10.
int sapi_rate(int percent_change);

// The text in UTF-16 for Speak; nothing for a text that is blank or not
// valid UTF-8, which is never handed to the voice.
std::optional<std::wstring> sapi_text(std::string_view text);

// The voice attribute query ("Language=409") for a game language code, or
// nothing for a code the game does not have.
std::optional<std::wstring> sapi_language_query(std::string_view code);

// Creating the facility creates the voice and asks for the screen readers on
// the worker and waits up to create_limit for them; with none of them the
// game stays silent.
SpeechFactory sapi_factory(std::chrono::milliseconds create_limit = kSapiCreateLimit);

}  // namespace zelvane
