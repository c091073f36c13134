// A location-manager delegate for tests: records every delivery, its thread and its time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/location_manager.h"

namespace mirl::test {

// Deliveries are written by whichever thread calls the delegate and read by the test's thread, so
// one mutex guards both lists and the readers return copies.
class RecordingLocationDelegate final : public LocationManagerDelegate {
 public:
  using Clock = std::chrono::steady_clock;

  // One call of didUpdateLocations or didFailWithError.
  struct Delivery {
    // The optional keeps an update with no fixes apart from an error; for an update, the error
    // field stays at its default.
    std::optional<std::vector<LocationFix>> fixes;  // absent: an error
    LocationError error;
    std::thread::id thread;
    Clock::time_point at;
  };

  void didUpdateLocations(const std::vector<LocationFix>& fixes) override {
    // Thread and time are taken before the lock, so waiting for it does not shift the recorded
    // time.
    record({fixes, {}, std::this_thread::get_id(), Clock::now()});
  }
  void didFailWithError(const LocationError& error) override {
    record({std::nullopt, error, std::this_thread::get_id(), Clock::now()});
  }
  // Status changes are kept apart and do not count as deliveries.
  void didChangeAuthorization(LocationAuthorizationStatus status) override {
    std::lock_guard<std::mutex> hold(lock_);
    statuses_.push_back(status);
    changed_.notify_all();
  }

  // True when at least `count` deliveries have arrived within `limit`.
  bool waitForDeliveries(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // The count covers everything since construction, so callers pass a running total. A false
    // result is how tests show that nothing more arrived.
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, limit, [&] { return deliveries_.size() >= count; });
  }

  std::vector<Delivery> deliveries() {
    std::lock_guard<std::mutex> hold(lock_);
    return deliveries_;
  }
  std::vector<LocationAuthorizationStatus> statuses() {
    std::lock_guard<std::mutex> hold(lock_);
    return statuses_;
  }

 private:
  void record(Delivery delivery) {
    std::lock_guard<std::mutex> hold(lock_);
    deliveries_.push_back(std::move(delivery));
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Delivery> deliveries_;
  std::vector<LocationAuthorizationStatus> statuses_;
};

}  // namespace mirl::test
