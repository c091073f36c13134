// The reverse geocoder that runs here: the nearest GeoNames city, offline.
#pragma once

#include <memory>
#include <mutex>

#include "bridge/main_queue.h"
#include "platform/geocoder.h"
#include "platform/linux/location/place_index.h"

namespace mirl {

// Answers with the nearest city of the GeoNames table (cities of about 15,000 people and
// more, and capitals) that lies within its reach of the coordinate (placeReachMetres), or
// with geocode_error::noResult. It never needs the network, so it never reports
// geocode_error::network. The index is built on the first lookup, once for this object.
class OfflineGeocoder final : public Geocoder {
 public:
  explicit OfflineGeocoder(std::shared_ptr<MainQueue> mainQueue);

  // The lookup runs as a step of the main queue; its completion follows as another step.
  std::shared_ptr<GeocodeLookup> reverseGeocode(double latitude, double longitude,
                                                GeocodeCompletion completion) override;

  // The same answer, computed on the calling thread (any thread).
  GeocodeAnswer lookup(double latitude, double longitude) const;

  // Builds the index now if no lookup has yet; returns the number of places in it.
  std::size_t prepare() const;

 private:
  struct LazyIndex {
    std::once_flag built;
    std::unique_ptr<const PlaceIndex> index;
    const PlaceIndex& get();
    GeocodeAnswer answer(double latitude, double longitude);
  };

  std::shared_ptr<MainQueue> mainQueue_;
  std::shared_ptr<LazyIndex> index_;  // shared with lookups still queued
};

}  // namespace mirl
