/*
 * Answers a coordinate with a city found in a spatial index, either directly on the calling thread
 * or in a step of the main queue; both ways go through LazyIndex::answer. The index sits behind a
 * shared pointer that queued steps also hold, so it outlives the geocoder while one of them waits.
 * A coordinate off the globe and one with no city in reach both give noResult, told apart by their
 * descriptions.
 */
#include "platform/linux/location/offline_geocoder.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/linux/location/geonames_cities.h"
#include "platform/pending_lookup.h"

namespace mirl {

namespace {

// Also serves coordinates that failed isCoordinate. A value such as 1e300 needs more than 64
// characters; snprintf then cuts the text short and still terminates it.
std::string coordinateText(double latitude, double longitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5f, %.5f", latitude, longitude);
  return text;
}

bool isCoordinate(double latitude, double longitude) {
  return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 &&
         std::abs(longitude) <= 180;
}

Placemark cityPlacemark(const CityRecord& city) {
  Placemark placemark;
  placemark.name = city.name;
  placemark.locality = city.name;
  placemark.administrativeArea = city.state;
  placemark.country = city.country;
  placemark.isoCountryCode = city.countryCode;
  placemark.timeZone = city.timeZone;
  placemark.hasPostalAddress = true;
  // The city's own position, not the point that was asked about.
  placemark.latitude = city.latitude;
  placemark.longitude = city.longitude;
  return placemark;
}

GeocodeAnswer noResult(std::string description) {
  return {{}, GeocodeError{geocode_error::noResult, std::move(description)}};
}

}  // namespace

const PlaceIndex& OfflineGeocoder::LazyIndex::get() {
  // Threads that arrive during the build wait for it. If the build throws, the flag stays unset
  // and the next call tries again.
  std::call_once(built, [this] { index = std::make_unique<const PlaceIndex>(cityPlaces()); });
  return *index;
}

OfflineGeocoder::OfflineGeocoder(std::shared_ptr<MainQueue> mainQueue)
    : mainQueue_(std::move(mainQueue)), index_(std::make_shared<LazyIndex>()) {}

std::size_t OfflineGeocoder::prepare() const { return index_->get().size(); }

GeocodeAnswer OfflineGeocoder::lookup(double latitude, double longitude) const {
  return index_->answer(latitude, longitude);
}

GeocodeAnswer OfflineGeocoder::LazyIndex::answer(double latitude, double longitude) {
  // Tested before get(), so a bad coordinate does not trigger the build.
  if (!isCoordinate(latitude, longitude)) {
    return noResult("There is no place at " + coordinateText(latitude, longitude) +
                    ": that is not a coordinate on Earth.");
  }
  const std::optional<PlaceHit> hit = get().nearestInReach(latitude, longitude);
  if (!hit) {
    return noResult("No place of the offline gazetteer lies near " +
                    coordinateText(latitude, longitude) + ".");
  }
  return {{cityPlacemark(cityRecord(hit->id))}, std::nullopt};
}

std::shared_ptr<GeocodeLookup> OfflineGeocoder::reverseGeocode(double latitude,
                                                               double longitude,
                                                               GeocodeCompletion completion) {
  auto pending = std::make_shared<PendingLookup>(mainQueue_, std::move(completion));
  // The step holds the index rather than this object, and the lookup, so the completion
  // comes even when the caller keeps no handle. A lookup cancelled first costs nothing.
  mainQueue_->post([index = index_, pending, latitude, longitude] {
    if (!pending->busy()) return;
    pending->finish(index->answer(latitude, longitude));
  });
  return pending;
}

}  // namespace mirl
