#include "bridge/main_queue.h"

#include <exception>
#include <future>

#include "bridge/request_threads.h"

namespace mirl {

void MainQueue::post(Work work) { postAfter(Clock::duration::zero(), std::move(work)); }

MainQueue::TimerId MainQueue::postAfter(Clock::duration delay, Work work) {
  std::lock_guard<std::mutex> hold(lock_);
  const TimerId id = nextId_++;
  pending_.emplace(id, std::move(work));
  due_.emplace(Clock::now() + delay, id);
  changed_.notify_one();
  return id;
}

bool MainQueue::cancel(TimerId id) {
  std::lock_guard<std::mutex> hold(lock_);
  return pending_.erase(id) > 0;
}

bool MainQueue::nextWork(Work& work) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    if (!due_.empty() && due_.top().first <= Clock::now()) {
      const TimerId id = due_.top().second;
      due_.pop();
      const auto it = pending_.find(id);
      if (it == pending_.end()) continue;  // cancelled
      work = std::move(it->second);
      pending_.erase(it);
      return true;
    }
    if (stopping_) return false;
    if (due_.empty()) {
      changed_.wait(hold);
    } else {
      // A copy: while the lock is released a post may grow the heap and move its elements.
      const Clock::time_point next = due_.top().first;
      changed_.wait_until(hold, next);
    }
  }
}

void MainQueue::run() {
  Work work;
  while (nextWork(work)) {
    // Work reports its outcome through continuations; an escaping exception must not take the
    // main thread (and with it every pending location or icon request) down.
    try {
      work();
    } catch (...) {
    }
    work = nullptr;
  }
  std::lock_guard<std::mutex> hold(lock_);
  stopping_ = false;
}

void MainQueue::stop() {
  std::lock_guard<std::mutex> hold(lock_);
  stopping_ = true;
  changed_.notify_all();
}

void MainQueue::runAndWait(Work work) {
  // The main queue may be busy with location work; the waiting request makes way for others.
  const AwaitingOutside asleep;
  std::promise<void> done;
  post([&] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

}  // namespace mirl
