// The shared speech service stand-in (testkit/ssip_peer.hpp) as a program of
// its own, for the end-to-end tests, which run the real game in another
// process and drive it from Python.
//
//   e2e_ssip_peer SOCKET [answer|never_answer|greeting_only]
//
// Standard output, one line each, flushed as it happens:
//   "ready"                  the socket is listening
//   "connections N"          the number of connections so far changed to N
//   "command <line>"         a command, in lower case as the peer keeps it
//   "speak <text>"           a spoken text, line breaks written as "\n"
// Standard input: the line "die" closes every connection and the socket at
// once, as a service that crashed; the end of input ends the program.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "testkit/ssip_peer.hpp"

namespace {

using zelvane::testing::PeerBehaviour;
using zelvane::testing::SsipPeer;

constexpr int kPollMilliseconds = 5;

std::string escape_breaks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// Writes what the peer received since the last call.
void report(const SsipPeer& peer, int& connections, std::size_t& reported) {
  if (peer.connections() != connections) {
    connections = peer.connections();
    std::cout << "connections " << connections << '\n';
  }
  const auto commands = peer.commands();
  for (; reported < commands.size(); ++reported) {
    const auto& command = commands[reported];
    if (command.line == "speak") {
      std::cout << "speak " << escape_breaks(command.text) << '\n';
    } else {
      std::cout << "command " << command.line << '\n';
    }
  }
  std::cout.flush();
}

// Reads one line from standard input if one is waiting; false at its end.
bool read_control(SsipPeer& peer) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (::poll(&input, 1, kPollMilliseconds) <= 0) return true;
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  if (line == "die") peer.die();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: e2e_ssip_peer SOCKET [answer|never_answer|greeting_only]\n";
    return 2;
  }
  const std::map<std::string, PeerBehaviour> behaviours = {{"answer", PeerBehaviour::answer},
                                                           {"never_answer", PeerBehaviour::never_answer},
                                                           {"greeting_only", PeerBehaviour::greeting_only}};
  const auto chosen = behaviours.find(argc > 2 ? argv[2] : "answer");
  if (chosen == behaviours.end()) {
    std::cerr << "unknown behaviour " << argv[2] << '\n';
    return 2;
  }
  SsipPeer peer(argv[1], chosen->second);
  std::cout << "ready" << std::endl;
  int connections = 0;
  std::size_t reported = 0;
  while (read_control(peer)) report(peer, connections, reported);
  report(peer, connections, reported);
  return 0;
}
