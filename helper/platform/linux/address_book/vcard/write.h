// Writing cards as vCard 3.0 text (CRLF line ends, lines folded at 75 octets, escaped values),
// and single properties as 3.0 or 2.1 content lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

// BEGIN:VCARD, VERSION, the card's properties in order, END:VCARD. The version is 4.0 for a card
// read as 4.0 and 3.0 for every other. A line break inside a raw value is written as \n, and
// a parameter value is quoted when it holds ';', ':' or ','; a '"' (which 3.0 cannot carry in a
// parameter) becomes "'". Throws std::invalid_argument for a property or parameter name that is
// empty or holds characters other than letters, digits, '-' and '_' (a fault of the caller).
std::string writeCard(const Card& card);

// The cards one after another.
std::string writeCards(const std::vector<Card>& cards);

// One content line folded so that no physical line passes 75 octets (the line end not counted),
// each continuation starting with a space, never inside a UTF-8 sequence. Each physical line
// ends with `lineEnd`.
std::string foldLine(std::string_view line, std::string_view lineEnd = "\r\n");

// The property as one unfolded vCard 3.0 content line, without a line end (the rules of
// writeCard).
std::string contentLine(const Property& p);

// The property as one unfolded vCard 2.1 content line, without a line end: TYPE values as bare
// parameters, BASE64 for ENCODING=b, and a value with line breaks, other control characters,
// non-ASCII bytes or trailing white space in quoted-printable (with CHARSET=UTF-8 when it is not
// ASCII). A long line is not folded: 2.1 readers differ on folds, never on a long line.
std::string legacyContentLine(const Property& p);

}  // namespace mirl::vcard
