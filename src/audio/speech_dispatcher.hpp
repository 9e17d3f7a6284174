#pragma once
// speech-dispatcher: the speech service that the Orca screen reader speaks
// through, reached with libspeechd. The client library starts the service on
// demand. libspeechd has no time-outs, so every call to it runs on one speech
// worker thread; the game thread only hands texts over.
#include <chrono>

#include "audio/speech_facility.hpp"

namespace zelvane {

// How long start-up waits for the service before the game goes on silent.
inline constexpr std::chrono::milliseconds kSpeechConnectLimit{1000};

// percent_change: the rate change the Speaker gives its outputs (-50 half
// speed, 0 normal, 100 double). Returns speech-dispatcher's RATE, a -100..100
// scale that is not a percent change: points measured with espeak-ng (-50 ->
// -94, 0 -> 0, 100 -> 61), linear between them, rounded to the nearest whole
// number and clamped to -100..100.
int speechd_rate(int percent_change);

// Creating the facility connects on the worker and waits up to connect_limit
// for it (see speech_output_factory for a service still coming up then);
// when the service refuses, the factory returns nothing and the game stays
// silent. Writing to a service that died raises SIGPIPE, which ends a
// program that has not ignored it: the program does that once at start-up
// (prepare_process), not this library.
SpeechFactory speech_dispatcher_factory(std::chrono::milliseconds connect_limit = kSpeechConnectLimit);

}  // namespace zelvane
