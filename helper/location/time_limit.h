// Time limits in seconds as the main queue's durations, and as the whole seconds messages show.
#pragma once

#include <chrono>
#include <string>

#include "bridge/main_queue.h"

namespace mirl {

inline MainQueue::Clock::duration queueDuration(double seconds) {
  return std::chrono::duration_cast<MainQueue::Clock::duration>(
      std::chrono::duration<double>(seconds));
}

// A limit as messages state it: truncated to whole seconds (20.9 reads "20").
inline std::string wholeSecondsText(double seconds) {
  return std::to_string(static_cast<long long>(seconds));
}

}  // namespace mirl
