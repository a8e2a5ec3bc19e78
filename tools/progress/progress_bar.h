#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvodither {

// "label [#########           ]  45%  0:04 elapsed, about 0:05 left",
// fitted into `columns` characters (the bar shrinks first, then the label).
std::string format_progress(std::string_view label, double fraction,
                            double elapsed_seconds, int columns);

// Seconds on a monotonic clock.
double steady_seconds();

// One bar on stderr for the whole of one file's work, from reading it to
// the last byte written: the work falls into stages (reading, the method,
// writing) whose weights say what share of the bar each fills, and the
// stage at work is named beside the file. It draws only when enabled (the
// tool enables it when stderr is a terminal and -q was not given), at most
// ten times a second, and erases itself at the end.
class ProgressBar {
 public:
  using Clock = double (*)();

  explicit ProgressBar(bool enabled, Clock clock = steady_seconds);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // A bar that never draws, for work that shows no progress.
  static ProgressBar& silent();

  // Starts the bar of one file, erasing the last one.
  void begin(std::string name, std::vector<double> weights);
  // Enters stage `index`, named `label`.
  void stage(size_t index, std::string label);
  // How far the current stage has got, 0 to 1.
  void advance(double fraction);
  // Erases the bar, leaving the terminal as it was.
  void finish();

  // How far the whole file has got, 0 to 1.
  double overall() const;

 private:
  void draw_if_due();

  bool enabled_;
  Clock clock_;
  std::string name_;
  std::string stage_label_;
  std::vector<double> weights_;
  size_t stage_ = 0;
  double done_before_stage_ = 0;
  double fraction_ = 0;
  double started_ = 0;
  double last_drawn_ = 0;
  bool drawn_ = false;
};

// Whether progress should be drawn: stderr is a terminal and not -q.
bool progress_wanted(bool quiet);

}  // namespace kvodither
