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

// The text in UTF-16 for Speak; nothing for a text that is blank or not
// valid UTF-8, which is never handed to the voice.
std::optional<std::wstring> sapi_text(std::string_view text);

// Creating the facility creates the voice and asks for the screen readers on
// the worker and waits up to create_limit for them (see
// speech_output_factory); with none of them the game stays silent.
SpeechFactory sapi_factory(std::chrono::milliseconds create_limit = kSapiCreateLimit);

}  // namespace zelvane
