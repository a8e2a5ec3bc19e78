#pragma once

#include <signal.h>

#include <mutex>
#include <shared_mutex>

namespace kvodither {

// While a HeldSignals lives, SIGINT, SIGTERM and SIGHUP wait: one that comes
// is taken, with whatever the tool does with it, when the object is released
// or destroyed. It spans each replacement of a file, from the creation of
// the temporary file to its rename or removal, so that an interrupted run
// never leaves one behind, whoever writes it: the tool's own replacement
// knows its temporary name, but the library's BMP writer makes its own and
// tells no one, and a handler could not remove it. Holding the signals needs
// neither: the span is short (the bytes are encoded beforehand, so it is one
// write, a flush to the disk and a rename), and the default action then ends
// the run with nothing left over. No handler is installed, so a signal the
// tool was started with ignored stays ignored.
//
// Holding blocks the signals in the calling thread only. When several
// threads write files, the signals are blocked in all of them and one
// thread waits for them (see run_in_parallel): it lets a signal take its
// course only once no HeldSignals lives in any thread, which
// no_replacement_under_way waits for.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // Lets the signals in again; those that came meanwhile are taken now.
  void release();

 private:
  sigset_t previous_{};
  bool held_ = false;
  bool counted_ = false;
};

// Waits until no thread holds the signals, and keeps any from holding them
// while the lock lives.
std::unique_lock<std::shared_mutex> no_replacement_under_way();

// SIGINT, SIGTERM and SIGHUP.
sigset_t interrupting_signals();

}  // namespace kvodither
