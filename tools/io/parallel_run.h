#pragma once

#include <cstddef>
#include <functional>

namespace kvodither {

// Runs work(0) to work(count - 1) on `workers` threads, each taking the
// next item when it is done with one, and returns the largest status they
// returned. The calling thread meanwhile calls tick(done) about ten times a
// second and once at the end, with the number of items done, and takes
// SIGINT, SIGTERM and SIGHUP for the whole run: they are blocked in every
// thread, and one that comes ends the run by its default action once no
// file is being replaced, so no temporary file is left behind. One that
// was ignored when the tool started stays ignored. `work` must not throw.
int run_in_parallel(size_t count, unsigned workers,
                    const std::function<int(size_t)>& work,
                    const std::function<void(size_t done)>& tick);

// The workers for `inputs` files: --jobs when given (never more than the
// files), else the machine's cores for several files.
unsigned worker_count(size_t inputs, unsigned asked);

}  // namespace kvodither
