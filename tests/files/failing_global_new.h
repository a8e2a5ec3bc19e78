#pragma once

namespace kvo::test {

// The program that links failing_global_new.cpp replaces every form of the
// global operator new, so that one allocation, counted from the moment a
// test arms the count, fails as an exhausted heap would fail it: the
// throwing forms throw std::bad_alloc, the nothrow forms return null.

// Counts the allocations from now on and fails the `fail_at`-th (from 1);
// 0 fails none and only counts.
void arm_allocation_failure(int fail_at);

// Stops counting and failing; returns the number of allocations made since
// arm_allocation_failure.
int disarm_allocation_failure();

}  // namespace kvo::test
