// The address book as a vdir tree of vCard 3.0 files, with the privacy file's consent.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/contact_store.h"
#include "platform/linux/address_book/address_book_cache.h"
#include "platform/linux/address_book/address_book_tree.h"
#include "platform/privacy_state.h"

namespace mirl {

// Identifiers are the cards' UIDs. Without contacts permission every call fails with code 100;
// a property the privacy file withholds fails every fetch that asks for it with code 102. Every
// call that reads sees the tree as it is then, through the process's cache of parsed cards.
class VdirContactStore : public ContactStore {
 public:
  // `writes` and `cache` are shared by every store of the process over the same tree: saves
  // take turns on `writes`. Without a cache the store keeps one of its own.
  VdirContactStore(std::filesystem::path root, std::shared_ptr<PrivacyState> privacy,
                   std::shared_ptr<std::mutex> writes = std::make_shared<std::mutex>(),
                   std::shared_ptr<AddressBookCache> cache = nullptr);

  Contact unifiedContact(const std::string& identifier, const KeySet& keys) override;
  Contact unifiedMeContact(const KeySet& keys) override;
  void enumerateContacts(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                         const std::function<bool(const Contact&)>& body) override;
  void enumerateMatching(const KeySet& keys, const std::optional<std::string>& groupIdentifier, const ContactTest& test,
                         const std::function<bool(const Contact&)>& body) override;
  std::vector<ContactGroup> groups() override;
  std::string defaultContainerIdentifier() override;
  void execute(SaveRequest& request) override;
  KeySet vCardKeys() override;
  std::string vCardData(const std::vector<Contact>& contacts) override;

 private:
  void checkAccess(const KeySet& keys);
  // The tree's cards as they are now.
  std::shared_ptr<const CardSnapshot> cards();
  // The contact's card (never a group's); 205 or 200 when there is none.
  static const CachedCard& contactCard(const CardSnapshot& snapshot, const std::string& identifier);
  // A copy of the contact's card as the tree holds it now, to edit.
  StoredCard storedContact(const std::string& identifier);
  // The contacts, of the group when one is given, in the person's default order, until `body`
  // returns false.
  void eachCard(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                const std::function<bool(const CachedCard&)>& body);

  AddressBookTree tree_;
  std::shared_ptr<PrivacyState> privacy_;
  std::shared_ptr<std::mutex> writes_;
  std::filesystem::path writeLock_;  // in the data root, the folder above the tree
  std::shared_ptr<AddressBookCache> cache_;
};

}  // namespace mirl
