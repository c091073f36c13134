/*
 * Implements key sets, key names and the parts of saving and reading that do not depend on a
 * particular store. Names and set bits are both indexed by the numeric value of `ContactKey`, so
 * the order of that enum ties them together.
 */
#include "platform/contact_store.h"

#include <array>

#include "platform/contact_fields.h"

namespace mirl {
namespace {

// Entry i must name the key whose value is i. A missing entry would still compile, leaving an
// empty name at the end. The key `relations` is spelt "contactRelations" here.
constexpr std::array<std::string_view, contactKeyCount> keyNames{
    "identifier",   "contactType",        "namePrefix",         "givenName",
    "middleName",   "familyName",         "previousFamilyName", "nameSuffix",
    "nickname",     "phoneticGivenName",  "phoneticMiddleName", "phoneticFamilyName",
    "organizationName", "departmentName", "jobTitle",           "emailAddresses",
    "phoneNumbers", "postalAddresses",    "urlAddresses",       "socialProfiles",
    "instantMessageAddresses", "contactRelations", "dates",     "birthday",
    "note",         "imageData",
};

}  // namespace

std::string_view contactKeyName(ContactKey key) { return keyNames.at(static_cast<std::size_t>(key)); }

std::optional<ContactKey> contactKeyNamed(std::string_view name) {
  for (std::size_t i = 0; i < keyNames.size(); ++i)
    if (keyNames[i] == name) return static_cast<ContactKey>(i);
  return std::nullopt;
}

KeySet::KeySet(std::initializer_list<ContactKey> keys) {
  for (ContactKey key : keys) add(key);
}

KeySet KeySet::everything() {
  KeySet all;
  all.bits_.set();
  return all;
}

KeySet& KeySet::add(ContactKey key) {
  bits_.set(index(key));
  return *this;
}

KeySet& KeySet::add(const KeySet& keys) {
  bits_ |= keys.bits_;
  return *this;
}

KeySet& KeySet::remove(ContactKey key) {
  bits_.reset(index(key));
  return *this;
}

KeySet KeySet::intersect(const KeySet& other) const {
  KeySet both;
  both.bits_ = bits_ & other.bits_;
  return both;
}

// The order is that of the enum, not the order in which keys were added.
std::vector<ContactKey> KeySet::list() const {
  std::vector<ContactKey> out;
  for (std::size_t i = 0; i < contactKeyCount; ++i)
    if (bits_.test(i)) out.push_back(static_cast<ContactKey>(i));
  return out;
}

void SaveRequest::updateContact(const Contact& fetched, Contact changed) {
  KeySet set{ContactKey::identifier};
  // A key that `fetched` lacks counts as changed, since there is nothing to compare. If only the
  // given name went from "Ann" to "Anna", the update holds `identifier` and `givenName`.
  for (ContactKey key : changed.keys.list())
    if (!fetched.has(key) || !sameContactField(fetched, changed, key)) set.add(key);
  changed.keys = set;
  updates.push_back(std::move(changed));
}

Contact Contact::blank() {
  Contact contact;
  contact.keys = KeySet::everything();
  return contact;
}

Contact ContactStore::meContactNamed(const std::string& identifier, const KeySet& keys) {
  if (identifier.empty()) throw ContactStoreError(contact_error::recordDoesNotExist, "No contact is set as My Card");
  try {
    return unifiedContact(identifier, keys);
  } catch (const ContactStoreError& error) {
    // Permission failures keep their own code; any other store error, such as 205, becomes 200.
    if (error.code == contact_error::authorizationDenied || error.code == contact_error::unauthorizedKeys) throw;
    throw ContactStoreError(contact_error::recordDoesNotExist, "My Card no longer exists");
  }
}

void ContactStore::enumerateMatching(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                     const ContactTest& test, const std::function<bool(const Contact&)>& body) {
  // A rejected contact yields true, which continues the enumeration without calling `body`; for an
  // accepted one `body` decides. Digests are made afresh here and not kept.
  enumerateContacts(keys, groupIdentifier, [&](const Contact& c) { return !test.accepts(*test.digest(c)) || body(c); });
}

}  // namespace mirl
