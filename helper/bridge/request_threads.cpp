#include "bridge/request_threads.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace mirl {

struct RequestThreads::Shared {
  std::mutex lock;
  std::condition_variable work;
  std::deque<std::function<void()>> tasks;
  std::size_t idle = 0;
  bool closing = false;
};

namespace {

constexpr auto idleLifetime = std::chrono::seconds(10);

}  // namespace

RequestThreads::RequestThreads() : shared_(std::make_shared<Shared>()) {}

RequestThreads::~RequestThreads() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->closing = true;
  shared_->work.notify_all();
}

void RequestThreads::run(std::function<void()> task) {
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->tasks.push_back(std::move(task));
  // Every queued task needs a thread of its own: start one unless an idle one is left over.
  if (shared_->tasks.size() <= shared_->idle) {
    shared_->work.notify_one();
    return;
  }
  hold.unlock();
  try {
    std::thread([shared = shared_] { serve(shared); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: run the task here rather than lose it. Workers take from the
    // front and this is the only producer, so a task still at the back is this one.
    hold.lock();
    if (shared_->tasks.empty()) return;  // a worker already has it
    std::function<void()> mine = std::move(shared_->tasks.back());
    shared_->tasks.pop_back();
    hold.unlock();
    mine();
  }
}

void RequestThreads::serve(const std::shared_ptr<Shared>& shared) {
  std::unique_lock<std::mutex> hold(shared->lock);
  for (;;) {
    if (shared->tasks.empty()) {
      ++shared->idle;
      const bool woke = shared->work.wait_for(hold, idleLifetime, [&] {
        return !shared->tasks.empty() || shared->closing;
      });
      --shared->idle;
      if (!woke || shared->tasks.empty()) return;
    }
    std::function<void()> task = std::move(shared->tasks.front());
    shared->tasks.pop_front();
    hold.unlock();
    task();
    task = nullptr;
    hold.lock();
  }
}

}  // namespace mirl
