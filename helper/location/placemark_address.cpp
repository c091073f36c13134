/*
 * Maps a geocoder's placemark to a postal address and has the shared address formatter write it on
 * one line. Absent fields become empty strings, and the country code decides on which side of the
 * street name the house number goes.
 */
#include "location/placemark_address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "bridge/params.h"
#include "contacts/address_line.h"

namespace mirl {
namespace {

std::string textOf(const std::optional<std::string>& text) { return text.value_or(""); }

std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Where the house number follows the street name ("Unter den Linden 77").
bool numberFollowsStreet(std::string_view countryCode) {
  // The comparison is exact, so the code must already be in lower case. A code not listed, such as
  // "fr" or an empty one, puts the number first.
  constexpr std::array<std::string_view, 22> codes{
      "at", "be", "ch", "cz", "de", "dk", "es", "fi", "gr", "hr", "hu",
      "is", "it", "li", "nl", "no", "pl", "pt", "ro", "se", "si", "sk"};
  return std::find(codes.begin(), codes.end(), countryCode) != codes.end();
}

}  // namespace

PostalAddress placemarkPostalAddress(const Placemark& placemark) {
  PostalAddress address;
  // Must come before the street is built, which depends on the lower-case code: "DE" would not
  // match "de".
  address.isoCountryCode = lowerCased(textOf(placemark.isoCountryCode));
  const std::string number = textOf(placemark.subThoroughfare);
  const std::string street = textOf(placemark.thoroughfare);
  // Trimming removes the space left over when one part is missing: no number and "Main Street"
  // give " Main Street", then "Main Street".
  address.street = trimmed(numberFollowsStreet(address.isoCountryCode) ? street + " " + number
                                                                        : number + " " + street);
  address.city = textOf(placemark.locality);
  address.state = textOf(placemark.administrativeArea);
  address.postalCode = textOf(placemark.postalCode);
  address.country = textOf(placemark.country);
  return address;
}

std::string placemarkAddressLine(const Placemark& placemark) {
  return addressLine(placemarkPostalAddress(placemark));
}

}  // namespace mirl
