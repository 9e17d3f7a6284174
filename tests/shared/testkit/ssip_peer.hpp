#pragma once
// A stand-in for the speech-dispatcher service: a server on a unix socket that
// speaks its text protocol (SSIP) the way the service does and records what a
// client sends, so tests can check what the game asks the service to speak.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testkit/headless.hpp"

namespace zelvane::testing {

// How long a test waits for the speech worker to get something across.
inline constexpr std::chrono::milliseconds kPeerPatience{5000};

// One command the peer received. libspeechd writes some commands in upper
// case and some in lower, so every command line is kept in lower case
// ("set self rate -94", "cancel self"). A SPEAK is kept once its text has
// ended with the lone "." line, as "speak" with the text (lines joined by
// "\n", doubled leading dots undone).
struct SsipCommand {
  std::string line;
  std::string text;
  std::string module;  // of a SPEAK: the output module the service would speak it with
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();  // when it came
};

// A text as the service received it, with what it had been told before it.
struct HeardText {
  std::string text;
  bool cancelled = false;         // a CANCEL SELF came after the text before
  std::string priority;           // the SET SELF PRIORITY value right before it, "" if none
  std::string rate;               // the last SET SELF RATE value, "" if none
  std::string language;           // the last SET SELF LANGUAGE value, "" if none
  std::string module;             // the output module it was spoken with
};

// The service's output modules, as its configuration sets them up.
struct PeerModules {
  std::vector<std::string> listed = {"espeak-ng", "dummy"};
  std::string default_module = "espeak-ng";  // DefaultModule
  // LanguageDefaultModule lines: the service switches a client to the
  // module when the client sets the language, and keeps it afterwards.
  std::map<std::string, std::string> by_language;
};

enum class PeerBehaviour {
  answer,         // answers every command with the service's status codes
  never_answer,   // accepts connections, reads, and never replies
  greeting_only,  // answers the client name, then never again: a service that hangs mid-game
  slow_start,     // answers everything, but its first answer comes 1.5 s late: a service starting up
};

class SsipPeer {
 public:
  explicit SsipPeer(std::filesystem::path socket_path, PeerBehaviour behaviour = PeerBehaviour::answer,
                    PeerModules modules = {});
  ~SsipPeer();
  SsipPeer(const SsipPeer&) = delete;
  SsipPeer& operator=(const SsipPeer&) = delete;

  const std::filesystem::path& path() const;
  std::vector<SsipCommand> commands() const;
  // The texts of the completed SPEAK commands, in order.
  std::vector<std::string> texts() const;
  std::vector<HeardText> heard() const;
  // How many times exactly this command line came.
  int count(const std::string& line) const;
  // Every command in order, a SPEAK as "speak:<text>".
  std::vector<std::string> transcript() const;
  int connections() const;
  // How many clients have closed their end of a connection.
  int disconnections() const;

  // Waits, up to limit, until test(commands()) holds; returns whether it did.
  bool wait_until(const std::function<bool(const std::vector<SsipCommand>&)>& test,
                  std::chrono::milliseconds limit = kPeerPatience) const;
  bool wait_for_texts(std::size_t count, std::chrono::milliseconds limit = kPeerPatience) const;
  bool wait_for_connections(int count, std::chrono::milliseconds limit = kPeerPatience) const;
  bool wait_for_disconnections(int count, std::chrono::milliseconds limit = kPeerPatience) const;

  // Closes every connection and the listening socket at once and removes the
  // socket file, as a service that crashed.
  void die();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Points libspeechd at `address` ("unix_socket:PATH") while it lives, and sets
// SPEECHD_CMD to /bin/false so that a failed connection can never start the
// real service. Restores both variables afterwards.
class SpeechdEnvironment {
 public:
  explicit SpeechdEnvironment(const std::string& address);
  explicit SpeechdEnvironment(const std::filesystem::path& socket_path)
      : SpeechdEnvironment("unix_socket:" + socket_path.string()) {}

 private:
  EnvOverride env_;
};

// Runs action on a thread of its own and waits up to limit for it; true when
// it returned in time. A call that hangs is left behind, so the test fails
// instead of hanging.
bool returns_within(std::chrono::milliseconds limit, std::function<void()> action);

}  // namespace zelvane::testing
