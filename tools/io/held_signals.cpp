#include "io/held_signals.h"

#include <pthread.h>

namespace kvodither {
namespace {

// Held shared by every replacement under way, taken whole by the thread
// that lets a signal end the run.
std::shared_mutex& replacements() {
  static std::shared_mutex mutex;
  return mutex;
}

}  // namespace

sigset_t interrupting_signals() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigaddset(&interrupts, SIGHUP);
  return interrupts;
}

HeldSignals::HeldSignals() {
  const sigset_t interrupts = interrupting_signals();
  // pthread_sigmask fails only for an unknown `how`.
  held_ = pthread_sigmask(SIG_BLOCK, &interrupts, &previous_) == 0;
  replacements().lock_shared();
  counted_ = true;
}

void HeldSignals::release() {
  if (counted_) {
    counted_ = false;
    replacements().unlock_shared();
  }
  if (!held_) return;
  held_ = false;
  static_cast<void>(pthread_sigmask(SIG_SETMASK, &previous_, nullptr));
}

std::unique_lock<std::shared_mutex> no_replacement_under_way() {
  return std::unique_lock<std::shared_mutex>(replacements());
}

}  // namespace kvodither
