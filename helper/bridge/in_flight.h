// Counts requests whose reply is not yet written, so that end of input can wait for all of them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace mirl {

class InFlightCount {
 public:
  void enter();
  void leave();
  void waitUntilEmpty();

 private:
  std::mutex lock_;
  std::condition_variable empty_;
  std::size_t count_ = 0;
};

}  // namespace mirl
