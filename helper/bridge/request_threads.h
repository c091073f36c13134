// Runs each request on a thread of its own, reusing threads that have finished a request.
#pragma once

#include <functional>
#include <memory>

namespace mirl {

// There is no limit: a task never waits for another task. When no finished thread is idle, a
// new one starts; an idle thread that gets no work for a while ends. Reuse spares the reader
// the cost of starting a thread for every line.
class RequestThreads {
 public:
  RequestThreads();
  ~RequestThreads();  // does not wait: idle threads end on their own
  RequestThreads(const RequestThreads&) = delete;
  RequestThreads& operator=(const RequestThreads&) = delete;

  // Called from one thread only (the reader). When no thread can be started at all, the task
  // runs on the caller's thread before this returns.
  void run(std::function<void()> task);

 private:
  struct Shared;
  static void serve(const std::shared_ptr<Shared>& shared);
  std::shared_ptr<Shared> shared_;
};

}  // namespace mirl
