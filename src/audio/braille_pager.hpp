#pragma once
// What the player's braille display shows, and when. The texts the game says
// arrive in the order spoken: one that interrupts replaces what is shown, one
// that queues follows when the player pans past the end of the one before,
// or once the one before has been shown long enough to read. A line longer
// than the display is read window by window with the display's pan keys;
// with more to show after it, each of its windows is held for its reading
// time in turn, so none is skipped. The run's status line, which changes
// without being said, shows whenever nothing said is still waiting.
//
// Pure: the time comes in as an argument, in seconds on a monotonic clock,
// and texts are sequences of characters, one braille cell each.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

// A run of characters of a line: where it starts and how many it holds.
struct BrailleSpan {
  std::size_t start = 0;
  std::size_t length = 0;
  bool operator==(const BrailleSpan&) const = default;
};

// The windows of `cells` characters that cover `line`, in reading order, the
// way the display's pan keys step through it. A window ends after the last
// whole word that fits, so no word is split between two windows; a word
// longer than the display is cut at the display's width. The spaces where
// one window gives way to the next are shown in neither. A line that fits,
// an empty line and a display of unknown width (cells 0) give one window.
std::vector<BrailleSpan> braille_windows(std::u32string_view line, std::size_t cells);

class BraillePager {
 public:
  // How long a window of a said text stays at least before the next window,
  // a queued text or the status line takes its place, counted from when it
  // appeared, in seconds: a reading time in proportion to its cells (about
  // ten cells a second, a steady braille reader's pace), never below the
  // time to take in a short line.
  static constexpr double kSecondsPerCell = 0.1;
  static constexpr double kShortestHold = 1.5;
  static double reading_time(std::size_t cells);
  // Texts queued beyond this are dropped oldest first, as speech drops them.
  static constexpr std::size_t kQueueLimit = 16;

  // The display's width in cells (0: unknown). What is shown starts again
  // at its first window.
  void set_cells(std::size_t cells);
  // A text the game says. interrupt: true replaces what is shown and drops
  // what is queued; false lets it follow the text before.
  void say(std::u32string text, bool interrupt, double now);
  // The window's current line as it is drawn; shown only when it changed
  // after the last text said, and only once nothing said is waiting.
  void status(std::u32string text, double now);
  // The display's pan keys: the next or previous window of the line shown;
  // forward past the end brings the next queued text (or the status line).
  void pan_forward(double now);
  void pan_back(double now);
  // Lets the hold of what is shown run out.
  void tick(double now);

  // When tick has something to do next; nothing while only a key or a new
  // text can change the display.
  std::optional<double> next_deadline() const;
  // The characters the display shows now; empty before anything was said.
  std::u32string window() const;

 private:
  struct Shown {
    std::u32string text;
    std::vector<BrailleSpan> windows;
    std::size_t index = 0;
    double since = 0.0;
    bool is_status = false;
  };

  void show(std::u32string text, bool is_status, double now);
  // The next queued text, or else the pending status line; false: none.
  bool advance(double now);
  bool waiting() const { return !queue_.empty() || pending_status_.has_value(); }
  // The said text shown has windows the player has not been shown yet.
  bool more_windows() const {
    return current_ && !current_->is_status && current_->index + 1 < current_->windows.size();
  }
  double shown_until() const;
  bool held(double now) const { return current_ && !current_->is_status && now < shown_until(); }

  std::size_t cells_ = 0;
  std::optional<Shown> current_;
  std::deque<std::u32string> queue_;
  std::u32string last_status_;
  std::optional<std::u32string> pending_status_;
};

}  // namespace zelvane
