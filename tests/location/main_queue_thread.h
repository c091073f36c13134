// A main queue served by a thread of its own, for tests that start lookups and wait on them.
#pragma once

#include <memory>
#include <thread>

#include "bridge/main_queue.h"

namespace mirl::test {

class MainQueueThread {
 public:
  MainQueueThread() : thread_([queue = queue_] { queue->run(); }) {}
  ~MainQueueThread() {
    queue_->stop();
    thread_.join();
  }
  MainQueueThread(const MainQueueThread&) = delete;
  MainQueueThread& operator=(const MainQueueThread&) = delete;

  const std::shared_ptr<MainQueue>& queue() const { return queue_; }

 private:
  std::shared_ptr<MainQueue> queue_ = std::make_shared<MainQueue>();
  std::thread thread_;
};

}  // namespace mirl::test
