// A value handed from one thread to a waiting one exactly once; later resumes are ignored.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "bridge/request_threads.h"

namespace mirl {

// Copies share one slot, so a callback may keep its copy after the waiter has gone. The first
// resume wins and wakes the waiter; every later resume returns false and changes nothing.
template <typename T>
class OneShot {
 public:
  OneShot() : slot_(std::make_shared<Slot>()) {}

  bool resume(T value) const {
    std::lock_guard<std::mutex> hold(slot_->lock);
    if (slot_->value) return false;
    slot_->value.emplace(std::move(value));
    slot_->ready.notify_all();
    return true;
  }

  bool resumed() const {
    std::lock_guard<std::mutex> hold(slot_->lock);
    return slot_->value.has_value();
  }

  // A request thread waiting here sleeps on an outside event and makes way for other requests.
  T wait() const {
    const AwaitingOutside asleep;
    std::unique_lock<std::mutex> hold(slot_->lock);
    slot_->ready.wait(hold, [this] { return slot_->value.has_value(); });
    return *slot_->value;
  }

  // Absent when nothing arrived within `limit`.
  template <typename Rep, typename Period>
  std::optional<T> waitFor(std::chrono::duration<Rep, Period> limit) const {
    const AwaitingOutside asleep;
    std::unique_lock<std::mutex> hold(slot_->lock);
    if (!slot_->ready.wait_for(hold, limit, [this] { return slot_->value.has_value(); })) {
      return std::nullopt;
    }
    return *slot_->value;
  }

 private:
  struct Slot {
    std::mutex lock;
    std::condition_variable ready;
    std::optional<T> value;
  };
  std::shared_ptr<Slot> slot_;
};

}  // namespace mirl
