// Finding contacts: walking the address book, matching a search text against names, emails and
// phone digits, and looking a contact up by name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/contact_store.h"

namespace mirl {

// A matcher built from one search text.
struct ContactSearch {
  std::string text;
  std::string squashed;
  std::optional<std::string> digits;  // present when the text reads as a phone number

  explicit ContactSearch(std::string searchText);

  // The texts a contact is known by: display name, nickname, organization, family+given,
  // given+family (the last two always present, possibly empty).
  std::vector<std::string> names(const Contact& contact) const;
  bool matchesName(const Contact& contact) const;
  // A name, an email, or (for a phone-like text) a number's digits.
  bool matchesAny(const Contact& contact) const;
  // Whether a name squashes to exactly `squashedText`.
  bool exactName(const Contact& contact, const std::string& squashedText) const;

 private:
  std::string folded_;          // foldedText(text)
  std::string foldedSquashed_;  // foldedText(squashed)
};

// Calls `body` for every contact (of the group, when given) holding `keys`, in the address
// book's order, until it returns false. Store failures are mapped without an id.
void eachContact(ContactStore& store, const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                 const std::function<bool(const Contact&)>& body);

// Contacts whose names match, and of those the ones with a name equal to it (squashed).
struct NameMatches {
  std::vector<Contact> all;
  std::vector<Contact> exact;
};
NameMatches findByName(ContactStore& store, const std::string& name);

}  // namespace mirl
