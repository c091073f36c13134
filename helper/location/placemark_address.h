// The postal address of a placemark, written on one line by the postal formatter.
#pragma once

#include <string>

#include "platform/geocoder.h"

namespace mirl {

// The mailing label of the placemark's address fields with its lines joined by ", "; empty
// when the placemark has no address text at all.
std::string placemarkAddressLine(const Placemark& placemark);

}  // namespace mirl
