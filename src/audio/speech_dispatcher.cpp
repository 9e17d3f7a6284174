#include "audio/speech_dispatcher.hpp"

#include <libspeechd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZELVANE_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVANE_LEAK_CHECKER 1
#endif
#endif
#ifdef ZELVANE_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

#include "audio/speech_channel.hpp"
#include "audio/speech_output.hpp"
#include "audio/voice_module.hpp"
#include "support/c_handle.hpp"

namespace zelvane {
namespace {

using SpeechdConnection = CHandle<SPDConnection, spd_close>;
using CString = CHandle<char, ::free>;

constexpr const char* kClientName = "zelvane";
constexpr const char* kConnectionName = "main";
constexpr int kAutospawn = 1;

// The service ranks texts by priority, not by client, and the screen reader
// (Orca) says everything at MESSAGE, which never interrupts another MESSAGE.
// In front, every text of a key's answer goes out at IMPORTANT: said as
// soon as it arrives, cutting the reader's current text and holding its
// later ones back until the game is done, never cut by another client, and
// queued in order behind the game's own, so CANCEL SELF still lets a key's
// answer cut the game's own speech. Sent at MESSAGE, a key's answer waited
// behind the reader: measured against 10 s texts of another client, menu
// entries began 9 to 10 s late or were never said, and the second text of
// an answer whose first went at IMPORTANT began 11 s late, behind the
// reader's next text; at IMPORTANT every one began within 0.15 s. Between a
// CANCEL SELF and the next text the service may begin a text of the
// reader's that the next text then cuts.
// The game's own lines (a miss, the end of a run, a menu reached without a
// key) go out at MESSAGE like the reader's: a notification the reader is
// saying is heard whole (at IMPORTANT it was cut after 0.3 to 1 s and never
// said again, as the service drops a cut text), and the game's line follows
// it, whole.
// Behind another window every text goes out at MESSAGE, so the reader is
// never cut by the game and the two take turns, each text whole.
constexpr SPDPriority kKeyAnswerPriority = SPD_IMPORTANT;
constexpr SPDPriority kOwnLinePriority = SPD_MESSAGE;
constexpr SPDPriority kBehindPriority = SPD_MESSAGE;

SPDPriority priority_of(const SpeechJob& job, const VoiceSettings& voice) {
  if (!voice.in_front) return kBehindPriority;
  return job.answers_key ? kKeyAnswerPriority : kOwnLinePriority;
}

// A generic output module (a synthesiser run as a command, as Open JTalk is
// through speech-dispatcher) misses a CANCEL that comes within about 6 ms of
// the text before it, and then stalls for 6 to 8 s or drops the next text.
// A cut is held until this long after the text before it went out; a key's
// answer loses at most that.
constexpr std::chrono::milliseconds kCancelAfterText{20};

// What the worker keeps between steps on one connection.
struct Delivered {
  VoiceSettings voice;
  std::optional<std::chrono::steady_clock::time_point> last_text;
  // The module the service used before the game chose one for a language;
  // it gets it back when the language changes again.
  std::optional<std::string> module_before;
};

void cancel_after_last_text(SPDConnection* connection, const Delivered& given) {
  if (given.last_text) std::this_thread::sleep_until(*given.last_text + kCancelAfterText);
  spd_cancel(connection);
}

// libspeechd closes its stream when a read or write on the socket fails, and
// every later call on the connection then fails at once: this is the one
// sign of a dead connection, as opposed to a refused command.
bool broken(const SPDConnection* connection) { return connection->stream == nullptr; }

// libspeechd 0.11 leaks the report of its autospawn attempt (about 100
// bytes) each time a connection fails; in sanitizer builds the leak checker
// looks away from what this thread allocates while connecting.
#ifdef ZELVANE_LEAK_CHECKER
class LibraryLeakPause {
 public:
  LibraryLeakPause() { __lsan_disable(); }
  ~LibraryLeakPause() { __lsan_enable(); }
  LibraryLeakPause(const LibraryLeakPause&) = delete;
  LibraryLeakPause& operator=(const LibraryLeakPause&) = delete;
};
#else
struct LibraryLeakPause {};
#endif

// Blocks for as long as the service takes: call it only on the worker.
SpeechdConnection open_connection() {
  char* error = nullptr;
  [[maybe_unused]] const LibraryLeakPause pause;
  SpeechdConnection connection{
      spd_open2(kClientName, kConnectionName, nullptr, SPD_MODE_SINGLE, nullptr, kAutospawn, &error)};
  // The reason is dropped: a missing service leaves the game silent without
  // a message.
  CString reason{error};
  if (connection && broken(connection.get())) connection.reset();
  return connection;
}

// The values of a command's answer ("250-espeak-ng\r\n250 OK ..."), or
// nothing when the connection died or the service refused. libspeechd's own
// spd_get_output_module reads the answer of a connection that died in the
// meantime through a null pointer, and a service that hangs and is then
// restarted or killed would take the game down with it.
std::optional<std::vector<std::string>> answer_values(SPDConnection* connection, std::string command) {
  char* raw = nullptr;
  const int status = spd_execute_command_with_reply(connection, command.data(), &raw);
  const CString reply{raw};
  if (status != 0 || !reply) return std::nullopt;
  std::vector<std::string> values;
  std::istringstream lines(reply.get());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 4 && line[3] == '-') values.emplace_back(line.substr(4));
  }
  return values;
}

std::vector<std::string> listed_modules(SPDConnection* connection) {
  return answer_values(connection, "LIST OUTPUT_MODULES").value_or(std::vector<std::string>{});
}

// Asked after the language, so that the module is the one the service
// chose for it, from the player's configuration or its own default.
void choose_module(SPDConnection* connection, const std::string& language, Delivered& given) {
  if (!module_may_change_for(language)) return;
  const auto current = answer_values(connection, "GET OUTPUT_MODULE");
  if (!current || current->size() != 1) return;
  const auto better = better_module_for(language, current->front(), [connection] { return listed_modules(connection); });
  if (better && spd_set_output_module(connection, better->c_str()) == 0) given.module_before = current->front();
}

// The module is given back before the new language, so that a module the
// player's configuration names for that language still replaces it.
void give_language(SPDConnection* connection, const std::string& language, Delivered& given) {
  if (given.module_before) spd_set_output_module(connection, given.module_before->c_str());
  given.module_before.reset();
  spd_set_language(connection, language.c_str());
  choose_module(connection, language, given);
}

// Sends one step; false when the connection died on the way. A refused
// command (a language without a voice, say) is not a dead connection and is
// not retried.
bool deliver(SPDConnection* connection, const SpeechWork& work, Delivered& given) {
  const bool interrupt = work.cut || (work.job && work.job->interrupt);
  // CANCEL SELF stops and discards this program's own speech only, never
  // the screen reader's.
  if (interrupt) cancel_after_last_text(connection, given);
  if (work.voice.rate && work.voice.rate != given.voice.rate) spd_set_voice_rate(connection, *work.voice.rate);
  if (!work.voice.language.empty() && work.voice.language != given.voice.language)
    give_language(connection, work.voice.language, given);
  given.voice = work.voice;
  if (work.job) {
    spd_say(connection, priority_of(*work.job, work.voice), work.job->text.c_str());
    given.last_text = std::chrono::steady_clock::now();
  }
  return !broken(connection);
}

// One step, reconnecting once when the connection died, so a service that
// was restarted still gets the text. False: no service, stay silent.
bool serve(const SpeechChannel& channel, SpeechdConnection& connection, const SpeechWork& work, Delivered& given) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connection) {
      if (channel.stopping()) return false;
      connection = open_connection();
      given = {};
      if (!connection) return false;
    }
    if (deliver(connection.get(), work, given)) return true;
    connection.reset();
  }
  // A fresh connection died on this very text: the text is dropped, not the service, which took a
  // connection just now and may speak the next one; only a refused connection means it is gone.
  return true;
}

class SpeechdBackend final : public SpeechBackend {
 public:
  explicit SpeechdBackend(SpeechdConnection connection) : connection_(std::move(connection)) {}
  const VoiceSettings& delivered() const override { return given_.voice; }
  bool deliver(const SpeechWork& work, const SpeechChannel& channel) override {
    return serve(channel, connection_, work, given_);
  }

 private:
  SpeechdConnection connection_;
  Delivered given_;
};

std::unique_ptr<SpeechBackend> connect_backend() {
  SpeechdConnection connection = open_connection();
  if (!connection) return nullptr;
  return std::make_unique<SpeechdBackend>(std::move(connection));
}

}  // namespace

int speechd_rate(int percent_change) {
  // Measured: half speed is -94 on speech-dispatcher's scale, double speed
  // +61. Integer products keep the halves exact for the rounding.
  const double rate = percent_change < 0 ? percent_change * 94 / 50.0 : percent_change * 61 / 100.0;
  return static_cast<int>(std::clamp(std::lround(rate), -100L, 100L));
}

SpeechFactory speech_dispatcher_factory(std::chrono::milliseconds connect_limit) {
  return speech_output_factory({connect_backend, speechd_rate}, connect_limit);
}

SpeechFactory system_speech_factory() { return speech_dispatcher_factory(); }

}  // namespace zelvane
