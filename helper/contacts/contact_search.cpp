/*
 * Matches contacts against one search text by comparing folded copies of both sides. A
 * ContactSearch folds its text once when built, and SearchTexts does the same for one contact, so
 * the comparisons themselves are plain substring checks. test() packs both halves for the store:
 * one function makes the digest, the other judges it. eachContact and eachMatch run the walk and
 * turn store errors into the helper's own, and findByName builds on eachMatch to split off the
 * exact hits.
 */
#include "contacts/contact_search.h"

#include <algorithm>
#include <stdexcept>

#include "contacts/contact_records.h"
#include "contacts/contact_rows.h"
#include "contacts/text_match.h"

namespace mirl {
namespace {

// True for empty text as well, since there is no character to object to; the digit count in the
// constructor rules that case out.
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

// Members initialize in declaration order, so `text` must stay declared before the others: they
// read the member, not the moved-from parameter.
ContactSearch::ContactSearch(std::string searchText)
    : text(std::move(searchText)), squashed(squash(text)), folded_(foldedText(text)), foldedSquashed_(foldedText(squashed)) {
  if (phoneLike(text)) {
    std::string d = digitsOf(text);
    // With fewer than three digits `digits` stays absent and phone numbers are not compared: "12"
    // is too short, "+1 (23)" gives "123".
    if (d.size() >= 3) digits = std::move(d);
  }
}

SearchTexts::SearchTexts(const Contact& c) {
  for (const std::string& name : ContactSearch::names(c)) {
    names.push_back(foldedText(name));
    squashedNames.push_back(foldedText(squash(name)));
  }
  // A contact may have been fetched without some keys, so has() is asked before each list is read;
  // an unfetched list adds nothing to match.
  if (c.has(ContactKey::emailAddresses))
    for (const auto& email : c.emailAddresses) emails.push_back(foldedText(email.value));
  if (c.has(ContactKey::phoneNumbers))
    for (const auto& phone : c.phoneNumbers) phoneDigits.push_back(digitsOf(phone.value));
}

std::vector<std::string> ContactSearch::names(const Contact& c) {
  std::vector<std::string> out{contactDisplayName(c)};
  if (std::string nick = part(c, ContactKey::nickname, c.nickname); !nick.empty()) out.push_back(std::move(nick));
  if (std::string org = part(c, ContactKey::organizationName, c.organizationName); !org.empty())
    out.push_back(std::move(org));
  const std::string family = part(c, ContactKey::familyName, c.familyName);
  const std::string given = part(c, ContactKey::givenName, c.givenName);
  // Joined without a space in both orders, so "San Zhang" and "zhangsan" both match family
  // "Zhang", given "San" once squashed.
  out.push_back(family + given);
  out.push_back(given + family);
  return out;
}

bool ContactSearch::matchesName(const SearchTexts& texts) const {
  const auto holds = [](const std::vector<std::string>& folded, const std::string& needle) {
    // An empty needle is found in every string, so it is refused here; otherwise an empty search
    // would match every contact.
    return !needle.empty() && std::any_of(folded.begin(), folded.end(), [&](const std::string& t) {
             return t.find(needle) != std::string::npos;
           });
  };
  return holds(texts.names, folded_) || holds(texts.squashedNames, foldedSquashed_);
}

bool ContactSearch::matchesAny(const SearchTexts& texts) const {
  if (matchesName(texts)) return true;
  if (!folded_.empty())
    for (const std::string& email : texts.emails)
      if (email.find(folded_) != std::string::npos) return true;
  if (digits) {
    for (const std::string& d : texts.phoneDigits) {
      if (d.find(*digits) != std::string::npos) return true;
      // Covers a search typed with more than was stored: "+86 138 0013 8000" ends with the stored
      // "13800138000". The minimum of seven digits keeps a stored short number such as "110", or
      // one without digits, from matching every longer number with that ending.
      if (d.size() >= 7 && endsWith(*digits, d)) return true;
    }
  }
  return false;
}

ContactTest ContactSearch::test(bool anyField) const {
  return ContactTest{
      "search texts",
      [](const Contact& c) { return std::make_shared<const SearchTexts>(c); },
      [this, anyField](const ContactDigest& digest) {
        // The digest arrives as its base type, so its kind is checked before use.
        const auto* texts = dynamic_cast<const SearchTexts*>(&digest);
        if (texts == nullptr) throw std::logic_error("a contact search was handed a digest of another kind");
        return anyField ? matchesAny(*texts) : matchesName(*texts);
      }};
}

// Stricter than matchesName: squash drops white space and case but keeps diacritics, so "jose"
// finds "José" without being exact. `squashedText` must already be squashed.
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

void eachMatch(ContactStore& store, const std::optional<std::string>& groupIdentifier, const ContactSearch& search,
               bool anyField, const std::function<bool(const Contact&)>& body) {
  try {
    store.enumerateMatching(summaryKeys(), groupIdentifier, search.test(anyField), body);
  } catch (const HelperError&) {
    throw;
  } catch (const ContactStoreError& error) {
    throw contactsError(error);
  }
}

NameMatches findByName(ContactStore& store, const std::string& name) {
  const ContactSearch search(name);
  NameMatches matches;
  // Returning true keeps the walk going to the end, so `all` is complete and `exact` is a subset
  // of it in the same order.
  eachMatch(store, std::nullopt, search, false, [&](const Contact& c) {
    matches.all.push_back(c);
    if (search.exactName(c, search.squashed)) matches.exact.push_back(c);
    return true;
  });
  return matches;
}

}  // namespace mirl
