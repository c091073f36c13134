// The postal address of a placemark, written on one line by the address book's postal formatter.
#pragma once

#include <string>

#include "platform/geocoder.h"
#include "platform/postal_address.h"

namespace mirl {

// The placemark's address fields as a postal address: the street as the country writes it
// (house number after the street name in most of continental Europe, before it elsewhere),
// city, state, postal code, country, and the country code in lower case.
PostalAddress placemarkPostalAddress(const Placemark& placemark);

// That address as a mailing label with its lines joined by ", "; empty when it has no text.
std::string placemarkAddressLine(const Placemark& placemark);

}  // namespace mirl
