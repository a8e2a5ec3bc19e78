#include "progress/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kvodither {
namespace {

std::string clock_text(double seconds) {
  const long whole = std::lround(std::max(0.0, seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600,
                  whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

int terminal_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

}  // namespace

std::string format_progress(std::string_view label, double fraction,
                            double elapsed_seconds, int columns) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%",
                static_cast<int>(std::floor(fraction * 100)));
  std::string tail = std::string("  ") + percent + "  " +
                     clock_text(elapsed_seconds) + " elapsed";
  const std::string estimate =
      fraction > 0 && fraction < 1
          ? ", about " +
                clock_text(elapsed_seconds * (1 - fraction) / fraction) +
                " left"
          : "";
  // The last column stays free: writing into it makes some terminals wrap.
  // When the line is too long the estimate goes first, then the label
  // shortens, then the bar goes.
  const int room = columns - 1;
  constexpr int kShortestBar = 10;
  const auto width_of = [](const std::string& text) {
    return static_cast<int>(text.size());
  };
  std::string head(label);
  if (room - width_of(head) - 3 - width_of(tail + estimate) >= kShortestBar) {
    tail += estimate;
  }
  int bar = room - width_of(head) - 3 - width_of(tail);
  if (bar < kShortestBar) {
    head.resize(size_t(std::max(0, room - 3 - width_of(tail) - kShortestBar)));
    bar = room - width_of(head) - (head.empty() ? 2 : 3) - width_of(tail);
  }
  if (bar < kShortestBar) return tail.substr(2, size_t(std::max(0, room)));
  const auto filled = static_cast<int>(std::floor(fraction * bar));
  return head + (head.empty() ? "[" : " [") + std::string(size_t(filled), '#') +
         std::string(size_t(bar - filled), ' ') + "]" + tail;
}

ProgressBar::ProgressBar(std::string label, bool enabled)
    : label_(std::move(label)),
      enabled_(enabled),
      started_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::restart(std::string label) {
  label_ = std::move(label);
  started_ = std::chrono::steady_clock::now();
}

void ProgressBar::show(double fraction) {
  if (!enabled_) return;
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - started_;
  const std::string line =
      format_progress(label_, fraction, elapsed.count(), terminal_columns());
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (!drawn_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

bool progress_wanted(bool quiet) { return !quiet && isatty(STDERR_FILENO); }

}  // namespace kvodither
