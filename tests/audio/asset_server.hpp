#pragma once
// A local stand-in for the asset host (asset_server.py) and ZIP archives
// built at test time (make_zip.py), for the download tests. Nothing here
// reaches beyond 127.0.0.1.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "audio/download.hpp"
#include "testkit/test_game.hpp"

namespace zelvane::testing {

// Guards one download test: when the test is still running after the limit
// (a transfer that waits for good because a time-out broke), it names the
// test on standard error and ends the test program with a failure, instead
// of leaving it to the test runner's much longer time-out.
class TestDeadline {
 public:
  explicit TestDeadline(std::chrono::seconds limit);
  ~TestDeadline();
  TestDeadline(const TestDeadline&) = delete;
  TestDeadline& operator=(const TestDeadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread watcher_;
};

// The longest a download test may take: the slowest (a track dripping in at
// a byte per 1.2 s, or a whole 3 s wait bound) needs well under ten seconds.
inline constexpr std::chrono::seconds DOWNLOAD_TEST_LIMIT{30};

// Runs a program found on PATH with its arguments, without a shell, and
// returns its exit status.
int run_program(const std::vector<std::string>& argv);

// Writes a ZIP archive holding (name, content) entries in this order; with
// corrupt_crc, that entry's stored CRC-32 no longer matches its data.
void make_zip(const std::filesystem::path& out, const std::vector<std::pair<std::string, std::string>>& entries,
              const std::string& corrupt_crc = "");

struct ServedRequest {
  std::string path;
  std::string user_agent;
};

// An HTTPS server on 127.0.0.1 with a certificate made for this run. Its
// behaviours (404, redirects, stalls, cut connections, a gate that proves
// requests were open together) are chosen by a leading path segment, the
// "mode"; see asset_server.py.
class AssetServer {
 public:
  AssetServer();
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  // Downloads from this server in the given mode, trusting its certificate.
  DownloadConfig config(const std::string& mode = "", long timeout_seconds = 5) const;
  // Where the file served at url_path ("/sites/...") lives; its folder exists.
  std::filesystem::path served(const std::string& url_path) const;
  void serve(const std::string& url_path, const std::string& content) const;
  // Every request so far, in the order they arrived.
  std::vector<ServedRequest> requests() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  FilePtr to_child_;    // the server ends when this closes
  FilePtr from_child_;  // carries the port
  std::string port_;
};

// A TCP listener on 127.0.0.1 that never accepts: connections complete in
// the kernel's backlog and the TLS handshake is never answered, as with a
// host whose answers are dropped.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  DownloadConfig config(long timeout_seconds) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace zelvane::testing
