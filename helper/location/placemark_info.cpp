/*
 * Converts a placemark into a flat JSON object that holds only keys with text, so a reader must
 * expect any key except found to be missing. The one-line postal address is added last, and only
 * if the placemark says it has one.
 */
#include "location/placemark_info.h"

#include <optional>
#include <string>

#include "bridge/params.h"
#include "location/placemark_address.h"

namespace mirl {
namespace {

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

// House number and street, those present, one space between, blanks trimmed at both ends.
std::string streetOf(const Placemark& placemark) {
  std::string street;
  // The number comes first whatever the country: 77 and "Unter den Linden" give "77 Unter den
  // Linden" here, while the postal address behind formatted uses "Unter den Linden 77" for "de".
  if (placemark.subThoroughfare) street = *placemark.subThoroughfare;
  if (placemark.thoroughfare) {
    if (placemark.subThoroughfare) street += ' ';
    street += *placemark.thoroughfare;
  }
  return trimmed(street);
}

}  // namespace

Json placemarkInfo(const Placemark& placemark) {
  Json info = {{"found", true}};
  // Absent and empty texts are treated alike; a text of blanks alone is still added, as nothing is
  // trimmed here.
  const auto add = [&](const char* key, const std::optional<std::string>& text) {
    if (hasText(text)) info[key] = *text;
  };
  add("name", placemark.name);
  if (std::string street = streetOf(placemark); !street.empty()) info["street"] = std::move(street);
  add("sub_locality", placemark.subLocality);
  add("locality", placemark.locality);
  add("sub_administrative_area", placemark.subAdministrativeArea);
  add("administrative_area", placemark.administrativeArea);
  add("postal_code", placemark.postalCode);
  add("country", placemark.country);
  add("country_code", placemark.isoCountryCode);
  add("ocean", placemark.ocean);
  add("inland_water", placemark.inlandWater);
  add("time_zone", placemark.timeZone);
  if (placemark.hasPostalAddress) {
    // A placemark can have a postal address whose fields are all empty, so the line is checked as
    // well.
    if (std::string line = placemarkAddressLine(placemark); !line.empty()) {
      info["formatted"] = std::move(line);
    }
  }
  return info;
}

Json notFoundPlace() { return {{"found", false}}; }

}  // namespace mirl
