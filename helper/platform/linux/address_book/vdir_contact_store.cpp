#include "platform/linux/address_book/vdir_contact_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "bridge/local_time.h"
#include "platform/contact_formatter.h"
#include "platform/linux/address_book/contact_cards.h"
#include "platform/linux/address_book/vcard/dates.h"
#include "platform/linux/address_book/vcard/groups.h"
#include "platform/linux/address_book/vcard/structured.h"
#include "platform/linux/file_io/checked_files.h"
#include "platform/linux/file_io/write_turn.h"

namespace mirl {
namespace {

// Builds 32 random hex digits with dashes before digits 8, 12, 16 and 20, which makes the 36
// characters of an upper-case UUID.
std::string newIdentifier() {
  std::random_device entropy;
  // Two draws are combined, one shifted into the upper half, to seed all 64 bits of the generator.
  std::mt19937_64 bits((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
  std::uniform_int_distribution<int> hex(0, 15);
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    int digit = hex(bits);
    if (i == 12) digit = 4;                      // version 4
    // Keeps the low two bits and sets the top one, so the digit is 8, 9, A or B: 6 & 3 is 2, and 8
    // | 2 is 10, written "A".
    if (i == 16) digit = 8 | (digit & 3);        // the variant bits
    id += "0123456789ABCDEF"[digit];
  }
  return id;
}

// What an identifier this store hands out never holds: control characters, a path separator.
// Cards other programs wrote may still carry such UIDs (CardDAV servers write URLs), and
// those stay reachable: the test only picks the code for an identifier that matches nothing.
bool invalidIdentifier(const std::string& id) {
  if (id.empty() || id.size() > 1024) return true;
  return std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '/'; });
}

// Line breaks and tabs pass, as notes and addresses may hold them. The cast matters where char is
// signed: the bytes of a non-ASCII UTF-8 character would be negative and count as below 0x20.
bool hasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && c != '\n' && c != '\r' && c != '\t';
  });
}

// The store refuses what a vCard cannot carry: a value with a NUL or another control character,
// a date outside the calendar.
void validate(const Contact& c) {
  // Collects pointers into the contact rather than copies, so that one loop below can test every
  // text. A new text field of Contact has to be added here to be tested.
  std::vector<const std::string*> texts{&c.namePrefix, &c.givenName, &c.middleName, &c.familyName,
                                        &c.previousFamilyName, &c.nameSuffix, &c.nickname, &c.organizationName,
                                        &c.departmentName, &c.jobTitle, &c.note, &c.phoneticGivenName,
                                        &c.phoneticMiddleName, &c.phoneticFamilyName};
  for (auto* list : {&c.emailAddresses, &c.phoneNumbers, &c.urlAddresses, &c.relations})
    for (const auto& v : *list) texts.push_back(&v.value);
  for (const auto& a : c.postalAddresses)
    for (auto* t : {&a.value.street, &a.value.city, &a.value.state, &a.value.postalCode, &a.value.country, &a.value.isoCountryCode})
      texts.push_back(t);
  for (const std::string* t : texts)
    if (hasControlCharacter(*t))
      throw ContactStoreError(contact_error::validationTypeMismatch, "A value holds a control character, which a contact cannot store.");
  // A birthday must have both month and day; its year is not looked at.
  if (c.birthday && (!c.birthday->month || !c.birthday->day || *c.birthday->month < 1 || *c.birthday->month > 12 ||
                     *c.birthday->day < 1 || *c.birthday->day > 31))
    throw ContactStoreError(contact_error::validationTypeMismatch, "The birthday is not a day of the year.");
}

// Every card this store writes to the tree passes through here first: new contacts, updated ones,
// and groups that lose a member. REV is written in the date form that suits the card.
void stamp(vcard::Card& card) {
  card.setText("REV", vcard::timestampText(std::chrono::time_point_cast<std::chrono::system_clock::duration>(now()),
                                           vcard::dateFormOf(card)));
}

}  // namespace

VdirContactStore::VdirContactStore(std::filesystem::path root, std::shared_ptr<PrivacyState> privacy,
                                   std::shared_ptr<std::mutex> writes, std::shared_ptr<AddressBookCache> cache)
    : tree_(root), privacy_(std::move(privacy)), writes_(std::move(writes)), writeLock_(writeLockOf(root.parent_path())),
      cache_(cache ? std::move(cache) : std::make_shared<AddressBookCache>(std::move(root))) {}

void VdirContactStore::checkAccess(const KeySet& keys) {
  checkContactAccess(*privacy_, keys);
}

std::shared_ptr<const CardSnapshot> VdirContactStore::cards() { return cache_->current(); }

// The result is a reference into `snapshot`, valid only while the caller holds it. A group's
// identifier is treated as no contact, so it ends in an error like an unknown one.
const CachedCard& VdirContactStore::contactCard(const CardSnapshot& snapshot, const std::string& identifier) {
  if (identifier.empty())
    throw ContactStoreError(contact_error::recordIdentifierInvalid, "The identifier is not valid.");
  const CachedCard* found = snapshot.find(identifier);
  if (found && !found->stored.group) return *found;
  if (invalidIdentifier(identifier))
    throw ContactStoreError(contact_error::recordIdentifierInvalid, "The identifier is not valid.");
  throw ContactStoreError(contact_error::recordDoesNotExist, "The contact does not exist.");
}

// The snapshot is a temporary that lives until the return value has been copied from it, so the
// copy may be edited freely afterwards. No access check happens here; execute makes its own before
// calling.
StoredCard VdirContactStore::storedContact(const std::string& identifier) {
  return contactCard(*cards(), identifier).stored;
}

Contact VdirContactStore::unifiedContact(const std::string& identifier, const KeySet& keys) {
  checkAccess(keys);
  // Held in a local so that `stored` stays valid until the contact is built, even if the cache
  // moves on to a newer snapshot.
  const auto snapshot = cards();
  const StoredCard& stored = contactCard(*snapshot, identifier).stored;
  return contactFromCard(stored.card, stored.identifier, keys);
}

Contact VdirContactStore::unifiedMeContact(const KeySet& keys) {
  checkAccess(keys);
  return meContactNamed(tree_.meIdentifier().value_or(""), keys);
}

// The shared walk behind both enumerations. Access and the group are checked before the first card
// is visited, so a refused call never reaches `body`. Cards come in the order of contactsInOrder,
// not that of the group's member list.
void VdirContactStore::eachCard(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                const std::function<bool(const CachedCard&)>& body) {
  checkAccess(keys);
  std::vector<std::string> members;
  if (groupIdentifier) {
    const auto all = groups();
    const auto group = std::find_if(all.begin(), all.end(), [&](const ContactGroup& g) { return g.identifier == *groupIdentifier; });
    if (group == all.end()) throw ContactStoreError(contact_error::recordDoesNotExist, "The group does not exist.");
    members = group->memberIdentifiers;
    // Sorted for the binary search below, which runs once per contact. A member identifier without
    // a contact card simply never matches.
    std::sort(members.begin(), members.end());
  }
  const auto snapshot = cards();
  for (const CachedCard* cached : snapshot->contactsInOrder()) {
    if (groupIdentifier && !std::binary_search(members.begin(), members.end(), cached->stored.identifier)) continue;
    // False from `body` ends the whole walk, not just this card.
    if (!body(*cached)) return;
  }
}

void VdirContactStore::enumerateContacts(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                         const std::function<bool(const Contact&)>& body) {
  eachCard(keys, groupIdentifier, [&](const CachedCard& cached) { return body(*cached.memo->contact(cached.stored, keys)); });
}

void VdirContactStore::enumerateMatching(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                         const ContactTest& test, const std::function<bool(const Contact&)>& body) {
  eachCard(keys, groupIdentifier, [&](const CachedCard& cached) {
    // Returning true for a card that fails the test moves on to the next one; false would end the
    // enumeration. The test needs only the digest, so the full contact is asked for only when a
    // card is accepted.
    if (!test.accepts(*cached.memo->digest(cached.stored, keys, test))) return true;
    return body(*cached.memo->contact(cached.stored, keys));
  });
}

std::vector<ContactGroup> VdirContactStore::groups() {
  checkAccess({});
  std::vector<ContactGroup> out;
  const auto snapshot = cards();
  for (const CachedCard* cached : snapshot->cards()) {
    const StoredCard& stored = cached->stored;
    if (!stored.group) continue;
    // An absent and an empty FN are treated alike: the name then comes from the first component of
    // N, and stays empty if there is no N either.
    std::string name = stored.card.text("FN").value_or("");
    if (name.empty())
      if (const auto* n = stored.card.first("N")) name = vcard::nameOf(*n).family;
    out.push_back({stored.identifier, name, vcard::groupMembers(stored.card)});
  }
  return out;
}

std::string VdirContactStore::defaultContainerIdentifier() {
  checkAccess({});
  return tree_.defaultBook();
}

void VdirContactStore::execute(SaveRequest& request) {
  checkAccess({});
  // Requests that change cards take turns, within this process and with every other helper on
  // the same data, so none writes back a file without the other's change.
  const std::lock_guard<std::mutex> turn(*writes_);
  const WriteTurn sharedTurn(writeLock_);
  // What this request read before its turn may be out of date: each card is read again from its
  // file here, and an update writes only the properties it changes into the card as it now is.
  // Every check first, so a refused request writes nothing.
  const std::vector<std::string> books = tree_.books();
  std::vector<std::string> additionBooks;
  for (const auto& addition : request.additions) {
    validate(addition.contact);
    std::string book = addition.containerIdentifier.value_or(tree_.defaultBook());
    // The default container exists even before its folder does (a new address book).
    if (book != tree_.defaultBook() && std::find(books.begin(), books.end(), book) == books.end())
      throw ContactStoreError(contact_error::recordDoesNotExist, "The container does not exist.");
    additionBooks.push_back(std::move(book));
  }
  const KeySet withheld = withheldKeys(*privacy_);
  std::vector<StoredCard> updated, deleted;
  for (const Contact& contact : request.updates) {
    validate(contact);
    if (!contact.keys.intersect(withheld).empty())
      throw ContactStoreError(contact_error::unauthorizedKeys, "Unauthorized Keys");
    updated.push_back(storedContact(contact.identifier));
  }
  for (const Contact& contact : request.deletions) deleted.push_back(storedContact(contact.identifier));
  if (request.checkInTurn) request.checkInTurn();

  tree_.ensureExists();
  for (std::size_t i = 0; i < request.additions.size(); ++i) {
    Contact& contact = request.additions[i].contact;
    contact.identifier = newIdentifier();
    vcard::Card card = cardOfContact(contact);
    stamp(card);
    tree_.create(additionBooks[i], contact.identifier, card);
  }
  const auto gone = [] { return ContactStoreError(contact_error::recordDoesNotExist, "The contact does not exist."); };
  // Each file is written only while it is the version just read; one another program changed
  // meanwhile is read again and the change made to it again.
  const auto checked = [](const auto& change) {
    try {
      return retryWhileMovedOn(changeAttempts, [&] {
        CheckedFiles files;
        return change(files);
      });
    } catch (const FileMovedOn&) {
      throw std::runtime_error("the contact's file kept changing while it was being saved");
    }
  };
  for (std::size_t i = 0; i < updated.size(); ++i) {
    const Contact& contact = request.updates[i];
    const bool written = checked([&](CheckedFiles& files) {
      return tree_.replace(files, updated[i], [&](vcard::Card& card) {
        writeContactIntoCard(card, contact);
        stamp(card);
      });
    });
    if (!written) throw gone();  // removed by someone else since it was read
  }
  for (const StoredCard& stored : deleted) {
    // A deletion that meets a newer version of the card still deletes it.
    if (!checked([&](CheckedFiles& files) { return tree_.erase(files, stored); })) throw gone();
    // A deleted contact leaves the groups it was in.
    const auto snapshot = cards();
    for (const CachedCard* cached : snapshot->cards()) {
      if (!cached->stored.group) continue;
      vcard::Card member = cached->stored.card;
      if (!vcard::removeGroupMember(member, stored.identifier)) continue;
      checked([&](CheckedFiles& files) {
        return tree_.replace(files, cached->stored, [&](vcard::Card& group) {
          if (vcard::removeGroupMember(group, stored.identifier)) stamp(group);
        });
      });
    }
  }
}

KeySet VdirContactStore::vCardKeys() { return exportedVCardKeys(*privacy_); }

std::string VdirContactStore::vCardData(const std::vector<Contact>& contacts) { return vCardTextOf(contacts); }

}  // namespace mirl
