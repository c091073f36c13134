// A geocode lookup's completion, delivered once on the main queue: the answer or the cancel.
#pragma once

#include <memory>
#include <mutex>

#include "bridge/main_queue.h"
#include "platform/geocoder.h"

namespace mirl {

// Backends (and test fakes) hand this out as the lookup and call finish() with the answer;
// cancel() is finish() with the cancelled error. Whichever comes first schedules the
// completion on the main queue; everything later is ignored. Safe to call from any thread.
class PendingLookup final : public GeocodeLookup {
 public:
  PendingLookup(std::shared_ptr<MainQueue> mainQueue, GeocodeCompletion completion);

  // False when the completion was already scheduled and this answer is dropped.
  bool finish(GeocodeAnswer answer);
  void cancel() override;
  bool busy() const override;

 private:
  // Weak: work waiting on the queue holds lookups, so a strong hold here would be a cycle.
  std::weak_ptr<MainQueue> mainQueue_;
  mutable std::mutex lock_;
  GeocodeCompletion completion_;  // empty once scheduled
};

// The error a cancelled lookup reports.
GeocodeError cancelledGeocode();

}  // namespace mirl
