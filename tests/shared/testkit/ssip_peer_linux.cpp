/*
 * Runs a small speech server on a unix socket. One thread polls a wake pipe, the listener and the
 * clients, cuts the incoming bytes into lines, records the commands and answers them as the chosen
 * behaviour allows. Test threads see the command list and the two connection counters only under
 * the mutex, by copying them or by waiting on the condition variable that changes signal. The
 * client list and descriptors belong to the serving thread while it runs, so die() wakes and joins
 * it before closing them.
 */
#include "testkit/ssip_peer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zelvane::testing {
namespace {

std::string lower(std::string text) {
  // tolower is undefined for negative values, so each byte goes through unsigned char; a UTF-8
  // byte may be negative as a plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// speech-dispatcher's status lines for the commands libspeechd sends.
std::string status_for(const std::string& command) {
  // Matched by prefix, since most commands carry a value: "set self rate -94" gets the 203 line.
  // The first match wins, and what matches nothing gets the 500 line below.
  static const std::vector<std::pair<std::string_view, std::string_view>> kReplies = {
      {"set self client_name", "208 OK CLIENT NAME SET"},
      {"set self priority", "202 OK PRIORITY SET"},
      {"set self rate", "203 OK RATE SET"},
      {"set self language", "201 OK LANGUAGE SET"},
      {"set self output_module", "216 OK OUTPUT MODULE SET"},
      {"speak", "230 OK RECEIVING DATA"},
      {"cancel", "213 OK CANCELED"},
      {"stop", "210 OK STOPPED"},
      {"quit", "231 HAPPY HACKING"},
  };
  for (const auto& [prefix, reply] : kReplies) {
    if (starts_with(command, prefix)) return std::string(reply) + "\r\n";
  }
  return "500 ERR INVALID COMMAND\r\n";
}

// One connection. Only the serving thread touches it while that thread runs, so it needs no lock.
struct Client {
  int fd = -1;
  std::string pending;                  // bytes not yet ending in CRLF
  std::optional<std::vector<std::string>> text;  // the lines of a SPEAK under way
  std::string module;                   // the output module its texts go to
};

// The multi-line answers: a value per line, then the status.
std::string listing(std::string_view code, const std::vector<std::string>& values, std::string_view status) {
  // For code 250 and the values espeak-ng and dummy this gives "250-espeak-ng", "250-dummy" and
  // then "250 OK MODULE LIST SENT". The hyphen says that more lines follow, the space marks the
  // last one.
  std::string reply;
  for (const auto& value : values) reply += std::string(code) + "-" + value + "\r\n";
  return reply + std::string(code) + " " + std::string(status) + "\r\n";
}

}  // namespace

// The path, behaviour and modules are set before the thread starts and not changed afterwards.
// What stands below the mutex is shared with the test threads and is read and written under it.
struct SsipPeer::State {
  std::filesystem::path path;
  PeerBehaviour behaviour;
  PeerModules modules;
  int listener = -1;
  // A pipe: a byte written to wake[1] makes the endless poll in serve() return, which then ends
  // the thread.
  int wake[2] = {-1, -1};
  std::vector<Client> clients;
  std::thread thread;
  int message_id = 0;
  bool warmed_up = false;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<SsipCommand> commands;
  int connections = 0;
  int disconnections = 0;

  void record(SsipCommand command) {
    {
      // The lock is released before the notification, so that a woken waiter can take it at once.
      std::lock_guard lock(mutex);
      commands.push_back(std::move(command));
    }
    changed.notify_all();
  }

  void reply(const Client& client, const std::string& command, const std::string& text) {
    // Only the answer depends on the behaviour. Commands are recorded elsewhere, so a silent peer
    // still shows what it was sent.
    const bool answers = behaviour == PeerBehaviour::answer || behaviour == PeerBehaviour::slow_start ||
                         (behaviour == PeerBehaviour::greeting_only && starts_with(command, "set self client_name"));
    if (!answers) return;
    if (behaviour == PeerBehaviour::slow_start && !warmed_up) {
      // This holds up the serving thread itself, so other clients wait too, and a die() called
      // meanwhile returns only after the delay.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      warmed_up = true;
    }
    ::send(client.fd, text.data(), text.size(), MSG_NOSIGNAL);
  }

  void handle_text_line(Client& client, const std::string& line) {
    if (line != ".") {
      // The client doubles a dot that starts a line, so "." alone ends the text.
      client.text->push_back(starts_with(line, "..") ? line.substr(1) : line);
      return;
    }
    std::string text;
    for (std::size_t i = 0; i < client.text->size(); ++i) text += (i ? "\n" : "") + (*client.text)[i];
    client.text.reset();
    // Recorded before the reply goes out, so a client that has its 225 answer can count on the
    // text being in commands().
    record({"speak", text, client.module});
    const std::string id = std::to_string(++message_id);
    reply(client, "speak", "225-" + id + "\r\n225 OK MESSAGE QUEUED\r\n");
  }

  void handle_line(Client& client, const std::string& line) {
    // While a text is open every line belongs to it, so a spoken line reading "cancel self" is not
    // taken for a command.
    if (client.text) return handle_text_line(client, line);
    const std::string command = lower(line);
    // A SPEAK only opens the text here and gets its 230 answer; handle_text_line records it when
    // the lone dot arrives.
    if (command == "speak") {
      client.text.emplace();
    } else {
      record({command, ""});
    }
    reply(client, command, answer_to(client, command));
  }

  // Keeps the client's output module as the service does and answers the
  // commands about modules with their values.
  std::string answer_to(Client& client, const std::string& command) {
    // The command arrives in lower case, so the keys of by_language must be lower case to match.
    // With "de" mapped to "dummy", "set self language de" moves the client to dummy, and its later
    // texts carry that module until another command changes it. A language without an entry leaves
    // the module alone, and a module name is taken without checking it against the listed ones.
    static constexpr std::string_view kLanguage = "set self language ";
    static constexpr std::string_view kModule = "set self output_module ";
    if (command == "list output_modules") return listing("250", modules.listed, "OK MODULE LIST SENT");
    if (command == "get output_module") return listing("251", {client.module}, "OK GET RETURNED");
    if (starts_with(command, kModule)) client.module = command.substr(kModule.size());
    if (starts_with(command, kLanguage)) {
      const auto configured = modules.by_language.find(command.substr(kLanguage.size()));
      if (configured != modules.by_language.end()) client.module = configured->second;
    }
    return status_for(command);
  }

  // False when the client has gone.
  bool read_from(Client& client) {
    char buffer[4096];
    const ssize_t got = ::read(client.fd, buffer, sizeof buffer);
    // Zero means that the client closed its end, a negative value an error; serve() drops the
    // client for both.
    if (got <= 0) return false;
    client.pending.append(buffer, static_cast<std::size_t>(got));
    // One read may bring several lines or part of one. From "QUIT\r\nSPE" the first line is
    // handled, and "SPE" stays pending until the rest arrives.
    for (std::size_t end; (end = client.pending.find("\r\n")) != std::string::npos;) {
      const std::string line = client.pending.substr(0, end);
      client.pending.erase(0, end + 2);
      handle_line(client, line);
    }
    return true;
  }

  void accept_client() {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Each connection starts with the default module, whatever earlier clients had chosen.
    clients.push_back(Client{fd, {}, std::nullopt, modules.default_module});
    {
      std::lock_guard lock(mutex);
      ++connections;
    }
    changed.notify_all();
  }

  // The member pointer lets both counters share one wait. The result is the condition's state at
  // the end, so a count reached just at the limit still gives true.
  bool wait_for(const int State::*counter, int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return this->*counter >= count; });
  }

  void count_disconnection() {
    {
      std::lock_guard lock(mutex);
      ++disconnections;
    }
    changed.notify_all();
  }

  void serve() {
    for (;;) {
      // Rebuilt each round, as clients come and go: entry 0 is the wake pipe, entry 1 the
      // listener, and client i sits at i + 2.
      std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
      for (const auto& client : clients) fds.push_back({client.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents != 0) return;
      // Goes backwards because erase moves later clients down; the lower ones not yet visited keep
      // matching their poll entries.
      for (std::size_t i = clients.size(); i-- > 0;) {
        if (fds[i + 2].revents == 0 || read_from(clients[i])) continue;
        ::close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
        count_disconnection();
      }
      // Accepted last, since a new client has no entry in this round's poll list and would upset
      // the indices above.
      if (fds[1].revents != 0) accept_client();
    }
  }

  // Runs only when no serving thread is using the descriptors: after die() has joined it, or when
  // the constructor fails before starting it. Descriptors still at -1 are skipped, so a
  // half-finished set-up can be undone.
  void close_all() {
    for (const auto& client : clients) ::close(client.fd);
    clients.clear();
    for (int* fd : {&listener, &wake[0], &wake[1]}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

SsipPeer::SsipPeer(std::filesystem::path socket_path, PeerBehaviour behaviour, PeerModules modules)
    : state_(std::make_shared<State>()) {
  State& s = *state_;
  s.path = std::move(socket_path);
  s.behaviour = behaviour;
  s.modules = std::move(modules);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as the field is refused too, because strcpy needs room for the closing zero.
  if (s.path.string().size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::strcpy(address.sun_path, s.path.c_str());
  std::error_code ec;
  // bind fails when the path exists, so a socket file left by an earlier peer has to go first.
  std::filesystem::remove(s.path, ec);
  s.listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 8) != 0 || ::pipe2(s.wake, O_CLOEXEC) != 0) {
    s.close_all();
    throw std::runtime_error(std::string("SSIP peer cannot listen: ") + std::strerror(errno));
  }
  // Started last, once the descriptors it polls exist. It borrows the state by reference, which
  // holds because die() joins it before the peer lets go of the state.
  s.thread = std::thread([&s] { s.serve(); });
}

SsipPeer::~SsipPeer() { die(); }

void SsipPeer::die() {
  State& s = *state_;
  // A second call finds no thread to join and returns, so the destructor may follow an explicit
  // die().
  if (!s.thread.joinable()) return;
  const char wake = 1;
  [[maybe_unused]] const ssize_t sent = ::write(s.wake[1], &wake, 1);
  // The thread must have ended before the descriptors it polls are closed.
  s.thread.join();
  s.close_all();
}

const std::filesystem::path& SsipPeer::path() const { return state_->path; }

std::vector<SsipCommand> SsipPeer::commands() const {
  std::lock_guard lock(state_->mutex);
  return state_->commands;
}

std::vector<std::string> SsipPeer::texts() const {
  std::vector<std::string> texts;
  for (const auto& command : commands()) {
    if (command.line == "speak") texts.push_back(command.text);
  }
  return texts;
}

std::vector<HeardText> SsipPeer::heard() const {
  static constexpr std::string_view kRate = "set self rate ";
  static constexpr std::string_view kLanguage = "set self language ";
  static constexpr std::string_view kPriority = "set self priority ";
  std::vector<HeardText> result;
  // Carried from text to text: rate and language last until changed, while the cancelled mark is
  // cleared after each text. The priority counts only when its command came directly before the
  // SPEAK. So "set self priority message", "cancel self", "speak" gives a cancelled text with an
  // empty priority.
  HeardText now;
  std::string previous;
  for (const auto& command : commands()) {
    const std::string& line = command.line;
    if (line == "cancel self") now.cancelled = true;
    if (starts_with(line, kRate)) now.rate = line.substr(kRate.size());
    if (starts_with(line, kLanguage)) now.language = line.substr(kLanguage.size());
    if (line == "speak") {
      now.text = command.text;
      now.module = command.module;
      now.priority = starts_with(previous, kPriority) ? previous.substr(kPriority.size()) : "";
      result.push_back(now);
      now.cancelled = false;
    }
    previous = line;
  }
  return result;
}

int SsipPeer::count(const std::string& line) const {
  const auto all = commands();
  // Recorded lines are in lower case, so the line asked for must be as well.
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const SsipCommand& c) { return c.line == line; }));
}

std::vector<std::string> SsipPeer::transcript() const {
  std::vector<std::string> lines;
  for (const auto& command : commands()) {
    lines.push_back(command.line == "speak" ? "speak:" + command.text : command.line);
  }
  return lines;
}

int SsipPeer::connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

bool SsipPeer::wait_until(const std::function<bool(const std::vector<SsipCommand>&)>& test,
                          std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // The test runs with the mutex held, so it must use the list it is given; calling commands() or
  // another locking method of this peer from it would deadlock.
  return state_->changed.wait_for(lock, limit, [&] { return test(state_->commands); });
}

bool SsipPeer::wait_for_texts(std::size_t count, std::chrono::milliseconds limit) const {
  return wait_until(
      [count](const std::vector<SsipCommand>& commands) {
        return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [](const SsipCommand& c) {
                 return c.line == "speak";
               })) >= count;
      },
      limit);
}

int SsipPeer::disconnections() const {
  std::lock_guard lock(state_->mutex);
  return state_->disconnections;
}

bool SsipPeer::wait_for_connections(int count, std::chrono::milliseconds limit) const {
  return state_->wait_for(&State::connections, count, limit);
}

bool SsipPeer::wait_for_disconnections(int count, std::chrono::milliseconds limit) const {
  return state_->wait_for(&State::disconnections, count, limit);
}

SpeechdEnvironment::SpeechdEnvironment(const std::string& address)
    : env_({{"SPEECHD_ADDRESS", address}, {"SPEECHD_CMD", "/bin/false"}}) {}

bool returns_within(std::chrono::milliseconds limit, std::function<void()> action) {
  // Shared by both threads, because a hanging action may finish long after this call has returned.
  // Whatever the action itself refers to must live as long.
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  std::thread runner([done, action = std::move(action)] {
    action();
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  });
  std::unique_lock lock(done->mutex);
  const bool in_time = done->changed.wait_for(lock, limit, [&] { return done->done; });
  lock.unlock();
  if (in_time) {
    // The action has finished by now, so this join is short; a thread must be joined or detached
    // before its object is destroyed.
    runner.join();
  } else {
    runner.detach();
  }
  return in_time;
}

}  // namespace zelvane::testing
