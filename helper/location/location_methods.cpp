/*
 * Answers the two location requests by chaining a one-shot locator and a reverse geocoder. A
 * request for the current place must first pass the permission guard, then gets a fix and looks up
 * the address of that fix. A request with a given coordinate goes straight to the lookup, and
 * there a failed lookup fails the whole request.
 */
#include "location/location_methods.h"

#include <exception>
#include <memory>

#include "bridge/local_time.h"
#include "location/coordinate.h"
#include "location/number_text.h"
#include "location/reverse_geocode.h"
#include "permissions/guards.h"

namespace mirl {

Json fixRow(const LocationFix& fix) {
  Json row = {
      {"latitude", fix.latitude},
      {"longitude", fix.longitude},
      {"accuracy_m", roundedToTenth(fix.horizontalAccuracy)},
      {"timestamp", localDateTimeText(fix.timestamp)},
  };
  // A negative vertical accuracy means the service has no altitude for this fix.
  if (fix.verticalAccuracy >= 0) row["altitude_m"] = roundedToTenth(fix.altitude);
  return row;
}

Json currentLocation(const Platform& platform, const LocationLimits& limits) {
  ensureLocation(*platform.privacy);
  // The locator must be owned by a shared_ptr, since it hands out shared and weak pointers to
  // itself. A new one is made per request because each locates only once.
  auto locator =
      std::make_shared<OneShotLocator>(platform.mainQueue, platform.locationManagers, limits.pacing);
  const LocationFix fix = locator->locate(limits.locate);

  Json result = fixRow(fix);
  // A fix is useful without its address, so a failure here leaves the position in the reply and
  // sets address to null. The two waits add up: with the default limits, up to 20 s for the fix
  // and then 6 s for the address.
  try {
    result["address"] = reverseGeocode(platform.geocoder, platform.mainQueue,
                                       {fix.latitude, fix.longitude}, limits.address);
  } catch (const HelperError& error) {
    result["address"] = nullptr;
    result["address_error"] = error.message;
  } catch (const std::exception& error) {
    result["address"] = nullptr;
    result["address_error"] = error.what();
  }
  return result;
}

Json geocodeCoordinate(const Platform& platform, const Params& params,
                       const LocationLimits& limits) {
  const Coordinate place = coordinate(params);
  Json result = reverseGeocode(platform.geocoder, platform.mainQueue, place, limits.geocode);
  // Added after the lookup, as it supplies the object; the values are those of the request,
  // unrounded.
  result["latitude"] = place.latitude;
  result["longitude"] = place.longitude;
  return result;
}

void registerLocation(Router& router, Platform& platform, LocationLimits limits) {
  // The handlers keep their own copy: the services are shared pointers, alive for the process.
  const Platform services = platform;
  router.add("location.get", [services, limits](const Params&) -> std::optional<Json> {
    return currentLocation(services, limits);
  });
  router.add("location.geocode", [services, limits](const Params& params) -> std::optional<Json> {
    return geocodeCoordinate(services, params, limits);
  });
}

}  // namespace mirl
