// The address books kept by evolution-data-server as the platform's address book, with the
// privacy file's consent.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/contact_store.h"
#include "platform/linux/address_book/address_book_cache.h"
#include "platform/linux/address_book/address_book_tree.h"
#include "platform/linux/desktop_stores/eds_connection.h"
#include "platform/privacy_state.h"

namespace mirl {

// Contacts of every enabled address book, identified by their UIDs; groups are the books'
// contact lists, the owner's card the one the data server records as the user's own. Without
// contacts permission every call fails with code 100 before the data server is asked anything;
// a withheld property fails a fetch that asks for it with code 102.
//
// A save request is checked whole (every container, contact and value) before anything is
// written, then written book by book in one call per kind of change. Should the data server
// refuse a later call, what the request had written is taken back (additions removed, updates
// and deletions written back as they were read), so a failed request leaves the books as it
// found them.
class EdsContactStore : public ContactStore {
 public:
  struct StoredCard;
  // Every card of the books as read at one count of the data server's changes, and the
  // contacts among them in the person's default order.
  struct Snapshot {
    std::string changes;  // the counts of changes it was read at
    std::vector<StoredCard> cards;
    std::vector<std::size_t> contactsInOrder;  // indexes into `cards`
  };
  // The last snapshot, shared by every store of the process, so that a request reads the
  // books again only after something in them changed.
  struct Cache {
    std::mutex lock;
    std::shared_ptr<const Snapshot> kept;
  };

  // `writes` and `cache` are shared by every store of the process: saves take turns on `writes`.
  EdsContactStore(std::shared_ptr<eds::Connection> eds, std::shared_ptr<PrivacyState> privacy,
                  std::shared_ptr<std::mutex> writes = std::make_shared<std::mutex>(),
                  std::shared_ptr<Cache> cache = std::make_shared<Cache>());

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

  // One card as a book holds it: `book` is the address book's source UID, `group` marks a
  // contact list. What requests work out from it is kept with it while it stays as it is.
  struct StoredCard : mirl::StoredCard {
    std::string vcard;  // as the data server gave it, to write back on a failure
    std::shared_ptr<CardMemo> memo = std::make_shared<CardMemo>();
  };

 private:
  void checkAccess(const KeySet& keys);
  // The enabled address books with their open clients, by title.
  std::vector<std::pair<std::string, EBookClient*>> books();
  EBookClient* bookClient(const std::string& uid);
  std::shared_ptr<const Snapshot> allCards();
  // The contacts, of the group when one is given, in the person's default order, until `body`
  // returns false.
  void eachContact(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                   const std::function<bool(const StoredCard&)>& body);
  std::optional<StoredCard> find(const std::string& identifier);
  // The contact (never a list) with that identifier; 205 or 200 when there is none.
  StoredCard contactCard(const std::string& identifier);

  std::shared_ptr<eds::Connection> eds_;
  std::shared_ptr<PrivacyState> privacy_;
  std::shared_ptr<std::mutex> writes_;
  std::shared_ptr<Cache> cache_;
};

}  // namespace mirl
