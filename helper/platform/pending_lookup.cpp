#include "platform/pending_lookup.h"

#include <utility>

namespace mirl {

PendingLookup::PendingLookup(std::shared_ptr<MainQueue> mainQueue, GeocodeCompletion completion)
    : mainQueue_(std::move(mainQueue)), completion_(std::move(completion)) {}

bool PendingLookup::finish(GeocodeAnswer answer) {
  GeocodeCompletion completion;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!completion_) return false;
    completion = std::exchange(completion_, nullptr);
  }
  // Never inside the caller's own step: the completion always runs later, as the platform's
  // geocoder never calls it from within the call that started or cancelled the lookup.
  const std::shared_ptr<MainQueue> mainQueue = mainQueue_.lock();
  if (!mainQueue) return true;  // the program is ending; nobody waits any more
  mainQueue->post([completion = std::move(completion), answer = std::move(answer)]() mutable {
    completion(std::move(answer));
  });
  return true;
}

void PendingLookup::cancel() { finish(GeocodeAnswer{{}, cancelledGeocode()}); }

bool PendingLookup::busy() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<bool>(completion_);
}

GeocodeError cancelledGeocode() {
  return {geocode_error::cancelled, "The geocoding lookup was cancelled before it finished."};
}

}  // namespace mirl
