// Runs requests on a bounded set of reused threads, in the order they arrive.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace mirl {

// At most `limit` threads run requests at once (about one per core: most of what a request
// does is computing or reading files); the rest wait their turn in order, and none is
// dropped. A thread asleep on something outside the process (a location fix, a person's
// answer, the main queue) counts for nothing while it sleeps, so such requests never hold up
// the others and any number of them may wait at once. An idle thread that gets no work for a
// while ends.
class RequestThreads {
 public:
  explicit RequestThreads(std::size_t limit = defaultLimit());
  ~RequestThreads();  // does not wait: idle threads end on their own
  RequestThreads(const RequestThreads&) = delete;
  RequestThreads& operator=(const RequestThreads&) = delete;

  // One thread per core the process may use (usableCores), and never fewer than four.
  static std::size_t defaultLimit();

  // Called from one thread only (the reader). When no thread can be started at all, the task
  // runs on the caller's thread before this returns.
  void run(std::function<void()> task);
  // The same for several tasks at once, in order, with one hand-over to the threads.
  void runAll(std::vector<std::function<void()>> tasks);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// For its lifetime, the request thread that makes it is asleep on an outside event, or does
// work that a limit of its own paces (text recognition's turns, one a core), and stops
// counting against its pool's limit; at the end it counts again (the pool may run over its
// limit until then, and starts nothing new meanwhile). Off a request thread, or inside another
// such wait, it does nothing.
class AwaitingOutside {
 public:
  AwaitingOutside();
  ~AwaitingOutside();
  AwaitingOutside(const AwaitingOutside&) = delete;
  AwaitingOutside& operator=(const AwaitingOutside&) = delete;

 private:
  std::shared_ptr<RequestThreads::Shared> pool_;
};

}  // namespace mirl
