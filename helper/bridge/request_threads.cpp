#include "bridge/request_threads.h"

#include "bridge/usable_cores.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace mirl {

// `granted` counts queued tasks that some thread may start now; a grant is made only while
// `running + granted` stays within `limit`. Grants are served by idle threads and by threads
// being started, and dispatch() keeps `idle + starting >= granted`.
struct RequestThreads::Shared {
  explicit Shared(std::size_t limit) : limit(limit) {}
  const std::size_t limit;
  std::mutex lock;
  std::condition_variable work;
  std::deque<std::function<void()>> tasks;
  std::size_t running = 0;
  std::size_t granted = 0;
  std::size_t idle = 0;
  std::size_t starting = 0;
  bool closing = false;

  // Grants what the limit allows; returns how many threads the caller must start (already
  // counted in `starting`).
  std::size_t dispatch() {
    while (tasks.size() > granted && running + granted < limit) {
      ++granted;
      work.notify_one();
    }
    const std::size_t missing = granted > idle + starting ? granted - idle - starting : 0;
    starting += missing;
    return missing;
  }

  std::function<void()> take() {
    --granted;
    ++running;
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    return task;
  }
};

namespace {

using Shared = RequestThreads::Shared;

constexpr auto idleLifetime = std::chrono::seconds(10);

// The pool whose task this thread is running (empty on every other thread), and whether the
// task is in an outside wait already.
thread_local std::shared_ptr<Shared> currentPool;
thread_local bool awaitingNow = false;

void runTask(Shared& shared, std::unique_lock<std::mutex>& hold) {
  std::function<void()> task = shared.take();
  hold.unlock();
  task();
  task = nullptr;
  hold.lock();
  --shared.running;
}

void serve(const std::shared_ptr<Shared>& shared);

// Starts `count` threads already counted in `starting`; false when one could not be started
// (its count is taken back, so its grant waits for the next thread that comes free).
bool startThreads(const std::shared_ptr<Shared>& shared, std::size_t count) {
  for (std::size_t started = 0; started < count; ++started) {
    try {
      std::thread([shared] { serve(shared); }).detach();
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->starting -= count - started;
      return false;
    }
  }
  return true;
}

void serve(const std::shared_ptr<Shared>& shared) {
  currentPool = shared;
  std::unique_lock<std::mutex> hold(shared->lock);
  --shared->starting;
  for (;;) {
    if (shared->granted == 0) {
      ++shared->idle;
      const bool woke = shared->work.wait_for(hold, idleLifetime, [&] {
        return shared->granted > 0 || shared->closing;
      });
      --shared->idle;
      if (!woke || shared->granted == 0) break;
    }
    runTask(*shared, hold);
    // This thread serves the next grant itself, so it counts as one being started.
    ++shared->starting;
    const std::size_t missing = shared->dispatch();
    --shared->starting;
    if (missing > 0) {
      hold.unlock();
      startThreads(shared, missing);
      hold.lock();
    }
  }
  hold.unlock();
  currentPool.reset();
}

}  // namespace

RequestThreads::RequestThreads(std::size_t limit)
    : shared_(std::make_shared<Shared>(std::max<std::size_t>(limit, 1))) {}

RequestThreads::~RequestThreads() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->closing = true;
  shared_->work.notify_all();
}

std::size_t RequestThreads::defaultLimit() {
  return std::max<std::size_t>(usableCores(), 4);
}

void RequestThreads::run(std::function<void()> task) {
  std::vector<std::function<void()>> one;
  one.push_back(std::move(task));
  runAll(std::move(one));
}

void RequestThreads::runAll(std::vector<std::function<void()>> tasks) {
  std::unique_lock<std::mutex> hold(shared_->lock);
  for (std::function<void()>& task : tasks) shared_->tasks.push_back(std::move(task));
  const std::size_t missing = shared_->dispatch();
  hold.unlock();
  if (missing == 0 || startThreads(shared_, missing)) return;
  // No thread to be had: the reader serves a grant nobody else can, rather than lose it.
  hold.lock();
  while (shared_->granted > shared_->idle + shared_->starting) runTask(*shared_, hold);
}

AwaitingOutside::AwaitingOutside() {
  if (!currentPool || awaitingNow) return;
  pool_ = currentPool;
  awaitingNow = true;
  std::unique_lock<std::mutex> hold(pool_->lock);
  --pool_->running;
  const std::size_t missing = pool_->dispatch();
  hold.unlock();
  startThreads(pool_, missing);
}

AwaitingOutside::~AwaitingOutside() {
  if (!pool_) return;
  awaitingNow = false;
  std::lock_guard<std::mutex> hold(pool_->lock);
  ++pool_->running;
}

}  // namespace mirl
