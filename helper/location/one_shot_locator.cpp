/*
 * Gets one position from a location manager and hands it, or an error, to a single continuation. A
 * request is posted to the main queue, where the deadline timer is set before the manager is
 * created and asked. Delegate calls then either end the request or schedule another try. The
 * stored continuation doubles as the state: while it is set the request is open, and whichever of
 * fix, error or deadline comes first takes it, so later events do nothing.
 */
#include "location/one_shot_locator.h"

#include <exception>
#include <utility>

#include "bridge/json.h"
#include "bridge/one_shot.h"
#include "location/time_limit.h"
#include "permissions/status_words.h"

namespace mirl {
namespace {

HelperError deniedWhileAsking() {
  return HelperError(code::osPermission,
                     "macOS has not allowed Mirl to use this Mac's location: System Settings → "
                     "Privacy & Security → Location Services → turn on Mirl.",
                     Json{{"settingsUrl", settingsUrl("Privacy_LocationServices")}});
}

HelperError locatingFailed(const std::string& reason) {
  return HelperError(code::executionFailed, "This Mac could not work out its location: " + reason);
}

}  // namespace

HelperError locateTimeout(double timeoutSeconds) {
  return HelperError(code::timeout, "This Mac could not work out its location within " +
                                        wholeSecondsText(timeoutSeconds) +
                                        " s (Location Services usually need Wi-Fi turned on). "
                                        "Try again later.");
}

OneShotLocator::OneShotLocator(std::shared_ptr<MainQueue> mainQueue,
                               std::shared_ptr<LocationManagerFactory> managers,
                               LocatorPacing pacing)
    : mainQueue_(std::move(mainQueue)), managers_(std::move(managers)), pacing_(pacing) {}

LocationFix OneShotLocator::locate(double timeoutSeconds) {
  // This blocks until the continuation has run. The work happens on the main queue, so calling it
  // from there would block the very thread that has to deliver the outcome.
  OneShot<LocateOutcome> done;
  start(timeoutSeconds, [done](LocateOutcome outcome) { done.resume(std::move(outcome)); });
  LocateOutcome outcome = done.wait();
  if (HelperError* error = std::get_if<HelperError>(&outcome)) throw std::move(*error);
  return std::get<LocationFix>(outcome);
}

void OneShotLocator::start(double timeoutSeconds, LocateContinuation continuation) {
  const std::shared_ptr<MainQueue> queue = mainQueue_.lock();
  // Without a queue no timer or delegate call could follow, so the error is delivered at once and
  // a waiting locate() returns.
  if (!queue) {
    continuation(locatingFailed("the program is shutting down"));
    return;
  }
  queue->post([self = shared_from_this(), timeoutSeconds,
               continuation = std::move(continuation)]() mutable {
    self->begin(timeoutSeconds, std::move(continuation));
  });
}

void OneShotLocator::begin(double timeoutSeconds, LocateContinuation continuation) {
  // The error goes to the new caller's continuation only; the first request and its stored
  // continuation stay untouched.
  if (started_) {
    continuation(locatingFailed("a locator looks for the location only once"));
    return;
  }
  started_ = true;
  const std::shared_ptr<MainQueue> queue = mainQueue_.lock();
  if (!queue) {
    continuation(locatingFailed("the program is shutting down"));
    return;
  }
  // Set before the manager is asked: the delegate methods ignore calls while there is no
  // continuation, and the retry decision reads the deadline.
  continuation_ = std::move(continuation);
  deadline_ = MainQueue::Clock::now() + queueDuration(timeoutSeconds);
  // Never cancelled, and it keeps the locator alive until the deadline; after a finish it
  // finds no continuation and does nothing.
  queue->postAfter(queueDuration(timeoutSeconds), [self = shared_from_this(), timeoutSeconds] {
    self->finish(locateTimeout(timeoutSeconds));
  });
  try {
    // The manager gets only a weak pointer, since the locator owns the manager and a strong one
    // would form a cycle.
    manager_ = managers_->makeManager(weak_from_this());
    // Only needed for this one manager; letting go of it keeps the pending deadline from
    // holding the service (and through it the queue) alive.
    managers_.reset();
    manager_->setDesiredAccuracy(location_accuracy::hundredMeters);
    manager_->requestLocation();
  } catch (const std::exception& error) {
    finish(locatingFailed(error.what()));
  }
}

void OneShotLocator::didUpdateLocations(const std::vector<LocationFix>& fixes) {
  // An answer that arrives after the request has ended is dropped here.
  if (!continuation_) return;
  // Newest first; a negative horizontal accuracy marks a fix without a usable position.
  for (auto fix = fixes.rbegin(); fix != fixes.rend(); ++fix) {
    // With accuracies 30 and then -1, the newest fix is skipped and the one with 30 m is
    // delivered. If none is usable, another request follows, with the deadline timer as the only
    // limit.
    if (fix->horizontalAccuracy >= 0) {
      finish(*fix);
      return;
    }
  }
  retrySoon();
}

void OneShotLocator::didFailWithError(const LocationError& error) {
  if (!continuation_) return;
  // With a 20 s limit and the default margin of 1.5 s, an unknown location at 18 s is tried again,
  // while at 19 s it ends the request with the service's own description.
  if (error.code == location_error::locationUnknown &&
      MainQueue::Clock::now() + pacing_.unknownRetryMargin < deadline_) {
    retrySoon();
    return;
  }
  if (error.code == location_error::denied) {
    finish(deniedWhileAsking());
    return;
  }
  finish(locatingFailed(error.description));
}

void OneShotLocator::retrySoon() {
  const std::shared_ptr<MainQueue> queue = mainQueue_.lock();
  if (!queue) return;
  // Held weakly, so a waiting retry does not prolong the locator's life. The request may also have
  // ended during the delay, hence the checks for continuation and manager.
  queue->postAfter(pacing_.retryDelay, [weak = weak_from_this()] {
    const std::shared_ptr<OneShotLocator> self = weak.lock();
    if (!self || !self->continuation_ || !self->manager_) return;
    self->manager_->requestLocation();
  });
}

void OneShotLocator::finish(LocateOutcome outcome) {
  if (!continuation_) return;
  // The continuation is taken out before anything else is called, so a nested or later finish()
  // finds it empty and it cannot run twice.
  LocateContinuation continuation = std::exchange(continuation_, nullptr);
  if (manager_) {
    manager_->stopUpdatingLocation();
    // Detached before the manager is released, and both before the continuation runs, so the
    // caller gets the outcome with the manager already gone.
    manager_->setDelegate({});
    manager_.reset();
  }
  continuation(std::move(outcome));
}

}  // namespace mirl
