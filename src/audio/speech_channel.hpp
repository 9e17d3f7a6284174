#pragma once
// The hand-over between the game thread and the one speech worker thread.
// The game thread only ever takes the lock for a moment: it never waits on
// the worker, so a speech service that hangs cannot stall a frame.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zelvane {

// Voice settings: wanted by the game, or last given to the service on the
// current connection (nothing while unknown).
struct VoiceSettings {
  std::optional<int> rate;  // on the backend's own scale (SpeechBackendKind::rate)
  std::string language;     // empty: none
  // The game's window has the keyboard focus: its texts go before other
  // programs' speech. Behind, they wait for it.
  bool in_front = true;
};

struct SpeechJob {
  std::string text;
  bool interrupt = true;
  // Part of a key's answer (see SpeechFacility::speak); a backend whose
  // voice is the game's alone may ignore it.
  bool answers_key = false;
};

// One step of the worker: the voice settings to give the service first, and
// the text to speak with them, if any. A text carries the settings wanted
// when it was said, so a later change of rate or language never reaches the
// texts queued before it.
struct SpeechWork {
  VoiceSettings voice;
  std::optional<SpeechJob> job;
  // Stop this program's own speech first, even without a text to follow.
  bool cut = false;
};

class SpeechChannel {
 public:
  enum class Link { connecting, connected, failed };

  // Texts waiting beyond this are dropped oldest first: when the service
  // falls behind, the newest text is the one the player needs.
  static constexpr std::size_t kQueueLimit = 16;

  // Game thread.
  void push(SpeechJob job);
  void want_rate(int rate);
  void want_language(const std::string& code);
  // Going behind drops the texts still waiting and has the worker stop the
  // speech under way before anything else; the texts after it carry the
  // change.
  void want_in_front(bool in_front);
  // No texts are taken after this; those already queued are still served.
  void stop();
  // Waits up to limit for the first connection; true when it is up.
  bool wait_connected(std::chrono::milliseconds limit);
  // True once connecting has failed for good.
  bool failed() const;
  // Whether the speech takes the game's rate, as the worker last reported.
  bool follows_rate() const { return follows_rate_; }
  // Waits up to limit for the worker to finish; true when it has.
  bool wait_finished(std::chrono::milliseconds limit);

  // Worker thread.
  void report(Link link);
  void report_follows_rate(bool follows) { follows_rate_ = follows; }
  // Blocks until there is work: a text or a cut, or (with neither waiting)
  // wanted rate or language that differ from `given`. Nothing once stopped
  // and drained.
  std::optional<SpeechWork> take(const VoiceSettings& given);
  bool stopping() const;
  void finish();

 private:
  bool has_work(const VoiceSettings& given) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<SpeechWork> queue_;
  VoiceSettings wanted_;
  Link link_ = Link::connecting;
  bool stopping_ = false;
  std::atomic<bool> follows_rate_{true};
  bool finished_ = false;
};

// A platform's speech as the worker drives it. Created, called and destroyed
// on the worker thread only; a call may block as long as the service takes.
class SpeechBackend {
 public:
  virtual ~SpeechBackend() = default;
  // The voice settings as the service last got them, so that the worker
  // wakes for a change of rate or language even with no text to carry it.
  virtual const VoiceSettings& delivered() const = 0;
  // Hands one step over: the cut, the settings, then the text. False when
  // the speech is gone for good; the game then goes on silent. A backend
  // that reconnects asks the channel first whether the game is stopping.
  virtual bool deliver(const SpeechWork& work, const SpeechChannel& channel) = 0;
  // False while the speech comes at a rate of the player's choosing (a
  // screen reader's) rather than the one the game gives.
  virtual bool follows_rate() const { return true; }
};

// Reaches the platform's speech, on the worker; nothing when there is none.
using ConnectBackend = std::unique_ptr<SpeechBackend> (*)();

// The one worker thread of a speech output and the channel it serves. The
// worker shares nothing with the game but the channel, so it may outlive the
// output that started it: release never blocks longer than its grace, and a
// worker stuck in a call to a hung service is detached with its share of the
// channel.
class SpeechWorker {
 public:
  // At shutdown the worker gets this long to hand over the texts still
  // queued.
  static constexpr std::chrono::milliseconds kCloseGrace{200};

  // Starts the worker: it connects, reports the link, then serves the
  // channel until it is stopped and drained or the backend is gone.
  explicit SpeechWorker(ConnectBackend connect);
  ~SpeechWorker() { release(std::chrono::milliseconds{0}); }
  SpeechWorker(const SpeechWorker&) = delete;
  SpeechWorker& operator=(const SpeechWorker&) = delete;

  SpeechChannel& channel() { return *channel_; }
  const SpeechChannel& channel() const { return *channel_; }
  void release(std::chrono::milliseconds grace);

 private:
  std::shared_ptr<SpeechChannel> channel_;
  std::thread thread_;
};

}  // namespace zelvane
