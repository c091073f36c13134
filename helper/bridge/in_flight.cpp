#include "bridge/in_flight.h"

namespace mirl {

void InFlightCount::enter() {
  std::lock_guard<std::mutex> hold(lock_);
  ++count_;
}

void InFlightCount::leave() {
  std::lock_guard<std::mutex> hold(lock_);
  // Notified under the lock: the waiter may destroy this object as soon as it sees zero.
  if (--count_ == 0) empty_.notify_all();
}

void InFlightCount::waitUntilEmpty() {
  std::unique_lock<std::mutex> hold(lock_);
  empty_.wait(hold, [this] { return count_ == 0; });
}

}  // namespace mirl
