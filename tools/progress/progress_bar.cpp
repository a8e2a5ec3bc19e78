#include "progress/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace kvodither {
namespace {

std::string clock_text(double seconds) {
  const long whole = std::lround(std::max(0.0, seconds));
  // Even the largest long fits, so nothing is cut.
  char text[32];
  if (whole >= 3600) {
    (void)std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600,
                        whole / 60 % 60, whole % 60);
  } else {
    (void)std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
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
  // The fraction is clamped, so the figure has at most three digits.
  (void)std::snprintf(percent, sizeof percent, "%3d%%",
                      static_cast<int>(std::floor(fraction * 100)));
  std::string tail = std::string("  ") + percent + "  " +
                     clock_text(elapsed_seconds) + " elapsed";
  // Before a twentieth is done the rate says too little for an estimate.
  const std::string estimate =
      fraction >= 0.05 && fraction < 1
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

ProgressBar::ProgressBar(bool enabled, Clock clock)
    : enabled_(enabled), clock_(clock) {}

ProgressBar::~ProgressBar() { finish(); }

ProgressBar& ProgressBar::silent() {
  // Draws nothing, so one instance serves every caller.
  static ProgressBar bar(false);
  return bar;
}

void ProgressBar::begin(std::string name, std::vector<double> weights) {
  finish();
  name_ = std::move(name);
  weights_ = std::move(weights);
  double total = 0;
  for (double weight : weights_) total += weight;
  for (double& weight : weights_) weight /= total > 0 ? total : 1;
  stage_ = 0;
  done_before_stage_ = 0;
  fraction_ = 0;
  started_ = last_drawn_ = clock_();
}

void ProgressBar::stage(size_t index, std::string label) {
  if (index >= weights_.size()) return;
  done_before_stage_ = 0;
  for (size_t i = 0; i < index; ++i) done_before_stage_ += weights_[i];
  stage_ = index;
  stage_label_ = std::move(label);
  fraction_ = 0;
  draw_if_due();
}

void ProgressBar::advance(double fraction) {
  if (stage_ >= weights_.size()) return;
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  draw_if_due();
}

double ProgressBar::overall() const {
  if (stage_ >= weights_.size()) return 0;
  return done_before_stage_ + weights_[stage_] * fraction_;
}

void ProgressBar::draw_if_due() {
  if (!enabled_) return;
  const double now = clock_();
  // At most ten drawings a second, and none in a file's first tenth of a
  // second, so that quick work shows no bar at all.
  if (now - last_drawn_ < 0.1) return;
  last_drawn_ = now;
  const std::string label =
      stage_label_.empty() ? name_ : name_ + ": " + stage_label_;
  const std::string line =
      format_progress(label, overall(), now - started_, terminal_columns());
  // The bar is a courtesy on a terminal: a drawing that fails costs the
  // run nothing and is not worth stopping it for.
  (void)std::fprintf(stderr, "\r%s\033[K", line.c_str());
  (void)std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (!drawn_) return;
  (void)std::fputs("\r\033[K", stderr);
  (void)std::fflush(stderr);
  drawn_ = false;
}

double steady_seconds() {
  const std::chrono::duration<double> since =
      std::chrono::steady_clock::now().time_since_epoch();
  return since.count();
}

bool progress_wanted(bool quiet) { return !quiet && isatty(STDERR_FILENO); }

}  // namespace kvodither
