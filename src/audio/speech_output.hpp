#pragma once
// The one speech output of every platform. The game thread only hands texts
// and wanted voice settings to a channel; one worker thread owns the
// platform's backend (a speech service, a screen reader, a system voice)
// from its connection to its close and is the only thread that calls it, so
// a service that hangs never holds a frame.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "audio/speech_channel.hpp"
#include "audio/speech_facility.hpp"

namespace zelvane {

// What a platform brings: how to reach its speech, and its rate scale.
struct SpeechBackendKind {
  // Runs on the worker and may block as long as the service takes; nothing
  // when there is no speech to be had.
  ConnectBackend connect;
  // The backend's rate for a percent change (-50 half speed, 0 normal, 100
  // double).
  int (*rate)(int percent_change);
};

// Whether a text may go to a backend: it holds a character other than white
// space, and it is valid UTF-8. speech-dispatcher wedges on an empty text
// and refuses every later message of a connection after invalid UTF-8; no
// backend has anything to say for either.
bool speakable(std::string_view text);

class SpeechOutput final : public SpeechFacility {
 public:
  explicit SpeechOutput(SpeechBackendKind kind);
  SpeechOutput(const SpeechOutput&) = delete;
  SpeechOutput& operator=(const SpeechOutput&) = delete;

  // Waits up to limit for the backend to connect; true when it has.
  bool wait_connected(std::chrono::milliseconds limit) { return worker_.channel().wait_connected(limit); }
  // True once connecting has failed for good.
  bool failed() const { return worker_.channel().failed(); }

  void speak(const std::string& text, bool interrupt, bool answers_key) override;
  void set_rate(int percent_change) override;
  void set_language(const std::string& code) override;
  void set_in_front(bool in_front) override;
  // Gives the worker SpeechWorker::kCloseGrace to hand over what is queued.
  void close() override;
  bool follows_rate() const override { return worker_.channel().follows_rate(); }

 private:
  int (*rate_)(int percent_change);
  SpeechWorker worker_;
};

// Start-up waits for the backend no longer than connect_limit. A backend
// still coming up then (a service started on demand on a slow machine) keeps
// its worker: the texts wait in its queue and are spoken once it is up. Only
// a backend that is surely not there leaves the game without speech: the
// factory then returns nothing.
SpeechFactory speech_output_factory(SpeechBackendKind kind, std::chrono::milliseconds connect_limit);

}  // namespace zelvane
