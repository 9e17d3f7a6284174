#include "asset_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/sha256.hpp"

namespace zelvane::testing {

namespace {

std::vector<char*> c_argv(std::vector<std::string>& argv) {
  std::vector<char*> result;
  for (auto& arg : argv) result.push_back(arg.data());
  result.push_back(nullptr);
  return result;
}

// Forks a child that runs argv with the given descriptors as its standard
// input and output (-1 keeps the test's own).
pid_t spawn(std::vector<std::string> argv, int in_fd, int out_fd) {
  auto args = c_argv(argv);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (in_fd >= 0) dup2(in_fd, STDIN_FILENO);
    if (out_fd >= 0) dup2(out_fd, STDOUT_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  pid_t ended = 0;
  do {
    ended = waitpid(pid, &status, 0);
  } while (ended < 0 && errno == EINTR);
  if (ended < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

FilePtr open_end(int fd, const char* mode) {
  FilePtr file{fdopen(fd, mode)};
  if (!file) {
    close(fd);
    throw std::runtime_error("fdopen failed");
  }
  return file;
}

// Debian's own interpreter when present: it starts several times faster than
// a version manager's shim found first on PATH.
std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

}  // namespace

TestDeadline::TestDeadline(std::chrono::seconds limit) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test == nullptr ? "a download test" : std::string(test->test_suite_name()) + "." + test->name();
  watcher_ = std::thread([this, limit, name] {
    std::unique_lock lock(mutex_);
    if (finished_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "%s is still running after its limit of %lld s: ended as a failure\n", name.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  });
}

TestDeadline::~TestDeadline() {
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_one();
  watcher_.join();
}

int run_program(const std::vector<std::string>& argv) { return wait_for(spawn(argv, -1, -1)); }

void make_zip(const std::filesystem::path& out, const std::vector<std::pair<std::string, std::string>>& entries,
              const std::string& corrupt_crc) {
  std::vector<std::string> argv = {python(), source_path("tests/audio/make_zip.py").string(), out.string()};
  if (!corrupt_crc.empty()) argv.insert(argv.end(), {"--corrupt-crc", corrupt_crc});
  for (const auto& [name, content] : entries) argv.insert(argv.end(), {name, content});
  std::filesystem::create_directories(out.parent_path());
  if (run_program(argv) != 0) throw std::runtime_error("make_zip.py failed for " + out.string());
}

AssetServer::AssetServer() {
  // libcurl honours proxy variables by itself; the tests talk to 127.0.0.1
  // directly whatever the developer's shell holds.
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  std::array<int, 2> in{};
  std::array<int, 2> out{};
  if (pipe2(in.data(), O_CLOEXEC) != 0 || pipe2(out.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = spawn({python(), source_path("tests/audio/asset_server.py").string(), dir_.path().string()}, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  to_child_ = open_end(in[1], "w");
  from_child_ = open_end(out[0], "r");
  std::array<char, 32> line{};
  if (fgets(line.data(), line.size(), from_child_.get()) == nullptr) throw std::runtime_error("asset server did not start");
  port_ = std::string(line.data());
  port_.erase(port_.find_last_not_of("\r\n") + 1);
}

AssetServer::~AssetServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    wait_for(pid_);
  }
}

DownloadConfig AssetServer::config(const std::string& mode, long timeout_seconds) const {
  DownloadConfig config;
  config.base_url = "https://127.0.0.1:" + port_ + (mode.empty() ? "" : "/" + mode);
  config.ca_file = (dir_.path() / "cert.pem").string();
  config.timeout_seconds = timeout_seconds;
  // Each file is pinned as this server holds it, read when the game checks
  // it: the tests of other faults see their files accepted. A test of the
  // checksum itself pins otherwise.
  config.pin = [files = dir_.path() / "www" / "sites" / "default" / "files"](const std::string& name) {
    return file_sha256(files / name).value_or("");
  };
  return config;
}

std::filesystem::path AssetServer::served(const std::string& url_path) const {
  const auto path = dir_.path() / "www" / url_path.substr(1);
  std::filesystem::create_directories(path.parent_path());
  return path;
}

void AssetServer::serve(const std::string& url_path, const std::string& content) const {
  write_bytes(served(url_path), content);
}

std::vector<ServedRequest> AssetServer::requests() const {
  std::vector<ServedRequest> result;
  std::ifstream log(dir_.path() / "requests.log");
  for (std::string line; std::getline(log, line);) {
    const auto tab = line.find('\t');
    result.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return result;
}

SilentListener::SilentListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (fd_ < 0 || bind(fd_, generic, size) != 0 || listen(fd_, 16) != 0 || getsockname(fd_, generic, &size) != 0) {
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() { close(fd_); }

DownloadConfig SilentListener::config(long timeout_seconds) const {
  DownloadConfig config;
  config.base_url = "https://127.0.0.1:" + std::to_string(port_);
  config.timeout_seconds = timeout_seconds;
  return config;
}

}  // namespace zelvane::testing
