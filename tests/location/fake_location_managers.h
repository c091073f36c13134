// A location service for tests: managers answer each request as scripted and record every call.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/main_queue.h"
#include "platform/location_manager.h"

namespace mirl::test {

// The n-th single-fix request of a manager gets answer n (the last one repeats), on the main
// queue after its delay, unless the manager is stopped or released first; no answers at all
// means silence. Asking again while a request is in progress changes nothing; continuous
// updates take the answers the same way. While the status set with setStatus is not an
// authorisation, every request fails with the denied error. Every call a manager receives is
// recorded with its thread and time.
class FakeLocationManagers final : public LocationManagerFactory {
 public:
  using Clock = std::chrono::steady_clock;

  struct Answer {
    std::chrono::milliseconds delay{0};
    std::vector<LocationFix> fixes;
    std::optional<LocationError> error;
    bool silent = false;
  };
  static Answer fixes(std::vector<LocationFix> fixes, std::chrono::milliseconds delay = {});
  static Answer failure(int code, std::string description, std::chrono::milliseconds delay = {});
  static Answer silence();

  struct Call {
    std::string what;  // make, accuracy, request, start, stop, delegate, clear-delegate
    std::thread::id thread;
    Clock::time_point at;
  };

  FakeLocationManagers(std::shared_ptr<MainQueue> mainQueue, std::vector<Answer> answers);

  bool locationServicesEnabled() override { return true; }
  std::unique_ptr<LocationManager> makeManager(
      std::weak_ptr<LocationManagerDelegate> delegate) override;

  std::vector<Call> calls() const;
  std::vector<Call> callsOf(const std::string& what) const;
  // What managers report as their authorisation, authorizedWhenInUse until set.
  void setStatus(LocationAuthorizationStatus status);
  double lastAccuracy() const;
  // The delegate the last manager was made with, even after it was cleared: a test plays a
  // service that delivers late by calling it directly.
  std::weak_ptr<LocationManagerDelegate> firstDelegate() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// A fix with a valid position (and no altitude unless the test sets one).
LocationFix fixAt(double latitude, double longitude, double horizontalAccuracy = 65);

}  // namespace mirl::test
