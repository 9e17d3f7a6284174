#include "audio/braille_pager.hpp"

#include <algorithm>
#include <utility>

namespace zelvane {
namespace {

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

std::size_t skip_spaces(std::u32string_view line, std::size_t pos) {
  while (pos < line.size() && is_space(line[pos])) ++pos;
  return pos;
}

// The length of the window that starts at `start`: the rest of the line when
// it fits, else up to the last space within the display's width (a space
// right after the width counts: the word before it fits exactly), else the
// width itself.
std::size_t window_length(std::u32string_view line, std::size_t start, std::size_t cells) {
  const std::size_t rest = line.size() - start;
  if (rest <= cells) return rest;
  for (std::size_t end = start + cells; end > start; --end) {
    if (is_space(line[end])) {
      std::size_t trimmed = end;
      while (trimmed > start && is_space(line[trimmed - 1])) --trimmed;
      if (trimmed > start) return trimmed - start;
    }
  }
  return cells;
}

}  // namespace

std::vector<BrailleSpan> braille_windows(std::u32string_view line, std::size_t cells) {
  if (cells == 0 || line.size() <= cells) return {BrailleSpan{0, line.size()}};
  std::vector<BrailleSpan> windows;
  std::size_t start = skip_spaces(line, 0);
  while (start < line.size()) {
    const std::size_t length = window_length(line, start, cells);
    windows.push_back({start, length});
    start = skip_spaces(line, start + length);
  }
  if (windows.empty()) windows.push_back({0, 0});
  return windows;
}

double BraillePager::reading_time(std::size_t cells) {
  return std::max(kShortestHold, static_cast<double>(cells) * kSecondsPerCell);
}

double BraillePager::shown_until() const {
  return current_->since + reading_time(current_->windows[current_->index].length);
}

void BraillePager::set_cells(std::size_t cells) {
  cells_ = cells;
  if (!current_) return;
  current_->windows = braille_windows(current_->text, cells_);
  current_->index = 0;
}

void BraillePager::say(std::u32string text, bool interrupt, double now) {
  // A status from before this text is out of date once the text is read.
  pending_status_.reset();
  if (interrupt) {
    queue_.clear();
    show(std::move(text), false, now);
    return;
  }
  if (queue_.empty() && !held(now) && !more_windows()) {
    show(std::move(text), false, now);
    return;
  }
  if (queue_.size() >= kQueueLimit) queue_.pop_front();
  queue_.push_back(std::move(text));
}

void BraillePager::status(std::u32string text, double now) {
  if (text == last_status_) return;
  last_status_ = text;
  if (current_ && current_->is_status) {
    // The player may be reading the status line's later windows while its
    // clock ticks: the update keeps their place.
    const std::size_t index = current_->index;
    show(std::move(text), true, now);
    current_->index = std::min(index, current_->windows.size() - 1);
    return;
  }
  pending_status_ = std::move(text);
  if (queue_.empty() && !held(now)) advance(now);
}

void BraillePager::pan_forward(double now) {
  if (!current_) return;
  if (current_->index + 1 < current_->windows.size()) {
    ++current_->index;
    current_->since = now;
    return;
  }
  advance(now);
}

void BraillePager::pan_back(double now) {
  if (!current_ || current_->index == 0) return;
  --current_->index;
  current_->since = now;
}

void BraillePager::tick(double now) {
  if (waiting() && !held(now)) advance(now);
}

std::optional<double> BraillePager::next_deadline() const {
  if (!waiting() || !current_) return std::nullopt;
  return shown_until();
}

std::u32string BraillePager::window() const {
  if (!current_) return {};
  const BrailleSpan& span = current_->windows[current_->index];
  return current_->text.substr(span.start, span.length);
}

void BraillePager::show(std::u32string text, bool is_status, double now) {
  Shown shown;
  shown.windows = braille_windows(text, cells_);
  shown.text = std::move(text);
  shown.since = now;
  shown.is_status = is_status;
  current_ = std::move(shown);
}

bool BraillePager::advance(double now) {
  // The rest of a said line comes before whatever follows it.
  if (more_windows()) {
    ++current_->index;
    current_->since = now;
    return true;
  }
  if (!queue_.empty()) {
    std::u32string next = std::move(queue_.front());
    queue_.pop_front();
    show(std::move(next), false, now);
    return true;
  }
  if (pending_status_) {
    std::u32string next = std::move(*pending_status_);
    pending_status_.reset();
    show(std::move(next), true, now);
    return true;
  }
  return false;
}

}  // namespace zelvane
