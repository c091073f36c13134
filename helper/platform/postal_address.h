// A postal address as the address book and the geocoder hand it over: street to country code.
#pragma once

#include <string>

namespace mirl {

// Plain texts, each possibly empty; `street` may span several lines. `isoCountryCode` is the
// two-letter code in lower case ("de", "cn"), which decides how the address is written.
struct PostalAddress {
  std::string street;
  std::string city;
  std::string state;
  std::string postalCode;
  std::string country;
  std::string isoCountryCode;
  bool operator==(const PostalAddress&) const = default;
};

}  // namespace mirl
