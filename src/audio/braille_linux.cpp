// The player's braille display through brltty's BrlAPI. Every call to the
// library runs on one display thread of its own: connecting may block for as
// long as brltty takes, and the game thread only hands texts over.
#include <SDL.h>
#include <brlapi.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/braille.hpp"
#include "audio/braille_pager.hpp"
#include "audio/x_window.hpp"
#include "support/c_handle.hpp"
#include "support/console.hpp"
#include "support/utf8.hpp"

namespace zelvane {
namespace {

// At shutdown the display thread gets this long to give the display back.
constexpr std::chrono::milliseconds kCloseGrace{200};
// Texts waiting for a display thread that is stuck (in a connect to a hung
// brltty) beyond this are dropped oldest first.
constexpr std::size_t kInboxLimit = 64;

// The display's pan keys, as brltty's commands: a window forward or back.
constexpr brlapi_keyCode_t kPanForward[] = {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT,
                                            BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRTSKIP};
constexpr brlapi_keyCode_t kPanBack[] = {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT,
                                         BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLTSKIP};

std::u32string code_points(const std::string& text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(next_code_point(text, pos));
  return out;
}

// The library's handle is plain memory of the library's size, connected or
// not; a connected one is closed before it is freed.
void close_connection(brlapi_handle_t* handle) {
  brlapi__closeConnection(handle);
  std::free(handle);
}
using HandleMemory = CHandle<brlapi_handle_t, std::free>;
using Connection = CHandle<brlapi_handle_t, close_connection>;

// The library's default answer to an error the server reports about a
// request is to print it and abort the program; the game ignores it: a
// refused request leaves the display as it was.
void ignore_exception(brlapi_handle_t*, int, brlapi_packetType_t, const void*, size_t) {}

std::string last_error() {
  const brlapi_error_t error = *brlapi_error_location();
  return brlapi_strerror(&error);
}

// No brltty at all is the usual case for a player without a display: that
// is not worth a line on standard error.
bool brltty_absent() {
  const brlapi_error_t& error = *brlapi_error_location();
  if (error.brlerrno == BRLAPI_ERROR_CONNREFUSED || error.brlerrno == BRLAPI_ERROR_GAIERR) return true;
  return error.brlerrno == BRLAPI_ERROR_LIBCERR &&
         (error.libcerrno == ENOENT || error.libcerrno == ECONNREFUSED || error.libcerrno == EADDRNOTAVAIL ||
          error.libcerrno == ENETUNREACH);
}

// The one descriptor that wakes the display thread when the game hands
// something over.
class WakeEvent {
 public:
  WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeEvent() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  int fd() const { return fd_; }
  void signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
  }
  void clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
  }

 private:
  int fd_;
};

struct Command {
  enum class Kind { Text, Status, Focus, Stop };
  Kind kind;
  std::u32string text;
  bool flag = false;  // Text: interrupt; Focus: the window has the focus
};

// What the game thread and the display thread share; the game thread holds
// its lock only for a moment.
class Inbox {
 public:
  void push(Command command) {
    {
      std::lock_guard lock(mutex_);
      if (commands_.size() >= kInboxLimit) drop_oldest_text();
      commands_.push_back(std::move(command));
    }
    wake_.signal();
  }
  std::vector<Command> take() {
    wake_.clear();
    std::lock_guard lock(mutex_);
    std::vector<Command> taken(std::make_move_iterator(commands_.begin()), std::make_move_iterator(commands_.end()));
    commands_.clear();
    return taken;
  }
  int wake_fd() const { return wake_.fd(); }

  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
  }
  bool wait_finished(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return finished_; });
  }

 private:
  void drop_oldest_text() {
    for (auto it = commands_.begin(); it != commands_.end(); ++it) {
      if (it->kind == Command::Kind::Text || it->kind == Command::Kind::Status) {
        commands_.erase(it);
        return;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Command> commands_;
  WakeEvent wake_;
  bool finished_ = false;
};

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The display thread's whole state. It connects at the first text, and
// again at the next text after brltty went away; it holds the display (tty
// mode on the game's window) only while the window has the keyboard focus.
class DisplayThread {
 public:
  DisplayThread(std::shared_ptr<Inbox> inbox, int window, bool focused)
      : inbox_(std::move(inbox)), window_(window), focused_(focused) {}

  void run() {
    while (step()) {
    }
    if (tty_) brlapi__leaveTtyMode(connection_.get());
    connection_.reset();
    inbox_->finish();
  }

 private:
  // One wait and what follows it; false once the game stops.
  bool step() {
    pollfd fds[2] = {{inbox_->wake_fd(), POLLIN, 0}, {connection_ ? descriptor_ : -1, POLLIN, 0}};
    ::poll(fds, 2, wait_ms());
    bool fresh = false;
    for (Command& command : inbox_->take()) {
      if (command.kind == Command::Kind::Stop) return false;
      fresh = apply(command) || fresh;
    }
    if (!connection_ && fresh) connect();
    if (connection_ && fds[1].revents != 0) read_keys();
    pager_.tick(seconds_now());
    show();
    return true;
  }

  int wait_ms() const {
    const auto deadline = pager_.next_deadline();
    if (!deadline) return -1;
    const double left = (*deadline - seconds_now()) * 1000.0;
    return left <= 0 ? 0 : static_cast<int>(std::ceil(left));
  }

  // True for a text: the moment to reconnect to a brltty that came back.
  bool apply(Command& command) {
    switch (command.kind) {
      case Command::Kind::Text:
        pager_.say(std::move(command.text), command.flag, seconds_now());
        return true;
      case Command::Kind::Status:
        pager_.status(std::move(command.text), seconds_now());
        return true;
      case Command::Kind::Focus:
        focused_ = command.flag;
        return false;
      case Command::Kind::Stop:
        break;
    }
    return false;
  }

  void connect() {
    HandleMemory memory{static_cast<brlapi_handle_t*>(std::malloc(brlapi_getHandleSize()))};
    if (!memory) return;
    // Host and key come from brltty's own settings (BRLAPI_HOST, BRLAPI_AUTH).
    const brlapi_fileDescriptor fd = brlapi__openConnection(memory.get(), nullptr, nullptr);
    if (fd < 0) {
      if (!brltty_absent() && !refusal_told_) print_error("No braille display: " + last_error());
      refusal_told_ = true;
      return;
    }
    connection_.reset(memory.release());
    descriptor_ = fd;
    brlapi__setExceptionHandler(connection_.get(), ignore_exception);
    unsigned int columns = 0;
    unsigned int rows = 0;
    if (brlapi__getDisplaySize(connection_.get(), &columns, &rows) < 0) return lose();
    pager_.set_cells(columns);
    tty_ = false;
    loss_told_ = false;
  }

  // brltty went away (killed, restarted, its display unplugged): one line,
  // and the next text tries again.
  void lose() {
    if (!loss_told_) print_error("Braille display lost: " + last_error());
    loss_told_ = true;
    connection_.reset();
    tty_ = false;
    written_.reset();
  }

  void read_keys() {
    brlapi_keyCode_t code = 0;
    int got = 0;
    while ((got = brlapi__readKeyWithTimeout(connection_.get(), 0, &code)) > 0) pan(code);
    if (got < 0) lose();
  }

  void pan(brlapi_keyCode_t code) {
    const brlapi_keyCode_t command = code & (BRLAPI_KEY_TYPE_MASK | BRLAPI_KEY_CODE_MASK);
    for (brlapi_keyCode_t key : kPanForward) {
      if (command == key) pager_.pan_forward(seconds_now());
    }
    for (brlapi_keyCode_t key : kPanBack) {
      if (command == key) pager_.pan_back(seconds_now());
    }
  }

  // Takes or gives back the display as the focus says, and writes the
  // window the pager shows when it is not on the display yet.
  void show() {
    if (!connection_) return;
    if (focused_ != tty_ && !(focused_ ? take_display() : give_back())) return lose();
    if (!tty_) return;
    const std::u32string window = pager_.window();
    if (written_ == window) return;
    const std::wstring wide(window.begin(), window.end());
    if (brlapi__writeWText(connection_.get(), BRLAPI_CURSOR_OFF, wide.c_str()) < 0) return lose();
    written_ = window;
  }

  // The game's window as an X program's tty (the library puts the session's
  // own path, WINDOWPATH, before it); without an X window, the session's
  // tty itself. Only the pan keys are the game's; brltty keeps the others.
  bool take_display() {
    brlapi_handle_t* handle = connection_.get();
    const int entered = window_ != 0 ? brlapi__enterTtyMode(handle, window_, nullptr)
                                     : brlapi__enterTtyModeWithPath(handle, nullptr, 0, nullptr);
    if (entered < 0) return false;
    tty_ = true;
    written_.reset();
    if (brlapi__ignoreKeys(handle, brlapi_rangeType_all, nullptr, 0) < 0) return false;
    if (brlapi__acceptKeys(handle, brlapi_rangeType_command, kPanForward, std::size(kPanForward)) < 0) return false;
    return brlapi__acceptKeys(handle, brlapi_rangeType_command, kPanBack, std::size(kPanBack)) >= 0;
  }

  bool give_back() {
    tty_ = false;
    written_.reset();
    return brlapi__leaveTtyMode(connection_.get()) >= 0;
  }

  std::shared_ptr<Inbox> inbox_;
  const int window_;
  bool focused_;
  BraillePager pager_;
  Connection connection_;
  brlapi_fileDescriptor descriptor_ = -1;
  bool tty_ = false;
  std::optional<std::u32string> written_;
  bool loss_told_ = false;
  bool refusal_told_ = false;
};

class BrlapiSink final : public BrailleSink {
 public:
  explicit BrlapiSink(SDL_Window* window)
      : inbox_(std::make_shared<Inbox>()), window_id_(window != nullptr ? SDL_GetWindowID(window) : 0) {
    const bool focused = window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    thread_ = std::thread([inbox = inbox_, x = x_window_id(window), focused] { DisplayThread(inbox, x, focused).run(); });
    // Focus changes come with the window events the game thread pumps.
    SDL_AddEventWatch(watch_focus, this);
  }
  ~BrlapiSink() override { close(); }
  BrlapiSink(const BrlapiSink&) = delete;
  BrlapiSink& operator=(const BrlapiSink&) = delete;

  void show(const std::string& text, bool interrupt) override {
    inbox_->push({Command::Kind::Text, code_points(text), interrupt});
  }

  void show_status(const std::string& text) override {
    if (text == last_status_) return;
    last_status_ = text;
    inbox_->push({Command::Kind::Status, code_points(text)});
  }

  // A display thread stuck in a call to a hung brltty is left behind with
  // its share of the inbox.
  void close() override {
    if (!thread_.joinable()) return;
    SDL_DelEventWatch(watch_focus, this);
    inbox_->push({Command::Kind::Stop, {}});
    if (inbox_->wait_finished(kCloseGrace)) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

 private:
  static int watch_focus(void* self, SDL_Event* event) {
    auto* sink = static_cast<BrlapiSink*>(self);
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != sink->window_id_) return 1;
    const Uint8 change = event->window.event;
    if (change == SDL_WINDOWEVENT_FOCUS_GAINED || change == SDL_WINDOWEVENT_FOCUS_LOST) {
      sink->inbox_->push({Command::Kind::Focus, {}, change == SDL_WINDOWEVENT_FOCUS_GAINED});
    }
    return 1;
  }

  std::shared_ptr<Inbox> inbox_;
  const Uint32 window_id_;
  std::string last_status_;
  std::thread thread_;
};

}  // namespace

BrailleFactory system_braille_factory() {
  return [](SDL_Window* window) -> std::unique_ptr<BrailleSink> {
    return std::make_unique<BrlapiSink>(window);
  };
}

}  // namespace zelvane
