// The address of a coordinate from the platform's geocoder, bounded by a time limit.
#pragma once

#include <functional>
#include <memory>
#include <variant>

#include "bridge/helper_error.h"
#include "bridge/json.h"
#include "bridge/main_queue.h"
#include "location/coordinate.h"
#include "platform/geocoder.h"

namespace mirl {

// The placemark object (or the not-found object), or the failure to report.
using GeocodeOutcome = std::variant<Json, HelperError>;
using GeocodeContinuation = std::function<void(GeocodeOutcome)>;

// Starts the lookup on the main queue and returns at once. When `timeoutSeconds` pass first,
// the lookup is cancelled, and the geocoder's completion then reports the cancel, so the
// continuation runs exactly once, on the main queue, whichever comes first.
void startReverseGeocode(std::shared_ptr<Geocoder> geocoder, std::shared_ptr<MainQueue> mainQueue,
                         Coordinate place, double timeoutSeconds, GeocodeContinuation continuation);

// The same, waited for on the calling thread (never the main queue's): the placemark object
// or the not-found object; throws HelperError (execution_failed, timeout).
Json reverseGeocode(std::shared_ptr<Geocoder> geocoder, std::shared_ptr<MainQueue> mainQueue,
                    Coordinate place, double timeoutSeconds);

// What a geocoder's answer means: the first placemark, not found (no result, partial result,
// or nothing at all), or an error with its message; a cancel is the time limit running out.
GeocodeOutcome geocodeOutcome(const GeocodeAnswer& answer, double timeoutSeconds);

}  // namespace mirl
