// Writing a card read from a file back as a careful person with a text editor would: only the
// lines of what changed are written anew, in the card's own version and line ends.
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

// The card's text for the place its source held. A property unchanged since it was read is
// written as the bytes it was read from (folding, quoted-printable soft breaks, CHARSET,
// quoting, line ends), and so is everything between properties: BEGIN, VERSION, blank lines,
// nested cards, END. A changed property is written anew in the place it had; a new one takes the
// place of a removed one of the same name, else follows the property before it in the card; a
// removed one is left out. New lines follow the card's version: a 2.1 card gets 2.1 lines (bare
// TYPE words, quoted-printable with CHARSET=UTF-8 where a value needs it, never folded), any
// other card 3.0 syntax folded at 75 octets. A card without a source is written as writeCard
// does.
std::string writeEditedCard(const Card& card);

}  // namespace mirl::vcard
