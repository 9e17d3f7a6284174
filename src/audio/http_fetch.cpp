#include "audio/http_fetch.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "audio/download_handles.hpp"
#include "audio/partial_file.hpp"
#include "support/files.hpp"

namespace zelvane {

namespace {

// libcurl must be set up once per process before the first handle exists;
// it is never torn down, since a later start-up step may fetch again.
Failure curl_ready() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result == CURLE_OK) return std::nullopt;
  return std::string(curl_easy_strerror(result));
}

// One GET whose body streams into a file. It stays at one address while
// libcurl holds pointers to its error buffer and to itself.
class Transfer {
 public:
  Transfer(const FetchJob& job, const DownloadConfig& config);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // False when the transfer could not even be set up; it is then not run.
  bool ready() const { return !failure_; }
  CURL* handle() const { return easy_.get(); }
  void ended(CURLcode result) { result_ = result; }
  void fail(std::string text) { failure_ = std::move(text); }
  // Closes the file; returns the transfer's failure, if any.
  Failure finish();

 private:
  using Clock = std::chrono::steady_clock;
  // What has arrived so far: header bytes of every response, body bytes of
  // the current one.
  using Arrived = std::pair<long, curl_off_t>;

  static size_t write_body(char* data, size_t size, size_t count, void* self);
  static int on_progress(void* self, curl_off_t, curl_off_t body_bytes, curl_off_t, curl_off_t);
  bool waited_too_long(curl_off_t body_bytes);
  void set_options(const FetchJob& job, const DownloadConfig& config);
  Failure status_failure() const;

  CurlPtr easy_;
  std::filesystem::path named_as_;
  FilePtr out_;
  int write_error_ = 0;  // errno of the first failed write
  std::chrono::seconds wait_limit_;
  std::optional<Arrived> arrived_;  // nothing until connected
  Clock::time_point last_arrival_;
  std::array<char, CURL_ERROR_SIZE> error_{};
  Failure failure_;
  CURLcode result_ = CURLE_OK;
};

Transfer::Transfer(const FetchJob& job, const DownloadConfig& config)
    : easy_(curl_easy_init()), named_as_(job.named_as), wait_limit_(config.timeout_seconds) {
  if (!easy_) {
    fail("cannot start a transfer");
    return;
  }
  out_ = open_file(job.destination, "wb");
  if (!out_) {
    fail(file_failure("create", named_as_, errno));
    return;
  }
  set_options(job, config);
}

// Sets every option the game relies on. libcurl's own defaults would follow
// no redirect, count a 404 as success and write the body to standard output,
// so none of them is left to chance. An option the library refuses fails the
// transfer rather than letting it run with a weaker setting.
void Transfer::set_options(const FetchJob& job, const DownloadConfig& config) {
  CURL* easy = easy_.get();
  // The error buffer goes first so that a refused option below is described.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_.data());
  const CURLcode results[] = {
      curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str()),
      curl_easy_setopt(easy, CURLOPT_USERAGENT, USER_AGENT),
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L),
      // An ordinary HTTP client gives up after 30 redirects; libcurl's own
      // default has no limit, so a looping host would hold start-up for ever.
      curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 30L),
      // HTTPS only, also after a redirect: a hop to plain HTTP is refused.
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https"),
      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L),
      config.ca_file.empty() ? CURLE_OK : curl_easy_setopt(easy, CURLOPT_CAINFO, config.ca_file.c_str()),
      // Each single wait is bounded, not the whole transfer: the connection
      // (look-up, connect, TLS handshake) here, then every wait for more of
      // the response in on_progress.
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, config.timeout_seconds),
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L),
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress),
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA, static_cast<void*>(this)),
      // No signals: the game shares its process with the mixer's thread.
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::write_body),
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(this)),
      curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(this)),
  };
  for (CURLcode result : results) {
    if (result != CURLE_OK) {
      fail(curl_easy_strerror(result));
      return;
    }
  }
}

// Returning less than was given makes libcurl end the transfer with an error.
size_t Transfer::write_body(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  const size_t bytes = size * count;
  if (std::fwrite(data, 1, bytes, transfer->out_.get()) == bytes) return bytes;
  transfer->write_error_ = errno;
  return 0;
}

// libcurl calls this whenever data moves and about once a second while
// nothing does (the group polls at least that often); non-zero aborts.
int Transfer::on_progress(void* self, curl_off_t, curl_off_t body_bytes, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(self)->waited_too_long(body_bytes) ? 1 : 0;
}

// True once nothing has arrived for the whole time-out since the connection
// was made or the last byte came; a redirect's response counts as arrival.
// Before the TLS handshake ends, the connection time-out alone applies.
bool Transfer::waited_too_long(curl_off_t body_bytes) {
  curl_off_t handshake_done = 0;  // microseconds after the start, 0: not yet
  long header_bytes = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_APPCONNECT_TIME_T, &handshake_done);
  curl_easy_getinfo(easy_.get(), CURLINFO_HEADER_SIZE, &header_bytes);
  if (handshake_done == 0) return false;
  const Arrived arrived{header_bytes, body_bytes};
  const auto now = Clock::now();
  if (arrived_ != arrived) {
    arrived_ = arrived;
    last_arrival_ = now;
    return false;
  }
  if (now - last_arrival_ < wait_limit_) return false;
  fail("Operation timed out: nothing received for " + std::to_string(wait_limit_.count()) + " seconds");
  return true;
}

Failure Transfer::status_failure() const {
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status <= 299) return std::nullopt;
  return "HTTP status " + std::to_string(status);
}

// A failed write goes first: libcurl then only knows that the writer
// refused the data.
Failure Transfer::finish() {
  const int close_error = out_ ? close_written(std::move(out_)) : 0;
  if (failure_) return failure_;
  if (write_error_ != 0) return file_failure("write", named_as_, write_error_);
  if (result_ != CURLE_OK) return error_[0] != '\0' ? std::string(error_.data()) : curl_easy_strerror(result_);
  if (Failure status = status_failure()) return status;
  if (close_error != 0) return file_failure("write", named_as_, close_error);
  return std::nullopt;
}

// Drives transfers together on one multi handle. Each one is detached again
// when the group ends, before the transfers themselves are released, which is
// the order libcurl asks for.
class TransferGroup {
 public:
  TransferGroup() : multi_(curl_multi_init()) {}
  TransferGroup(const TransferGroup&) = delete;
  TransferGroup& operator=(const TransferGroup&) = delete;
  ~TransferGroup() {
    for (Transfer* transfer : attached_) curl_multi_remove_handle(multi_.get(), transfer->handle());
  }

  void add(Transfer& transfer);
  // Returns once every added transfer has ended.
  void run();

 private:
  void collect_ended();
  void fail_unended(const std::string& text);

  CurlMultiPtr multi_;
  std::vector<Transfer*> attached_;
  std::vector<Transfer*> unended_;
};

void TransferGroup::add(Transfer& transfer) {
  if (!multi_) {
    transfer.fail("cannot start a transfer");
    return;
  }
  const CURLMcode result = curl_multi_add_handle(multi_.get(), transfer.handle());
  if (result != CURLM_OK) {
    transfer.fail(curl_multi_strerror(result));
    return;
  }
  attached_.push_back(&transfer);
  unended_.push_back(&transfer);
}

void TransferGroup::run() {
  int running = static_cast<int>(unended_.size());
  while (running > 0) {
    CURLMcode result = curl_multi_perform(multi_.get(), &running);
    // Wakes when a socket is ready, at the latest after one second, so that
    // libcurl checks its time-outs.
    if (result == CURLM_OK && running > 0) result = curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
    if (result != CURLM_OK) {
      fail_unended(curl_multi_strerror(result));
      return;
    }
    collect_ended();
  }
  collect_ended();
}

void TransferGroup::collect_ended() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    void* owner = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    auto* transfer = static_cast<Transfer*>(owner);
    transfer->ended(message->data.result);
    std::erase(unended_, transfer);
  }
}

void TransferGroup::fail_unended(const std::string& text) {
  for (Transfer* transfer : unended_) transfer->fail(text);
  unended_.clear();
}

}  // namespace

std::vector<Failure> fetch_files(const std::vector<FetchJob>& jobs, const DownloadConfig& config) {
  if (jobs.empty()) return {};
  if (Failure failure = curl_ready()) return std::vector<Failure>(jobs.size(), failure);
  // The transfers outlive the group, which detaches them when it ends.
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (const auto& job : jobs) transfers.push_back(std::make_unique<Transfer>(job, config));
  std::vector<Failure> failures;
  {
    TransferGroup group;
    for (auto& transfer : transfers) {
      if (transfer->ready()) group.add(*transfer);
    }
    group.run();
  }
  for (auto& transfer : transfers) failures.push_back(transfer->finish());
  return failures;
}

}  // namespace zelvane
