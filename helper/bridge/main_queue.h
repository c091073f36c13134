// A serial executor run by the main thread, with delayed work: the stand-in for the main queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mirl {

// Work posted here runs one item at a time on whichever thread calls run(): in the program,
// the main thread. Location, geocoding, authorisation prompts and icon drawing hop onto it.
class MainQueue {
 public:
  using Clock = std::chrono::steady_clock;
  using Work = std::function<void()>;
  using TimerId = std::uint64_t;

  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  void post(Work work);
  // Runs `work` no earlier than `delay` from now; the id can cancel it until it starts.
  TimerId postAfter(Clock::duration delay, Work work);
  // True when the work had not started yet and now never will.
  bool cancel(TimerId id);

  // Serves work until stop(); work already due when stop() is called still runs first.
  void run();
  void stop();

  // Runs `work` on the queue and waits for it; must not be called from the queue itself.
  void runAndWait(Work work);

 private:
  using Due = std::pair<Clock::time_point, TimerId>;  // ids break ties: posting order

  bool nextWork(Work& work);

  std::mutex lock_;
  std::condition_variable changed_;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
  std::unordered_map<TimerId, Work> pending_;  // a cancelled id is simply missing here
  TimerId nextId_ = 1;
  bool stopping_ = false;
};

}  // namespace mirl
