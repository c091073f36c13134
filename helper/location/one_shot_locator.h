// One fresh location fix from the platform's location service, delivered exactly once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

#include "bridge/helper_error.h"
#include "bridge/main_queue.h"
#include "platform/location_manager.h"

namespace mirl {

// The fix, or the failure that ends the request.
using LocateOutcome = std::variant<LocationFix, HelperError>;
using LocateContinuation = std::function<void(LocateOutcome)>;

// How eagerly the locator asks again. The defaults are the program's; tests shorten them.
struct LocatorPacing {
  // From an answer without a usable fix (or a location-unknown error) to the next request.
  MainQueue::Clock::duration retryDelay = std::chrono::seconds(1);
  // A location-unknown error is retried only while more than this is left before the deadline.
  MainQueue::Clock::duration unknownRetryMargin = std::chrono::milliseconds(1500);
};

// The location manager's delegate for one request. It lives on the main queue: every step,
// every delegate call and every timer runs there, so its fields need no lock. Own it through a
// shared_ptr (the manager and the retries hold it weakly, the deadline timer strongly), and
// locate with it once.
class OneShotLocator final : public LocationManagerDelegate,
                             public std::enable_shared_from_this<OneShotLocator> {
 public:
  OneShotLocator(std::shared_ptr<MainQueue> mainQueue,
                 std::shared_ptr<LocationManagerFactory> managers, LocatorPacing pacing = {});

  // Waits (on a request thread, never the main queue's) for a fix with a valid horizontal
  // accuracy; throws timeout, os_permission or execution_failed.
  LocationFix locate(double timeoutSeconds);

  // The same without waiting: `continuation` runs exactly once, on the main queue, with the
  // fix or the error, at the latest `timeoutSeconds` from the start.
  void start(double timeoutSeconds, LocateContinuation continuation);

  void didUpdateLocations(const std::vector<LocationFix>& fixes) override;
  void didFailWithError(const LocationError& error) override;

 private:
  void begin(double timeoutSeconds, LocateContinuation continuation);
  void retrySoon();
  void finish(LocateOutcome outcome);

  // Weak: the queue holds the locator's timers, and they hold the locator.
  std::weak_ptr<MainQueue> mainQueue_;
  std::shared_ptr<LocationManagerFactory> managers_;  // until the manager is made
  LocatorPacing pacing_;

  bool started_ = false;
  std::unique_ptr<LocationManager> manager_;  // the request in progress
  LocateContinuation continuation_;           // empty when nobody waits (idle or finished)
  MainQueue::Clock::time_point deadline_ = MainQueue::Clock::time_point::max();
};

// "This Mac could not work out its location within {seconds} s ...", seconds truncated.
HelperError locateTimeout(double timeoutSeconds);

}  // namespace mirl
