// Contact groups as CardDAV group vCards, and the identifiers that their member lists name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

// Whether the card is a group rather than a person or company: X-ADDRESSBOOKSERVER-KIND:group
// (Apple and CardDAV servers) or KIND:group (vCard 4.0).
bool isGroupCard(const Card& card);

// The identifiers of a group's members from X-ADDRESSBOOKSERVER-MEMBER and MEMBER lines, with
// the "urn:uuid:" prefix removed, in order, each once.
std::vector<std::string> groupMembers(const Card& card);

// The card's identifier: UID, or else Apple's X-ABUID without its ":ABPerson" tail; a
// "urn:uuid:" prefix removed. Absent when the card has neither.
std::optional<std::string> cardUid(const Card& card);

// A group vCard as Apple and CardDAV servers keep them: FN and N of the name, UID,
// X-ADDRESSBOOKSERVER-KIND:group and one X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:... per member.
Card groupCard(std::string_view uid, std::string_view name, const std::vector<std::string>& memberUids);

// Replaces the member lines of a group card (both spellings) with the 3.0 ones for these members.
void setGroupMembers(Card& card, const std::vector<std::string>& memberUids);

// Removes the member lines (either spelling) naming this member, leaving every other line as
// written; false when there were none.
bool removeGroupMember(Card& card, const std::string& memberUid);

}  // namespace mirl::vcard
