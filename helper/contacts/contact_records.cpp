/*
 * Chooses which properties are fetched for each kind of row, loads contacts, and turns failures
 * into errors with a message for the caller. The key sets are nested: detail contains summary,
 * which contains name, so a contact loaded for a detail row also has what a summary needs.
 */
#include "contacts/contact_records.h"

#include <stdexcept>

#include "platform/contact_formatter.h"

namespace mirl {

KeySet keys(const std::vector<std::string>& names) {
  KeySet set;
  for (const std::string& name : names) {
    const auto key = contactKeyNamed(name);
    if (!key) throw std::invalid_argument("no contact key is named " + name);
    set.add(*key);
  }
  return set;
}

KeySet nameKeys() {
  // Emails and phones, the later fallbacks of contactDisplayName, are not added here; it checks
  // for each key and passes over those that were not fetched.
  KeySet set = fullNameKeys();
  set.add(keys({"identifier", "givenName", "familyName", "middleName", "nickname", "organizationName", "contactType"}));
  return set;
}

KeySet summaryKeys() {
  KeySet set = nameKeys();
  set.add(keys({"jobTitle", "emailAddresses", "phoneNumbers", "birthday"}));
  return set;
}

KeySet detailKeys(bool withNote) {
  KeySet set = summaryKeys();
  set.add(keys({"namePrefix", "nameSuffix", "previousFamilyName", "phoneticGivenName", "phoneticMiddleName",
                "phoneticFamilyName", "departmentName", "postalAddresses", "urlAddresses", "socialProfiles",
                "instantMessageAddresses", "contactRelations", "dates"}));
  // Kept apart because the store can refuse the whole fetch over a key it does not allow; callers
  // then ask again with withNote false.
  if (withNote) set.add(ContactKey::note);
  return set;
}

Contact loadContact(ContactStore& store, const std::string& id, const KeySet& keys) {
  return mappingErrors(id, [&] { return store.unifiedContact(id, keys); });
}

Contact loadDetail(ContactStore& store, const std::string& id) {
  try {
    return store.unifiedContact(id, detailKeys(true));
  } catch (const ContactStoreError& error) {
    // A refusal of the keys is the one failure not rethrown; it leads to the fetch without the
    // note below, and the detail row then says note_unavailable.
    if (error.code != contact_error::unauthorizedKeys) throw contactsError(error, id);
  } catch (const std::exception& error) {
    throw contactsError(error, id);
  }
  return loadContact(store, id, detailKeys(false));
}

HelperError contactsError(const std::exception& error, const std::optional<std::string>& id) {
  // An error that is already a HelperError passes unchanged, so nested mappingErrors calls do not
  // wrap a message twice or lose its code.
  if (const auto* helper = dynamic_cast<const HelperError*>(&error)) return *helper;
  const auto* store = dynamic_cast<const ContactStoreError*>(&error);
  if (store == nullptr) return HelperError(code::executionFailed, std::string("Contacts: ") + error.what());
  const int c = store->code;
  if (c == contact_error::authorizationDenied) {
    return HelperError(code::osPermission,
                       "macOS has not allowed Mirl to access Contacts: System Settings → Privacy & Security → "
                       "Contacts → turn on Mirl.",
                       Json{{"settingsUrl", "x-apple.systempreferences:com.apple.preference.security?Privacy_Contacts"}});
  }
  // Both codes are answered as a fault in the arguments, since another id can put it right.
  if (c == contact_error::recordDoesNotExist || c == contact_error::recordIdentifierInvalid) {
    if (id) {
      return invalidArgs("No contact with id " + *id +
                         " on this Mac (ids come from contacts.list / contacts.get; it may have been deleted).");
    }
    return invalidArgs("That contact no longer exists on this Mac.");
  }
  // Both ends of the range belong to it.
  if (c >= contact_error::validationFirst && c <= contact_error::validationLast)
    return invalidArgs(std::string("Contacts rejected the change: ") + store->what());
  return HelperError(code::executionFailed, std::string("Contacts: ") + store->what());
}

}  // namespace mirl
