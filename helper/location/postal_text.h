// A postal address laid out as a mailing label in its country's order, and that label on one line.
#pragma once

#include <string>

namespace mirl {

// The parts of a postal address; any may be empty.
struct PostalParts {
  std::string street;
  std::string subLocality;
  std::string city;
  std::string subAdministrativeArea;
  std::string state;
  std::string postalCode;
  std::string country;
  std::string isoCountryCode;  // chooses the layout; either case
};

// The label's lines joined with '\n', empty parts and lines left out. Street first with
// "city state postal-code" (the default, as in the United States), "postal-code city" (most
// of continental Europe), city and postal code on lines of their own (Britain, Ireland), or
// from the country down to the street (China, Japan, Korea, Taiwan).
std::string mailingLabel(const PostalParts& address);

// True where the house number follows the street name ("Unter den Linden 77"): most of the
// countries that write the postal code before the city.
bool houseNumberFollowsStreet(const std::string& isoCountryCode);

// Text split at every line break, each piece trimmed of blanks, empty pieces dropped, the rest
// joined with ", ".
std::string joinedLines(const std::string& text);

}  // namespace mirl
