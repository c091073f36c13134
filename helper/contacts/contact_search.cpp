#include "contacts/contact_search.h"

#include <algorithm>

#include "contacts/contact_records.h"
#include "contacts/contact_rows.h"
#include "contacts/text_match.h"

namespace mirl {
namespace {

bool phoneLike(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || std::string_view("+-(). ").find(c) != std::string_view::npos; });
}

std::string part(const Contact& c, ContactKey key, const std::string& value) {
  return c.has(key) ? trimmedText(value) : std::string();
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

ContactSearch::ContactSearch(std::string searchText)
    : text(std::move(searchText)), squashed(squash(text)), folded_(foldedText(text)), foldedSquashed_(foldedText(squashed)) {
  if (phoneLike(text)) {
    std::string d = digitsOf(text);
    if (d.size() >= 3) digits = std::move(d);
  }
}

std::vector<std::string> ContactSearch::names(const Contact& c) const {
  std::vector<std::string> out{contactDisplayName(c)};
  if (std::string nick = part(c, ContactKey::nickname, c.nickname); !nick.empty()) out.push_back(std::move(nick));
  if (std::string org = part(c, ContactKey::organizationName, c.organizationName); !org.empty())
    out.push_back(std::move(org));
  const std::string family = part(c, ContactKey::familyName, c.familyName);
  const std::string given = part(c, ContactKey::givenName, c.givenName);
  out.push_back(family + given);
  out.push_back(given + family);
  return out;
}

bool ContactSearch::matchesName(const Contact& c) const {
  for (const std::string& name : names(c)) {
    if (!text.empty() && containsFolded(name, folded_)) return true;
    if (!squashed.empty() && containsFolded(squash(name), foldedSquashed_)) return true;
  }
  return false;
}

bool ContactSearch::matchesAny(const Contact& c) const {
  if (matchesName(c)) return true;
  if (!text.empty() && c.has(ContactKey::emailAddresses))
    for (const auto& email : c.emailAddresses)
      if (containsFolded(email.value, folded_)) return true;
  if (digits && c.has(ContactKey::phoneNumbers)) {
    for (const auto& phone : c.phoneNumbers) {
      const std::string d = digitsOf(phone.value);
      if (d.find(*digits) != std::string::npos) return true;
      if (d.size() >= 7 && endsWith(*digits, d)) return true;
    }
  }
  return false;
}

bool ContactSearch::exactName(const Contact& c, const std::string& squashedText) const {
  for (const std::string& name : names(c))
    if (squash(name) == squashedText) return true;
  return false;
}

void eachContact(ContactStore& store, const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                 const std::function<bool(const Contact&)>& body) {
  try {
    store.enumerateContacts(keys, groupIdentifier, body);
  } catch (const HelperError&) {
    throw;
  } catch (const ContactStoreError& error) {
    throw contactsError(error);
  }
}

NameMatches findByName(ContactStore& store, const std::string& name) {
  const ContactSearch search(name);
  NameMatches matches;
  eachContact(store, summaryKeys(), std::nullopt, [&](const Contact& c) {
    if (search.matchesName(c)) {
      matches.all.push_back(c);
      if (search.exactName(c, search.squashed)) matches.exact.push_back(c);
    }
    return true;
  });
  return matches;
}

}  // namespace mirl
