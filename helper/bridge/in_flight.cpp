#include "bridge/in_flight.h"

namespace mirl {

void InFlightCount::enter() { count_.fetch_add(1, std::memory_order_relaxed); }

void InFlightCount::leave() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Taking the lock orders this wake after a waiter that saw a count above zero went to sleep.
  std::lock_guard<std::mutex> hold(lock_);
  empty_.notify_all();
}

void InFlightCount::waitUntilEmpty() {
  std::unique_lock<std::mutex> hold(lock_);
  empty_.wait(hold, [this] { return count_.load(std::memory_order_acquire) == 0; });
}

}  // namespace mirl
