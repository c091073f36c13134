// A placemark of the platform's geocoder as the JSON object the location methods answer with.
#pragma once

#include "bridge/json.h"
#include "platform/geocoder.h"

namespace mirl {

// `found` true, then each text the placemark has that is not empty: `name`, `street` (house
// number and street joined by a space), `sub_locality`, `locality`, `sub_administrative_area`,
// `administrative_area`, `postal_code`, `country`, `country_code`, `ocean`, `inland_water`,
// `time_zone`, and `formatted`, the postal address on one line when the placemark has one.
Json placemarkInfo(const Placemark& placemark);

// The object for a coordinate where nothing was found: only `found` = false.
Json notFoundPlace();

}  // namespace mirl
