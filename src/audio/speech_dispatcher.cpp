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

#include "audio/output_list.hpp"
#include "audio/speech_channel.hpp"
#include "audio/voice_module.hpp"
#include "support/c_handle.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace zelvane {
namespace {

using SpeechdConnection = CHandle<SPDConnection, spd_close>;
using CString = CHandle<char, ::free>;

constexpr const char* kClientName = "zelvane";
constexpr const char* kConnectionName = "main";
constexpr int kAutospawn = 1;

// While the game is in front, every text goes out at IMPORTANT. The service
// ranks texts by priority, not by client: the screen reader (Orca) says
// everything at MESSAGE, and a MESSAGE never interrupts another MESSAGE but
// waits until none is queued.
// Sent at MESSAGE too, the game's texts waited behind whatever the reader was
// saying, and each CANCEL SELF then threw away the game's own text still
// waiting: behind a 9 s notification, the game's texts came seconds late or
// never. IMPORTANT is said as soon as it arrives: it cancels the text another
// client is saying (the cut that an interrupting text promises), holds that
// client's later MESSAGE and TEXT back until the game is done, is never cut
// by another client, and queues in order behind the game's own IMPORTANT, so
// a text said without interruption follows the one before it whole. CANCEL
// SELF still stops the game's own IMPORTANT, so the menu walk cuts each entry
// by the next. The game cuts the reader only by speaking: while it is idle
// the reader is heard whole. The price is that the reader waits while the
// game talks.
// Measured with speech-dispatcher 0.11.4 and espeak-ng while another client
// read 10 s texts at MESSAGE: at MESSAGE the game's menu entries and its
// last miss, end-of-run and new-record lines were never spoken, and the
// entry said last began 9 to 10 s (in a run, 19 to 20 s) after the game
// said it; at IMPORTANT every text began within 0.1 s (mostly 2 to 30 ms) of
// the game saying it and cut the reader off, and a reader's text said while
// the game was idle was heard to its end. One cost: in the moment between CANCEL SELF and the next text the
// service may begin a text the reader had queued, which that next text then
// cuts off.
// Behind another window the game's texts go out at MESSAGE, as the reader's
// do: the reader is then never cut by the game, and once the game's own
// speech has been cancelled on losing the focus the reader speaks at once. A
// line the game says behind (a miss in a run that goes on) takes its turn
// with the reader's: one that came first is finished before the other
// begins.
constexpr SPDPriority kFrontPriority = SPD_IMPORTANT;
constexpr SPDPriority kBehindPriority = SPD_MESSAGE;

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
    spd_say(connection, work.voice.in_front ? kFrontPriority : kBehindPriority, work.job->text.c_str());
    given.last_text = std::chrono::steady_clock::now();
  }
  return !broken(connection);
}

// One step, reconnecting once when the connection died, so a service that
// was restarted still gets the text. False: no service, stay silent.
bool serve(SpeechChannel& channel, SpeechdConnection& connection, const SpeechWork& work, Delivered& given) {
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

// Serves the channel until it stops, or until the service is gone for good.
void serve_until_stopped(SpeechChannel& channel, SpeechdConnection& connection) {
  Delivered given;
  while (const auto work = channel.take(given.voice)) {
    if (!serve(channel, connection, *work, given)) {
      channel.report(SpeechChannel::Link::failed);
      return;
    }
  }
}

// The worker owns the connection for its whole life; it shares nothing with
// the game but the channel, so it may outlive the output that started it.
void run_worker(const std::shared_ptr<SpeechChannel>& channel) {
  SpeechdConnection connection = open_connection();
  const bool up = connection != nullptr;
  channel->report(up ? SpeechChannel::Link::connected : SpeechChannel::Link::failed);
  if (up) serve_until_stopped(*channel, connection);
  connection.reset();
  channel->finish();
}

class SpeechdOutput final : public SpeakingOutput {
 public:
  SpeechdOutput() : worker_(run_worker) {}
  SpeechdOutput(const SpeechdOutput&) = delete;
  SpeechdOutput& operator=(const SpeechdOutput&) = delete;

  bool wait_connected(std::chrono::milliseconds limit) { return worker_.channel().wait_connected(limit); }
  bool failed() const { return worker_.channel().failed(); }

  void speak(const std::string& text, bool interrupt) override {
    if (speakable(text)) worker_.channel().push({text, interrupt});
  }
  void set_language(const std::string& code) override { worker_.channel().want_language(code); }
  void set_in_front(bool in_front) override { worker_.channel().want_in_front(in_front); }
  bool has_rate_setter() const override { return true; }
  void set_rate(int percent_change) override { worker_.channel().want_rate(speechd_rate(percent_change)); }
  bool has_close() const override { return true; }
  void close() override { worker_.release(SpeechWorker::kCloseGrace); }

 private:
  SpeechWorker worker_;
};

}  // namespace

int speechd_rate(int percent_change) {
  // Measured: half speed is -94 on speech-dispatcher's scale, double speed
  // +61. Integer products keep the halves exact for the rounding.
  const double rate = percent_change < 0 ? percent_change * 94 / 50.0 : percent_change * 61 / 100.0;
  return static_cast<int>(std::clamp(std::lround(rate), -100L, 100L));
}

bool speakable(std::string_view text) { return !is_blank(text) && is_valid_utf8(text); }

SpeechFactory speech_dispatcher_factory(std::chrono::milliseconds connect_limit) {
  return [connect_limit]() -> std::unique_ptr<SpeechFacility> {
    auto output = std::make_unique<SpeechdOutput>();
    // Start-up waits for the service no longer than connect_limit. One that
    // is still coming up then (started on demand, on a slow machine) keeps
    // its worker: the texts wait in its queue and are spoken once it is up.
    // Only a service that is surely not there leaves the game without speech.
    output->wait_connected(connect_limit);
    if (output->failed()) return nullptr;
    std::vector<std::unique_ptr<SpeakingOutput>> outputs;
    outputs.push_back(std::move(output));
    return std::make_unique<OutputList>(std::move(outputs));
  };
}

SpeechFactory system_speech_factory() { return speech_dispatcher_factory(); }

}  // namespace zelvane
