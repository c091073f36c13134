// Counts requests whose reply is not yet handed to the output, so that end of input can wait for all of them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace mirl {

// Entering and leaving take no lock, except the leave that brings the count to zero. That
// leave may still be waking the waiter after the waiter has seen zero, so whoever owns the
// count keeps it alive until every leave() has returned (the request loop's tasks share it).
class InFlightCount {
 public:
  void enter();
  void leave();
  void waitUntilEmpty();

 private:
  std::atomic<std::size_t> count_{0};
  std::mutex lock_;
  std::condition_variable empty_;
};

}  // namespace mirl
