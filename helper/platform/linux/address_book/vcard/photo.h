// Embedded pictures (PHOTO, LOGO): base64 with ENCODING=b, and the data: URIs of vCard 4.0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

// The picture's bytes and its format as a TYPE word ("JPEG", "PNG"; empty when unstated).
struct Photo {
  std::string format;
  std::string bytes;
  bool operator==(const Photo&) const = default;
};

std::string base64Encode(std::string_view bytes);
// Ignores white space; padding may be missing. Absent for any other character outside the
// alphabet or a length that cannot be base64.
std::optional<std::string> base64Decode(std::string_view text);

// The embedded picture of a property: ENCODING=b (or 2.1's BASE64) with TYPE=JPEG or
// TYPE=image/jpeg, or a value "data:image/jpeg;base64,...". Absent for a picture by reference
// (VALUE=uri with an http: address) or undecodable data.
std::optional<Photo> photoOf(const Property& property);

// PHOTO;ENCODING=b;TYPE=JPEG:... (the TYPE left out when the format is empty).
Property photoProperty(const Photo& photo, std::string_view name = "PHOTO");

}  // namespace mirl::vcard
