// Writing cards as vCard 3.0 text: CRLF line ends, lines folded at 75 octets, escaped values.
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

// One content line folded so that no physical line passes 75 octets (CRLF not counted), each
// continuation starting with a space, never inside a UTF-8 sequence. Ends with CRLF.
std::string foldLine(std::string_view line);

}  // namespace mirl::vcard
