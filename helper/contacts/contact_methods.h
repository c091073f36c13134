// The seven contact methods and their registration.
#pragma once

#include "bridge/json.h"
#include "bridge/params.h"
#include "bridge/router.h"
#include "platform/contact_store.h"
#include "platform/platform.h"

namespace mirl {

// contacts.list, .get, .me, .create, .update, .delete, .export, in that order. Each checks the
// contacts permission, then makes its own store.
void registerContacts(Router& router, const Platform& platform);

// The work of each method over a store made for the request (after the permission check).
Json listContacts(ContactStore& store, const Params& params);
Json getContact(ContactStore& store, const Params& params);
Json meContact(ContactStore& store);
Json createContact(ContactStore& store, const Params& params);
Json updateContact(ContactStore& store, const Params& params);
Json deleteContact(ContactStore& store, const Params& params);
Json exportContacts(ContactStore& store, const Params& params);

}  // namespace mirl
