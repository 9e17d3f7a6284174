/*
 * Passes texts and voice settings from the game thread to a worker through a queue under one
 * mutex. Both sides sleep on the same condition variable, so changes a waiter may depend on are
 * announced with notify_all. The worker connects, reports the link, then alternates take and
 * deliver until the channel is stopped and drained or the backend fails.
 */
#include "audio/speech_channel.hpp"

#include <utility>

namespace zelvane {

void SpeechChannel::push(SpeechJob job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || link_ == Link::failed) return;
    // With 16 texts waiting, the 17th pushes out the front one. No setting is lost with it, since
    // each entry carries a full copy of the wanted settings.
    if (queue_.size() >= kQueueLimit) queue_.pop_front();
    queue_.push_back({wanted_, std::move(job)});
  }
  changed_.notify_all();
}

void SpeechChannel::want_rate(int rate) {
  {
    std::lock_guard lock(mutex_);
    wanted_.rate = rate;
  }
  changed_.notify_all();
}

void SpeechChannel::want_language(const std::string& code) {
  {
    std::lock_guard lock(mutex_);
    wanted_.language = code;
  }
  changed_.notify_all();
}

void SpeechChannel::want_in_front(bool in_front) {
  {
    std::lock_guard lock(mutex_);
    if (wanted_.in_front == in_front) return;
    wanted_.in_front = in_front;
    if (!in_front && !stopping_ && link_ != Link::failed) {
      queue_.clear();
      // Queued after the clear, so this cut is the next thing the worker takes. Coming back to the
      // front queues nothing.
      queue_.push_back({wanted_, std::nullopt, true});
    }
  }
  changed_.notify_all();
}

void SpeechChannel::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

bool SpeechChannel::wait_connected(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // A failed link also ends the wait early; a timeout leaves the link connecting, which returns
  // false.
  changed_.wait_for(lock, limit, [this] { return link_ != Link::connecting; });
  return link_ == Link::connected;
}

bool SpeechChannel::failed() const {
  std::lock_guard lock(mutex_);
  return link_ == Link::failed;
}

bool SpeechChannel::wait_finished(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return finished_; });
}

void SpeechChannel::report(Link link) {
  {
    std::lock_guard lock(mutex_);
    link_ = link;
    // Without a service the waiting texts will never be spoken.
    if (link == Link::failed) queue_.clear();
  }
  changed_.notify_all();
}

bool SpeechChannel::has_work(const VoiceSettings& given) const {
  // in_front is not compared: a return to the front wakes no work and travels with the next text.
  return !queue_.empty() || wanted_.rate != given.rate || wanted_.language != given.language;
}

std::optional<SpeechWork> SpeechChannel::take(const VoiceSettings& given) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopping_ || has_work(given); });
  if (!has_work(given)) return std::nullopt;
  // The backend's delivered settings must then match these, or the next take returns at once with
  // the same work.
  if (queue_.empty()) return SpeechWork{wanted_, std::nullopt};
  SpeechWork work = std::move(queue_.front());
  queue_.pop_front();
  return work;
}

bool SpeechChannel::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void SpeechChannel::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

namespace {

// The backend lives and dies on the worker: a platform whose objects belong
// to the thread that made them (COM on Windows) releases them there.
void serve_channel(SpeechChannel& channel, ConnectBackend connect) {
  std::unique_ptr<SpeechBackend> backend = connect();
  // Reported before the link, so that start-up, once connected, knows it.
  if (backend) channel.report_follows_rate(backend->follows_rate());
  channel.report(backend ? SpeechChannel::Link::connected : SpeechChannel::Link::failed);
  while (backend) {
    const auto work = channel.take(backend->delivered());
    if (!work) break;
    if (!backend->deliver(*work, channel)) {
      channel.report(SpeechChannel::Link::failed);
      break;
    }
    channel.report_follows_rate(backend->follows_rate());
  }
}

}  // namespace

SpeechWorker::SpeechWorker(ConnectBackend connect) : channel_(std::make_shared<SpeechChannel>()) {
  thread_ = std::thread([connect, channel = channel_] {
    serve_channel(*channel, connect);
    // The backend is already destroyed here, so a join after finish does not wait for its
    // destructor.
    channel->finish();
  });
}

void SpeechWorker::release(std::chrono::milliseconds grace) {
  if (!thread_.joinable()) return;
  channel_->stop();
  // A grace of zero checks once without waiting, so an unfinished worker is detached.
  if (channel_->wait_finished(grace)) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

}  // namespace zelvane
