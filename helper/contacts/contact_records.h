// What every contact method shares: the key sets, fetching one contact, and store errors turned
// into the errors the assistant sees.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "bridge/helper_error.h"
#include "platform/contact_store.h"

namespace mirl {

// Key names (the Contacts key names, "givenName") as a key set; an unknown name is a fault of
// the caller (std::invalid_argument).
KeySet keys(const std::vector<std::string>& names);

// What a display name needs; what a summary row shows; what a detail row shows (the note only
// when asked for).
KeySet nameKeys();
KeySet summaryKeys();
KeySet detailKeys(bool withNote);

// The contact with that identifier holding `keys`; failures mapped by contactsError.
Contact loadContact(ContactStore& store, const std::string& id, const KeySet& keys);

// The contact for a detail row: with the note, or without it when the system withholds it.
Contact loadDetail(ContactStore& store, const std::string& id);

// The HelperError for a failure of the store (or any other exception): permission, a missing
// contact (naming `id` when given), a rejected value, anything else.
HelperError contactsError(const std::exception& error, const std::optional<std::string>& id = std::nullopt);

// Runs `work`, turning anything it throws into contactsError(…, id).
template <typename Work>
auto mappingErrors(const std::optional<std::string>& id, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& error) {
    throw contactsError(error, id);
  }
}

}  // namespace mirl
