#include "location/placemark_address.h"

#include <optional>

#include "bridge/params.h"
#include "location/postal_text.h"

namespace mirl {
namespace {

std::string textOf(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

std::string placemarkAddressLine(const Placemark& placemark) {
  PostalParts address;
  const std::string number = textOf(placemark.subThoroughfare);
  const std::string street = textOf(placemark.thoroughfare);
  address.street = trimmed(houseNumberFollowsStreet(textOf(placemark.isoCountryCode))
                               ? street + " " + number
                               : number + " " + street);
  address.subLocality = textOf(placemark.subLocality);
  address.city = textOf(placemark.locality);
  address.subAdministrativeArea = textOf(placemark.subAdministrativeArea);
  address.state = textOf(placemark.administrativeArea);
  address.postalCode = textOf(placemark.postalCode);
  address.country = textOf(placemark.country);
  address.isoCountryCode = textOf(placemark.isoCountryCode);
  return joinedLines(mailingLabel(address));
}

}  // namespace mirl
