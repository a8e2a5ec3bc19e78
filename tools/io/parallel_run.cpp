#include "io/parallel_run.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "io/held_signals.h"

namespace kvodither {
namespace {

// Restores the calling thread's signal mask on every way out.
class BlockedSignals {
 public:
  explicit BlockedSignals(const sigset_t& signals) {
    static_cast<void>(pthread_sigmask(SIG_BLOCK, &signals, &previous_));
  }
  ~BlockedSignals() {
    static_cast<void>(pthread_sigmask(SIG_SETMASK, &previous_, nullptr));
  }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t previous_{};
};

// A blocked signal is kept pending even when ignored, since a handler
// could be set before it is let in, and sigtimedwait takes it: one the tool
// was started with ignored is passed over here.
bool ignored(int signal_number) {
  struct sigaction action {};
  return sigaction(signal_number, nullptr, &action) == 0 &&
         action.sa_handler == SIG_IGN;
}

// Lets the signal take its default action, the tool installing no handler.
[[noreturn]] void end_by(int signal_number) {
  const auto lock = no_replacement_under_way();
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  static_cast<void>(pthread_sigmask(SIG_UNBLOCK, &only, nullptr));
  static_cast<void>(raise(signal_number));
  // Not reached: the default action of these signals ends the process.
  std::terminate();
}

}  // namespace

unsigned worker_count(size_t inputs, unsigned asked) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned wanted = asked != 0 ? asked : cores;
  return static_cast<unsigned>(std::clamp<size_t>(inputs, 1, wanted));
}

int run_in_parallel(size_t count, unsigned workers,
                    const std::function<int(size_t)>& work,
                    const std::function<void(size_t done)>& tick) {
  const sigset_t signals = interrupting_signals();
  // Blocked before the workers start, so that they inherit the mask.
  const BlockedSignals blocked(signals);
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::atomic<int> status{0};
  std::vector<std::thread> threads;
  const auto worker = [&] {
    for (size_t item = next++; item < count; item = next++) {
      const int result = work(item);
      int seen = status.load();
      while (result > seen && !status.compare_exchange_weak(seen, result)) {
      }
      ++done;
    }
  };
  workers = std::max(1u, workers);
  try {
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back(worker);
  } catch (const std::system_error&) {
    // Fewer threads than asked still do every item; none at all, and this
    // one does them.
    if (threads.empty()) worker();
  }
  while (done.load() < count) {
    tick(done.load());
    const timespec tenth{0, 100'000'000};
    const int taken = sigtimedwait(&signals, nullptr, &tenth);
    if (taken > 0 && !ignored(taken)) end_by(taken);
  }
  for (std::thread& thread : threads) thread.join();
  tick(done.load());
  return status.load();
}

}  // namespace kvodither
