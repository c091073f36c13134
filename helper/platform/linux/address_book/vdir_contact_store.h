// The address book as a vdir tree of vCard 3.0 files, with the privacy file's consent.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/contact_store.h"
#include "platform/linux/address_book/address_book_tree.h"
#include "platform/privacy_state.h"

namespace mirl {

// Identifiers are the cards' UIDs. Without contacts permission every call fails with code 100;
// a property the privacy file withholds fails every fetch that asks for it with code 102. The
// tree is read once per store (a store serves one request) and again after each save.
class VdirContactStore : public ContactStore {
 public:
  // `writes` is shared by every store of the process over the same tree: saves take turns on it.
  VdirContactStore(std::filesystem::path root, std::shared_ptr<PrivacyState> privacy,
                   std::shared_ptr<std::mutex> writes = std::make_shared<std::mutex>());

  Contact unifiedContact(const std::string& identifier, const KeySet& keys) override;
  Contact unifiedMeContact(const KeySet& keys) override;
  void enumerateContacts(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                         const std::function<bool(const Contact&)>& body) override;
  std::vector<ContactGroup> groups() override;
  std::string defaultContainerIdentifier() override;
  void execute(SaveRequest& request) override;
  KeySet vCardKeys() override;
  std::string vCardData(const std::vector<Contact>& contacts) override;

 private:
  void checkAccess(const KeySet& keys);
  const std::vector<StoredCard>& cards();
  StoredCard storedContact(const std::string& identifier);

  AddressBookTree tree_;
  std::shared_ptr<PrivacyState> privacy_;
  std::optional<std::vector<StoredCard>> cards_;  // this request's reading of the tree
  std::shared_ptr<std::mutex> writes_;
};

}  // namespace mirl
