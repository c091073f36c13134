/*
 * Finds the address of a coordinate by starting a lookup on the main queue, setting a time limit
 * beside it, and turning whatever answer arrives into a placemark object, a not-found object or an
 * error. The time limit does not answer the caller itself: it cancels the lookup, and the
 * geocoder's completion carries that cancel through the same mapping as any other answer. The
 * blocking form waits on the asynchronous one, so it has to run off the main queue, which must
 * stay free to do the lookup.
 */
#include "location/reverse_geocode.h"

#include <exception>
#include <optional>
#include <utility>

#include "bridge/one_shot.h"
#include "location/placemark_info.h"
#include "location/time_limit.h"

namespace mirl {
namespace {

HelperError lookupFailed(const std::string& reason) {
  return HelperError(code::executionFailed, "Looking up the address failed: " + reason);
}

// Touched only on the main queue: the time-limit step, released early once the answer is in.
struct LookupTimer {
  // Empty until the time-limit step is posted, and it stays empty when the geocoder threw or
  // returned no lookup; the completion then has nothing to cancel.
  std::optional<MainQueue::TimerId> id;
};

void beginLookup(const std::shared_ptr<Geocoder>& geocoder,
                 const std::shared_ptr<MainQueue>& mainQueue, Coordinate place,
                 double timeoutSeconds, GeocodeContinuation continuation) {
  // Shared because the completion is built before the time-limit step exists and must see the id
  // that is filled in later.
  auto timer = std::make_shared<LookupTimer>();
  std::shared_ptr<GeocodeLookup> lookup;
  try {
    lookup = geocoder->reverseGeocode(
        place.latitude, place.longitude,
        [weakQueue = std::weak_ptr<MainQueue>(mainQueue), timer, timeoutSeconds,
         continuation](GeocodeAnswer answer) {
          const std::shared_ptr<MainQueue> queue = weakQueue.lock();
          if (queue && timer->id) queue->cancel(*timer->id);
          continuation(geocodeOutcome(answer, timeoutSeconds));
        });
  } catch (const std::exception& error) {
    // The geocoder never took the completion, so nothing else will answer.
    continuation(lookupFailed(error.what()));
    return;
  }
  if (!lookup) return;  // nothing to cancel; the completion still comes
  // The answer always comes as a later step of the queue, so the id is in place before it.
  timer->id = mainQueue->postAfter(queueDuration(timeoutSeconds), [lookup] {
    // A finished lookup is left alone. Cancelling a running one brings its completion, which
    // reports the timeout.
    if (lookup->busy()) lookup->cancel();
  });
}

}  // namespace

GeocodeOutcome geocodeOutcome(const GeocodeAnswer& answer, double timeoutSeconds) {
  // Placemarks win: an answer that carries both a placemark and an error still counts as found.
  if (!answer.placemarks.empty()) return placemarkInfo(answer.placemarks.front());
  if (!answer.error) return notFoundPlace();
  switch (answer.error->code) {
    case geocode_error::noResult:
    case geocode_error::partialResult:
      return notFoundPlace();
    case geocode_error::network:
      return HelperError(code::executionFailed,
                         "Looking up the address needs the internet (or Apple's geocoding service "
                         "is limiting requests; wait a minute).");
    // The time-limit step is what cancels a lookup here, so the message speaks of the limit: 20.9
    // seconds reads "more than 20 s".
    case geocode_error::cancelled:
      return HelperError(code::timeout, "Looking up the address took more than " +
                                            wholeSecondsText(timeoutSeconds) +
                                            " s (it needs the internet).");
    default:
      return lookupFailed(answer.error->description);
  }
}

void startReverseGeocode(std::shared_ptr<Geocoder> geocoder, std::shared_ptr<MainQueue> mainQueue,
                         Coordinate place, double timeoutSeconds, GeocodeContinuation continuation) {
  // Taken first, because the capture below moves mainQueue out and leaves it null.
  MainQueue& queue = *mainQueue;
  queue.post([geocoder = std::move(geocoder), mainQueue = std::move(mainQueue), place,
              timeoutSeconds, continuation = std::move(continuation)]() mutable {
    beginLookup(geocoder, mainQueue, place, timeoutSeconds, std::move(continuation));
  });
}

Json reverseGeocode(std::shared_ptr<Geocoder> geocoder, std::shared_ptr<MainQueue> mainQueue,
                    Coordinate place, double timeoutSeconds) {
  OneShot<GeocodeOutcome> done;
  startReverseGeocode(std::move(geocoder), std::move(mainQueue), place, timeoutSeconds,
                      [done](GeocodeOutcome outcome) { done.resume(std::move(outcome)); });
  GeocodeOutcome outcome = done.wait();
  // The failure crosses from the main queue as a value and becomes an exception only here, on the
  // calling thread.
  if (HelperError* error = std::get_if<HelperError>(&outcome)) throw std::move(*error);
  return std::get<Json>(std::move(outcome));
}

}  // namespace mirl
