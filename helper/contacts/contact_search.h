// Finding contacts: walking the address book, matching a search text against names, emails and
// phone digits, and looking a contact up by name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/contact_store.h"

namespace mirl {

// The texts of a contact a search compares, folded once: its names (see ContactSearch::names)
// folded and squashed-then-folded, its emails folded, the digits of its phone numbers.
struct SearchTexts : ContactDigest {
  std::vector<std::string> names;
  std::vector<std::string> squashedNames;
  std::vector<std::string> emails;
  std::vector<std::string> phoneDigits;

  explicit SearchTexts(const Contact& contact);
};

// A matcher built from one search text.
struct ContactSearch {
  std::string text;
  std::string squashed;
  std::optional<std::string> digits;  // present when the text reads as a phone number

  explicit ContactSearch(std::string searchText);

  // The texts a contact is known by: display name, nickname, organization, family+given,
  // given+family (the last two always present, possibly empty).
  static std::vector<std::string> names(const Contact& contact);
  bool matchesName(const Contact& contact) const { return matchesName(SearchTexts(contact)); }
  bool matchesName(const SearchTexts& texts) const;
  // A name, an email, or (for a phone-like text) a number's digits.
  bool matchesAny(const Contact& contact) const { return matchesAny(SearchTexts(contact)); }
  bool matchesAny(const SearchTexts& texts) const;
  // The test of a store's contacts by matchesName (or matchesAny, with `anyField`); it lives
  // as long as the search.
  ContactTest test(bool anyField) const;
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
// The same, of the contacts holding summaryKeys() that the search matches (by name, or with
// `anyField` by any field it compares).
void eachMatch(ContactStore& store, const std::optional<std::string>& groupIdentifier, const ContactSearch& search,
               bool anyField, const std::function<bool(const Contact&)>& body);

// Contacts whose names match, and of those the ones with a name equal to it (squashed).
struct NameMatches {
  std::vector<Contact> all;
  std::vector<Contact> exact;
};
NameMatches findByName(ContactStore& store, const std::string& name);

}  // namespace mirl
