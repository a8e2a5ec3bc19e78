#include "io/held_signals.h"

#include <pthread.h>

namespace kvodither {

HeldSignals::HeldSignals() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);
  // pthread_sigmask fails only for an unknown `how`.
  held_ = pthread_sigmask(SIG_BLOCK, &interrupts, &previous_) == 0;
}

void HeldSignals::release() {
  if (!held_) return;
  held_ = false;
  static_cast<void>(pthread_sigmask(SIG_SETMASK, &previous_, nullptr));
}

}  // namespace kvodither
