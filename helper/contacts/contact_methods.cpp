/*
 * Binds each contact method name to its work function through one wrapper, which on each call
 * checks the permission before it makes a store.
 */
#include "contacts/contact_methods.h"

#include "permissions/guards.h"

namespace mirl {
namespace {

using StoreWork = std::function<Json(ContactStore&, const Params&)>;

// Checks the permission first, then gives the work a store of its own.
Handler guarded(const Platform& platform, StoreWork work) {
  // The handler outlives this call, so it holds its own copies of platform and work. The store is
  // destroyed when the handler returns.
  return [platform, work = std::move(work)](const Params& params) -> std::optional<Json> {
    ensureContacts(*platform.privacy);
    const std::unique_ptr<ContactStore> store = platform.contactStores();
    return work(*store, params);
  };
}

}  // namespace

void registerContacts(Router& router, const Platform& platform) {
  router.add("contacts.list", guarded(platform, listContacts));
  router.add("contacts.get", guarded(platform, getContact));
  // meContact takes no parameters, so the lambda drops them to fit StoreWork.
  router.add("contacts.me", guarded(platform, [](ContactStore& store, const Params&) { return meContact(store); }));
  router.add("contacts.create", guarded(platform, createContact));
  router.add("contacts.update", guarded(platform, updateContact));
  router.add("contacts.delete", guarded(platform, deleteContact));
  router.add("contacts.export", guarded(platform, exportContacts));
}

}  // namespace mirl
