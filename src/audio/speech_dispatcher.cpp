#include "audio/speech_facility.hpp"

namespace zelvane {

// Until speech-dispatcher is wired in, the platform offers no facility and
// every text only reaches standard output.
SpeechFactory system_speech_factory() {
  return []() -> std::unique_ptr<SpeechFacility> { return nullptr; };
}

}  // namespace zelvane
