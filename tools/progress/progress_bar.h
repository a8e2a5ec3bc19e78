#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace kvodither {

// "label [#########           ]  45%  0:04 elapsed, about 0:05 left",
// fitted into `columns` characters (the bar shrinks first, then the label).
std::string format_progress(std::string_view label, double fraction,
                            double elapsed_seconds, int columns);

// A one-line progress bar on stderr, redrawn in place. It draws only when
// enabled, which the tool makes it when stderr is a terminal and --quiet
// was not given; a run that finishes in one sliced call draws nothing.
class ProgressBar {
 public:
  ProgressBar(std::string label, bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // A new stage of the same command, for instance the next method.
  void restart(std::string label);
  // How far the stage has got, 0 to 1.
  void show(double fraction);
  // Erases the bar, leaving the terminal as it was.
  void finish();

 private:
  std::string label_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_;
};

// Whether progress should be drawn: stderr is a terminal and not --quiet.
bool progress_wanted(bool quiet);

}  // namespace kvodither
