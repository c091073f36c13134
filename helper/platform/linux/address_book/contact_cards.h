// Contacts read from vCards and written back into them: which vCard properties hold each key.
#pragma once

#include <string>
#include <vector>

#include "platform/contact_store.h"
#include "platform/privacy_state.h"
#include "platform/linux/address_book/vcard/card.h"

namespace mirl {

// The contact a card describes, holding `keys` (and its identifier, `identifier`).
Contact contactFromCard(const vcard::Card& card, const std::string& identifier, const KeySet& keys);

// Empties every property outside `keys` (the identifier stays) and records `keys` as held.
void keepOnly(Contact& contact, const KeySet& keys);

// Writes the keys `contact` holds into `card`, rewriting only the properties whose values
// differ from what the card says, so whatever this program does not model (and every key the
// contact was fetched without) stays as it was. Keeps FN in step with the name, and adds N and
// FN where the card's version requires them and it has none.
void writeContactIntoCard(vcard::Card& card, const Contact& contact);

// A fresh card of what `contact` holds, with its identifier as UID.
vcard::Card cardOfContact(const Contact& contact);

// The keys the privacy state withholds from this program, as keys.
KeySet withheldKeys(PrivacyState& privacy);

// Throws 100 unless contacts are allowed, and 102 when `keys` asks for a withheld one.
void checkContactAccess(PrivacyState& privacy, const KeySet& keys);

// What a vCard export holds: every key but the withheld ones (a withheld property is simply not
// written).
KeySet exportedVCardKeys(PrivacyState& privacy);

// The contacts as one vCard text, a fresh card each.
std::string vCardTextOf(const std::vector<Contact>& contacts);

// The name a card shows as FN: the formatted full name, else the organization, the first
// email or phone; empty when it has none of them.
std::string cardDisplayName(const Contact& contact);

// Where the card's contact goes in the person's default order: by family name, then given
// name; one without a family name by the first name part it has, an organization by its name.
// Keys compare as byte strings.
std::string contactSortKey(const vcard::Card& card, const std::string& identifier);

}  // namespace mirl
