#pragma once

#include <signal.h>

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
};

}  // namespace kvodither
