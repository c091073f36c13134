// The platform's reverse geocoder: turns a coordinate into placemarks, asynchronously.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirl {

// What the service knows about one place. Every text is absent when the service has nothing
// for it; which fields a placemark carries is the service's business.
struct Placemark {
  std::optional<std::string> name;
  std::optional<std::string> subThoroughfare;  // house number
  std::optional<std::string> thoroughfare;     // street
  std::optional<std::string> subLocality;
  std::optional<std::string> locality;  // city
  std::optional<std::string> subAdministrativeArea;
  std::optional<std::string> administrativeArea;  // state, province
  std::optional<std::string> postalCode;
  std::optional<std::string> country;
  std::optional<std::string> isoCountryCode;
  std::optional<std::string> ocean;
  std::optional<std::string> inlandWater;
  std::optional<std::string> timeZone;  // an IANA identifier such as "Europe/Berlin"
  // True when the address fields above (street, sub-locality, locality, sub-administrative
  // area, administrative area, postal code, country, ISO country code) form a postal address
  // that a postal formatter may lay out.
  bool hasPostalAddress = false;
  // Where the place itself lies, in degrees.
  double latitude = 0;
  double longitude = 0;
};

// The geocoder's error domain: the numbers are those of CoreLocation's CLError.
namespace geocode_error {
inline constexpr int network = 2;         // the service could not be reached
inline constexpr int noResult = 8;        // nothing lies at or near the coordinate
inline constexpr int partialResult = 9;   // the service found only part of an answer
inline constexpr int cancelled = 10;      // the lookup was cancelled before it finished
}  // namespace geocode_error

struct GeocodeError {
  int code = 0;             // one of geocode_error, or another number for any other failure
  std::string description;  // a developer-readable sentence
};

// What a lookup delivers: the placemarks found (best first) or an error. Both may be empty,
// which the caller reads as "nothing found".
struct GeocodeAnswer {
  std::vector<Placemark> placemarks;
  std::optional<GeocodeError> error;
};

// Called once per lookup, on the main queue.
using GeocodeCompletion = std::function<void(GeocodeAnswer answer)>;

// One lookup in progress, owned by the request that started it.
class GeocodeLookup {
 public:
  virtual ~GeocodeLookup() = default;
  // While the completion has not run yet: makes it run with geocode_error::cancelled instead
  // of the answer. Afterwards it does nothing. Call it on the main queue.
  virtual void cancel() = 0;
  // True from the start of the lookup until its completion has been scheduled.
  virtual bool busy() const = 0;
};

// Shaped as CLGeocoder's contract, which the location methods rely on:
// - reverseGeocode is called on the main queue and returns at once; it never calls the
//   completion itself.
// - The completion runs exactly once, on the main queue, with placemarks or an error.
// - cancel() before the answer turns it into a geocode_error::cancelled error, reported once.
// Each call is its own lookup, so concurrent requests share no lookup state.
class Geocoder {
 public:
  virtual ~Geocoder() = default;
  virtual std::shared_ptr<GeocodeLookup> reverseGeocode(double latitude, double longitude,
                                                        GeocodeCompletion completion) = 0;
};

}  // namespace mirl
