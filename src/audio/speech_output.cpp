/*
 * Passes texts and wanted settings to the worker's channel; no method here calls the backend
 * itself.
 */
#include "audio/speech_output.hpp"

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace zelvane {

bool speakable(std::string_view text) { return !is_blank(text) && is_valid_utf8(text); }

SpeechOutput::SpeechOutput(SpeechBackendKind kind) : rate_(kind.rate), worker_(kind.connect) {}

void SpeechOutput::speak(const std::string& text, bool interrupt, bool answers_key) {
  // An unspeakable text is dropped together with its interrupt, so a blank one cuts nothing.
  if (speakable(text)) worker_.channel().push({text, interrupt, answers_key});
}

// Converted before it enters the channel: with speechd_rate, -50 goes in as -94.
void SpeechOutput::set_rate(int percent_change) { worker_.channel().want_rate(rate_(percent_change)); }

void SpeechOutput::set_language(const std::string& code) { worker_.channel().want_language(code); }

void SpeechOutput::set_in_front(bool in_front) { worker_.channel().want_in_front(in_front); }

void SpeechOutput::close() { worker_.release(SpeechWorker::kCloseGrace); }

SpeechFactory speech_output_factory(SpeechBackendKind kind, std::chrono::milliseconds connect_limit) {
  return [kind, connect_limit]() -> std::unique_ptr<SpeechFacility> {
    auto output = std::make_unique<SpeechOutput>(kind);
    // The result goes unused: running out of time is no failure, failed() decides.
    output->wait_connected(connect_limit);
    if (output->failed()) return nullptr;
    return output;
  };
}

}  // namespace zelvane
