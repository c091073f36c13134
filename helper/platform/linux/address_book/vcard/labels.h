// Labels of phones, emails, addresses and URLs: TYPE words for the standard ones, an itemN group
// with X-ABLabel for the rest, read and written as address-book label constants.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/contact_labels.h"
#include "platform/linux/address_book/vcard/card.h"

namespace mirl::vcard {

namespace label = ::mirl::contact_label;

// The label of a property of `card`: the X-ABLabel of its group when it has one, else what its
// TYPE words say for its kind (TEL knows cell/mobile, iPhone, main, fax, pager besides home,
// work, other; a khard-style X-Word type is the custom label "Word"). Absent when neither says
// anything; PREF, VOICE, INTERNET and the other technical types are not labels.
std::optional<std::string> labelOf(const Card& card, const Property& property);

// Whether the property is marked preferred (TYPE=pref, or PREF=1 of vCard 4.0).
bool isPreferred(const Property& property);

// Appends `property` (TEL, EMAIL, ADR, URL, ...) with `label` as others read it: a standard label
// of its kind as TYPE words, anything else in a fresh itemN group beside an X-ABLabel line. Its
// own TYPE and group are replaced. Returns the appended property.
Property& addLabelled(Card& card, Property property, std::optional<std::string_view> label, bool preferred = false);

// The text of a companion line in the property's group, such as the X-ABADR country code beside
// an address; absent when the property is ungrouped or its group has no such line.
std::optional<std::string> companionOf(const Card& card, const Property& property, std::string_view name);

// Puts a companion line beside card.properties[index], first moving that property into a fresh
// itemN group when it has none; an existing companion of that name is replaced.
void setCompanion(Card& card, size_t index, std::string_view name, std::string_view text);

// Removes every property of that name together with the X-ABLabel and X-ABADR lines of the
// groups they leave otherwise empty: what replacing a whole list of phones or emails needs. The
// properties of that name at the positions `keep` lists (counted among those of that name) stay
// as they are. Returns where the rest of the list belongs in the card as it is left, so that it
// is written where its old entries stood: the place of the first removed property after the
// last kept one; else just after the last kept one and the lines of its group that follow it.
// Absent when the card held no property of that name.
std::optional<std::size_t> removeLabelled(Card& card, std::string_view name, const std::vector<std::size_t>& keep = {});

}  // namespace mirl::vcard
