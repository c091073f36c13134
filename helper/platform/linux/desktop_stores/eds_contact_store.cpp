/*
 * Serves contacts, groups and saves from the address books of the data server. Reads of many
 * contacts go through one shared snapshot, which is rebuilt when the counters of the connection
 * differ from those it was made under; a read by identifier asks the books directly. Each contact
 * becomes a StoredCard, holding both its vCard text and the parsed card: the card answers
 * requests, the text can restore the contact. A save first checks the whole request and prepares
 * its texts, then writes through a Transaction that takes earlier writes back when a later one
 * fails, and finally counts the changes so that the next read rebuilds the snapshot.
 */
#include "platform/linux/desktop_stores/eds_contact_store.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "platform/linux/address_book/contact_cards.h"
#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/write.h"
#include "platform/linux/calendar_store/calendar_tree.h"

namespace mirl {
namespace {

// Where a contact list names a member: on each EMAIL line of the list.
constexpr const char* memberParameter = "X-EVOLUTION-DEST-CONTACT-UID";

ContactStoreError gone() { return ContactStoreError(contact_error::recordDoesNotExist, "The contact does not exist."); }

// Uses the error up: messageOf frees it, so callers throw the result and do not touch the error
// again.
ContactStoreError refused(const std::string& what, GError* error) {
  return ContactStoreError(contact_error::communicationError, what + ": " + eds::messageOf(error));
}

// What an identifier of this store never holds: it is then no identifier at all, rather than
// one that names nothing.
bool invalidIdentifier(const std::string& id) {
  // 1024 bytes still pass, 1025 do not; the size is counted in bytes, not in characters.
  if (id.empty() || id.size() > 1024) return true;
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // pass for a control character.
  return std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The store refuses what a vCard cannot carry: a control character in a value, a birthday
// that is no day of the year.
void validate(const Contact& c) {
  // Line breaks and tabs are let through, as notes and addresses use them; other bytes below 0x20
  // are refused. The cast keeps UTF-8 bytes from counting as negative.
  const auto bad = [](const std::string& t) {
    return std::any_of(t.begin(), t.end(), [](char ch) {
      const auto u = static_cast<unsigned char>(ch);
      return u < 0x20 && ch != '\n' && ch != '\r' && ch != '\t';
    });
  };
  // Pointers into `c`, to avoid copying the texts; they are used only within this call.
  std::vector<const std::string*> texts{&c.namePrefix, &c.givenName, &c.middleName, &c.familyName,
                                        &c.previousFamilyName, &c.nameSuffix, &c.nickname, &c.organizationName,
                                        &c.departmentName, &c.jobTitle, &c.note};
  for (auto* list : {&c.emailAddresses, &c.phoneNumbers, &c.urlAddresses, &c.relations})
    for (const auto& v : *list) texts.push_back(&v.value);
  for (const std::string* t : texts)
    if (bad(*t))
      throw ContactStoreError(contact_error::validationTypeMismatch, "A value holds a control character, which a contact cannot store.");
  // Both month and day must be present. The tests for presence come first, so an absent value is
  // never read by the range tests after them.
  if (c.birthday && (!c.birthday->month || !c.birthday->day || *c.birthday->month < 1 || *c.birthday->month > 12 ||
                     *c.birthday->day < 1 || *c.birthday->day > 31))
    throw ContactStoreError(contact_error::validationTypeMismatch, "The birthday is not a day of the year.");
}

std::string vCardOf(EContact* contact) {
  GCharPtr text(e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30));
  return text ? text.get() : "";
}

// Whether `uri` names a picture the data server keeps for its own address books (it moves each
// contact's picture to a file of its own there and names that file in the card). A card from a
// server may name any file; only these are read.
bool ownPicture(const std::string& uri) {
  const GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) return false;
  std::error_code error;
  // Resolves links and ".." and fails when the file does not exist, so the comparison below is
  // made on where the file really is and not on how the URI spells it.
  const std::filesystem::path file = std::filesystem::canonical(path.get(), error);
  if (error) return false;
  // The folder itself may not exist yet, which the weak form accepts.
  const std::filesystem::path books =
      std::filesystem::weakly_canonical(std::filesystem::path(g_get_user_data_dir()) / "evolution" / "addressbook", error);
  // Compares part by part, not letter by letter: for the folder /d/evolution/addressbook, the file
  // /d/evolution/addressbook/b/p.png uses up all parts of the folder and passes, while
  // /d/evolution/addressbook2/p.png stops at the last one and fails.
  const auto [end, ignored] = std::mismatch(books.begin(), books.end(), file.begin(), file.end());
  return !error && end == books.end();
}

// The card's picture as bytes in the card, as a fetch hands it out; a picture named by a file
// elsewhere is left out.
void inlinePicture(EContact* contact) {
  auto* photo = static_cast<EContactPhoto*>(e_contact_get(contact, E_CONTACT_PHOTO));
  if (photo == nullptr) return;
  const bool named = photo->type == E_CONTACT_PHOTO_TYPE_URI;
  // Copied out because the next line frees the photo and its URI with it.
  const std::string uri = named && e_contact_photo_get_uri(photo) != nullptr ? e_contact_photo_get_uri(photo) : "";
  e_contact_photo_free(photo);
  if (!named) return;
  if (uri.rfind("file:", 0) != 0) return;  // a web address stays as written
  if (!ownPicture(uri)) {
    // Setting null removes the picture from this copy of the contact in memory; the address book
    // is not written.
    e_contact_set(contact, E_CONTACT_PHOTO, nullptr);
    return;
  }
  e_contact_inline_local_photos(contact, nullptr);
}

std::optional<EdsContactStore::StoredCard> storedFrom(const std::string& book, EContact* contact) {
  // Comes first so that the text and the parsed card below both carry the picture's bytes. Undoing
  // a deletion writes this text back, and by then the picture's file may be gone.
  inlinePicture(contact);
  const char* uid = static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_UID));
  // A contact without a UID could not be asked for again, so it is left out. A card that is empty
  // or does not parse is left out too, which keeps one bad card from failing the read of a whole
  // book.
  if (uid == nullptr) return std::nullopt;
  EdsContactStore::StoredCard stored;
  stored.book = book;
  stored.identifier = uid;
  stored.vcard = vCardOf(contact);
  try {
    auto cards = vcard::parseCards(stored.vcard);
    if (cards.empty()) return std::nullopt;
    stored.card = std::move(cards.front());
  } catch (const vcard::ParseError&) {
    return std::nullopt;
  }
  // The field is a truth value packed into a pointer, so it is unpacked and not freed.
  stored.group = GPOINTER_TO_INT(e_contact_get(contact, E_CONTACT_IS_LIST)) != 0;
  return stored;
}

std::vector<std::string> membersOf(const vcard::Card& list) {
  std::vector<std::string> members;
  for (const vcard::Property* email : list.all("EMAIL")) {
    // An EMAIL line without the parameter is a bare address that refers to no contact; it gives no
    // member.
    if (auto uid = email->param(memberParameter); uid && !uid->empty()) members.push_back(*uid);
  }
  return members;
}

// The text a book is asked for to list every contact.
std::string everyContact() {
  EBookQuery* query = e_book_query_any_field_contains("");
  GCharPtr text(e_book_query_to_string(query));
  e_book_query_unref(query);
  return text.get();
}

// GSList of new EContacts made from vCard texts, freed with the object.
struct ContactList {
  GSList* list = nullptr;
  ContactList() = default;
  ContactList(const ContactList&) = delete;
  ContactList& operator=(const ContactList&) = delete;
  ~ContactList() { g_slist_free_full(list, g_object_unref); }
  void add(const std::string& vcardText, const std::string& uid) {
    // The contact is given this UID, so that the book finds the card it belongs to. Appending
    // keeps the order of the calls.
    list = g_slist_append(list, e_contact_new_from_vcard_with_uid(vcardText.c_str(), uid.c_str()));
  }
};

// Holds its own copies of the identifiers, made with g_strdup and therefore freed with g_free, so
// the strings passed in need not outlive it.
struct UidList {
  GSList* list = nullptr;
  UidList() = default;
  UidList(const UidList&) = delete;
  UidList& operator=(const UidList&) = delete;
  ~UidList() { g_slist_free_full(list, g_free); }
  void add(const std::string& uid) { list = g_slist_append(list, g_strdup(uid.c_str())); }
};

// The writes of one save request, book by book, and how to take back those already made.
class Transaction {
 public:
  // The client is looked up by the book's UID at each write, so the transaction itself keeps only
  // UIDs and cards.
  explicit Transaction(std::function<EBookClient*(const std::string&)> client) : client_(std::move(client)) {}

  void add(const std::string& book, const std::vector<std::pair<std::string, std::string>>& cards) {
    ContactList contacts;
    for (const auto& [uid, text] : cards) contacts.add(text, uid);
    GError* error = nullptr;
    GSList* uids = nullptr;
    if (!e_book_client_add_contacts_sync(client_(book), contacts.list, E_BOOK_OPERATION_FLAG_NONE, &uids, nullptr,
                                         &error)) {
      throw refused("The contacts could not be added", error);
    }
    g_slist_free_full(uids, g_free);
    // Recorded only after the book accepted the whole call, so undo() does not try to remove
    // contacts from a book that refused them.
    for (const auto& each : cards) added_.emplace_back(book, each.first);
  }

  // `originals` as they were read, `changed` the texts to write in their place.
  void modify(const std::vector<EdsContactStore::StoredCard>& originals, const std::vector<std::string>& changed) {
    std::map<std::string, std::vector<std::size_t>> byBook;
    // Groups positions, since `originals` and `changed` run in parallel: cards of books A, B, A
    // give A {0, 2} and B {1}, hence two calls to the server instead of three.
    for (std::size_t i = 0; i < originals.size(); ++i) byBook[originals[i].book].push_back(i);
    for (const auto& [book, indexes] : byBook) {
      ContactList contacts;
      for (std::size_t i : indexes) contacts.add(changed[i], originals[i].identifier);
      GError* error = nullptr;
      if (!e_book_client_modify_contacts_sync(client_(book), contacts.list, E_BOOK_OPERATION_FLAG_NONE, nullptr,
                                              &error)) {
        throw refused("The contacts could not be changed", error);
      }
      // Recorded book by book: when the second book refuses, the first one's originals are already
      // here for undo() to write back.
      for (std::size_t i : indexes) modified_.push_back(originals[i]);
    }
  }

  void remove(const std::vector<EdsContactStore::StoredCard>& cards) {
    std::map<std::string, std::vector<const EdsContactStore::StoredCard*>> byBook;
    // Pointers into the caller's vector, which outlives this call. What removed_ keeps are copies,
    // because undo() needs the full text of each card.
    for (const auto& card : cards) byBook[card.book].push_back(&card);
    for (const auto& [book, each] : byBook) {
      UidList uids;
      for (const auto* card : each) uids.add(card->identifier);
      GError* error = nullptr;
      if (!e_book_client_remove_contacts_sync(client_(book), uids.list, E_BOOK_OPERATION_FLAG_NONE, nullptr, &error)) {
        throw refused("The contacts could not be deleted", error);
      }
      for (const auto* card : each) removed_.push_back(*card);
    }
  }

  // Counts a change of every book written to, so that the next read sees it.
  void counted(eds::Connection& eds) const {
    // A set, so a book that was written to several times in the request is counted once.
    std::set<std::string> books;
    for (const auto& [book, uid] : added_) books.insert(book);
    for (const auto& card : modified_) books.insert(card.book);
    for (const auto& card : removed_) books.insert(card.book);
    for (const std::string& book : books) eds.changed(book);
  }

  // Takes back every write made so far, newest first; what cannot be taken back stays.
  void undo() noexcept {
    // Goes through the kinds of write in the reverse of the order in which execute() makes them.
    // Each card has a call of its own and errors are ignored, so one refusal does not keep the
    // others from being restored.
    for (const auto& card : removed_) {
      ContactList contacts;
      contacts.add(card.vcard, card.identifier);
      e_book_client_add_contacts_sync(client_(card.book), contacts.list, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr,
                                      nullptr);
    }
    for (const auto& card : modified_) {
      ContactList contacts;
      // The text as it was read before the request, which replaces whatever the request wrote.
      contacts.add(card.vcard, card.identifier);
      e_book_client_modify_contacts_sync(client_(card.book), contacts.list, E_BOOK_OPERATION_FLAG_NONE, nullptr,
                                         nullptr);
    }
    for (const auto& [book, uid] : added_) {
      // An addition has no earlier state to return to, so taking it back means deleting the new
      // contact.
      e_book_client_remove_contact_by_uid_sync(client_(book), uid.c_str(), E_BOOK_OPERATION_FLAG_NONE, nullptr,
                                               nullptr);
    }
  }

 private:
  std::function<EBookClient*(const std::string&)> client_;
  std::vector<std::pair<std::string, std::string>> added_;  // (book, uid)
  std::vector<EdsContactStore::StoredCard> modified_;
  std::vector<EdsContactStore::StoredCard> removed_;
};

}  // namespace

EdsContactStore::EdsContactStore(std::shared_ptr<eds::Connection> eds, std::shared_ptr<PrivacyState> privacy,
                                 std::shared_ptr<std::mutex> writes, std::shared_ptr<Cache> cache)
    : eds_(std::move(eds)), privacy_(std::move(privacy)), writes_(std::move(writes)), cache_(std::move(cache)) {}

void EdsContactStore::checkAccess(const KeySet& keys) {
  checkContactAccess(*privacy_, keys);
}

std::vector<std::pair<std::string, EBookClient*>> EdsContactStore::books() {
  std::vector<std::pair<std::string, std::string>> named;  // (title, uid)
  std::map<std::string, GObjectPtr<ESource>> sources;
  for (auto& source : eds_->sources(E_SOURCE_EXTENSION_ADDRESS_BOOK)) {
    // Books switched off by the user are skipped, although the registry lists them as well.
    if (!e_source_get_enabled(source.get())) continue;
    const GCharPtr title(e_source_dup_display_name(source.get()));
    named.emplace_back(title ? title.get() : "", e_source_get_uid(source.get()));
    // The UID was copied into `named` on the line before, so the source can be moved away here.
    sources.emplace(named.back().second, std::move(source));
  }
  // By title, and by UID where titles are equal, so the order stays the same from one call to the
  // next. find() and allCards() depend on it: with an identifier in two books, both take the card
  // from the first.
  std::sort(named.begin(), named.end());
  std::vector<std::pair<std::string, EBookClient*>> out;
  for (const auto& [title, uid] : named) {
    // A book that cannot be opened is left out, and the remaining ones still answer.
    if (EBookClient* client = eds_->book(sources.at(uid).get())) out.emplace_back(uid, client);
  }
  return out;
}

// Null in three cases: no source has the UID, the source is no address book, or it cannot be
// opened. execute() relies on this to refuse an unknown container.
EBookClient* EdsContactStore::bookClient(const std::string& uid) {
  const GObjectPtr<ESource> source = eds_->source(uid);
  if (!source || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK)) return nullptr;
  return eds_->book(source.get());
}

std::shared_ptr<const EdsContactStore::Snapshot> EdsContactStore::allCards() {
  // Read again when the books or a book's contacts changed since.
  const auto listed = books();
  // The state as text, such as "7 a:3 b:0": the count of source changes, then each open book in
  // order with its own count. A book that appears, goes or changes places alters the text as well.
  std::string changes = std::to_string(eds_->sourceChanges());
  for (const auto& [uid, client] : listed) changes += ' ' + uid + ':' + std::to_string(eds_->changesOf(uid));
  {
    // Held for the comparison only, not for the read that follows. Two requests may then both read
    // the books, and the snapshot stored last is the one kept.
    const std::lock_guard hold(cache_->lock);
    if (cache_->kept && cache_->kept->changes == changes) return cache_->kept;
  }
  auto read = std::make_shared<Snapshot>();
  // Taken before the contacts are read. A change that arrives during the read makes the next
  // comparison fail, so a snapshot that may have missed it is not used again.
  read->changes = changes;
  const std::string query = everyContact();
  std::set<std::string> seen;
  for (const auto& [uid, client] : listed) {
    GSList* contacts = nullptr;
    GError* error = nullptr;
    // One unreadable book fails the whole read, so a partial snapshot does not get into the cache.
    if (!e_book_client_get_contacts_sync(client, query.c_str(), &contacts, nullptr, &error)) {
      throw refused("The address book could not be read", error);
    }
    for (GSList* each = contacts; each != nullptr; each = each->next) {
      auto stored = storedFrom(uid, static_cast<EContact*>(each->data));
      // The first book's card of an identifier wins, as a fetch by identifier finds it.
      if (stored && seen.insert(stored->identifier).second) read->cards.push_back(std::move(*stored));
    }
    g_slist_free_full(contacts, g_object_unref);
  }
  // Each sort key is worked out once here, not at each comparison. Groups get no key: they stay in
  // `cards` but do not appear in contactsInOrder.
  std::vector<std::pair<std::string, std::size_t>> keyed;
  for (std::size_t i = 0; i < read->cards.size(); ++i) {
    if (!read->cards[i].group) keyed.emplace_back(contactSortKey(read->cards[i].card, read->cards[i].identifier), i);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Positions in `cards`, so they hold only as long as that vector is not changed after this.
  for (const auto& [key, index] : keyed) read->contactsInOrder.push_back(index);
  const std::lock_guard hold(cache_->lock);
  cache_->kept = read;
  return read;
}

std::optional<EdsContactStore::StoredCard> EdsContactStore::find(const std::string& identifier) {
  for (const auto& [uid, client] : books()) {
    EContact* contact = nullptr;
    GError* error = nullptr;
    // A book that does not have the contact reports an error; that is not a failure of the search,
    // and the next book is asked.
    if (!e_book_client_get_contact_sync(client, identifier.c_str(), &contact, nullptr, &error)) {
      g_clear_error(&error);
      continue;
    }
    // Takes over the reference the call returned, so it is released on each way out of the loop
    // body.
    GObjectPtr<EContact> held(contact);
    if (auto stored = storedFrom(uid, contact)) return stored;
  }
  return std::nullopt;
}

EdsContactStore::StoredCard EdsContactStore::contactCard(const std::string& identifier) {
  if (invalidIdentifier(identifier))
    throw ContactStoreError(contact_error::recordIdentifierInvalid, "The identifier is not valid.");
  auto found = find(identifier);
  // A contact list has an identifier in the same books but is no contact, so asking for one here
  // gives the same error as asking for nothing.
  if (!found || found->group) throw gone();
  return std::move(*found);
}

Contact EdsContactStore::unifiedContact(const std::string& identifier, const KeySet& keys) {
  // Comes before the lookup, so a caller without access does not learn whether the identifier
  // exists.
  checkAccess(keys);
  const StoredCard stored = contactCard(identifier);
  return contactFromCard(stored.card, stored.identifier, keys);
}

Contact EdsContactStore::unifiedMeContact(const KeySet& keys) {
  checkAccess(keys);
  // Where the data server records the user's own card (e_book_client_set_self); read here
  // without e_book_client_get_self, which makes a card when none is set.
  constexpr const char* schemaId = "org.gnome.evolution-data-server.addressbook";
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  // g_settings_new ends the process when the schema is not installed, so its presence is checked
  // first. Only that answer is needed, which is why the schema is released before the settings are
  // made.
  GSettingsSchema* schema = schemas != nullptr ? g_settings_schema_source_lookup(schemas, schemaId, TRUE) : nullptr;
  std::string self;
  if (schema != nullptr) {
    g_settings_schema_unref(schema);
    GObjectPtr<GSettings> settings(g_settings_new(schemaId));
    GCharPtr uid(g_settings_get_string(settings.get(), "self-contact-uid"));
    self = uid ? uid.get() : "";
  }
  return meContactNamed(self, keys);
}

void EdsContactStore::eachContact(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                  const std::function<bool(const StoredCard&)>& body) {
  checkAccess(keys);
  // Holding this pointer keeps the cards alive through the loop, even if another request puts a
  // newer snapshot into the cache while `body` runs.
  const auto snapshot = allCards();
  // Unset means no group was asked for and all contacts pass; an empty set means the group has no
  // members and no contact passes.
  std::optional<std::set<std::string>> members;
  if (groupIdentifier) {
    const auto& cards = snapshot->cards;
    const auto group = std::find_if(cards.begin(), cards.end(),
                                    [&](const StoredCard& c) { return c.group && c.identifier == *groupIdentifier; });
    if (group == cards.end()) throw ContactStoreError(contact_error::recordDoesNotExist, "The group does not exist.");
    const auto named = membersOf(group->card);
    members.emplace(named.begin(), named.end());
  }
  for (std::size_t index : snapshot->contactsInOrder) {
    const StoredCard& card = snapshot->cards[index];
    // The loop runs over the sorted contacts, so members come in contact order and not in the
    // order the list names them, and a member that no longer exists is passed over.
    if (members && !members->contains(card.identifier)) continue;
    // False from `body` ends the enumeration early; it is not an error.
    if (!body(card)) return;
  }
}

void EdsContactStore::enumerateContacts(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                        const std::function<bool(const Contact&)>& body) {
  eachContact(keys, groupIdentifier, [&](const StoredCard& card) { return body(*card.memo->contact(card, keys)); });
}

void EdsContactStore::enumerateMatching(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                        const ContactTest& test, const std::function<bool(const Contact&)>& body) {
  eachContact(keys, groupIdentifier, [&](const StoredCard& card) {
    // A contact that fails the test returns true, meaning go on to the next. The contact itself is
    // asked for only once the test has passed.
    if (!test.accepts(*card.memo->digest(card, keys, test))) return true;
    return body(*card.memo->contact(card, keys));
  });
}

std::vector<ContactGroup> EdsContactStore::groups() {
  checkAccess({});
  std::vector<ContactGroup> out;
  for (const StoredCard& c : allCards()->cards) {
    // A list without an FN line gets an empty name and is still returned.
    if (c.group) out.push_back({c.identifier, c.card.text("FN").value_or(""), membersOf(c.card)});
  }
  return out;
}

std::string EdsContactStore::defaultContainerIdentifier() {
  checkAccess({});
  GObjectPtr<ESource> chosen(e_source_registry_ref_default_address_book(eds_->registry()));
  // Empty when the registry has no default address book.
  return chosen ? e_source_get_uid(chosen.get()) : std::string();
}

void EdsContactStore::execute(SaveRequest& request) {
  checkAccess({});
  // Held from the first check to the last write, so no other save through this mutex can change
  // the cards between reading the originals and replacing them.
  const std::lock_guard<std::mutex> turn(*writes_);
  // Every check first, so a refused request writes nothing.
  const std::string fallback = defaultContainerIdentifier();
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> additions;  // book -> (uid, vCard)
  for (auto& addition : request.additions) {
    validate(addition.contact);
    // An addition that names no container goes to the default address book.
    const std::string book = addition.containerIdentifier.value_or(fallback);
    if (bookClient(book) == nullptr) throw ContactStoreError(contact_error::recordDoesNotExist, "The container does not exist.");
    // Written into the request itself, so the caller finds the new contact's identifier there
    // afterwards.
    addition.contact.identifier = calendar_tree::newIdentifier();
    additions[book].emplace_back(addition.contact.identifier, vcard::writeCard(cardOfContact(addition.contact)));
  }
  const KeySet withheld = withheldKeys(*privacy_);
  std::vector<StoredCard> updated;
  std::vector<std::string> updatedTexts;
  for (const Contact& contact : request.updates) {
    validate(contact);
    // An update is refused when its contact carries even one key the privacy state withholds.
    if (!contact.keys.intersect(withheld).empty()) throw ContactStoreError(contact_error::unauthorizedKeys, "Unauthorized Keys");
    StoredCard stored = contactCard(contact.identifier);
    // A copy to change. `stored` keeps the card and text as read, which the transaction needs in
    // order to restore them.
    vcard::Card card = stored.card;
    writeContactIntoCard(card, contact);
    updatedTexts.push_back(vcard::writeCard(card));
    updated.push_back(std::move(stored));
  }
  std::vector<StoredCard> deleted;
  // Throws for an unknown identifier or a contact list, so a bad deletion stops the request before
  // anything is written.
  for (const Contact& contact : request.deletions) deleted.push_back(contactCard(contact.identifier));
  // A deleted contact leaves the lists it was in.
  std::vector<StoredCard> lists;
  std::vector<std::string> listTexts;
  if (!deleted.empty()) {
    std::set<std::string> leaving;
    for (const StoredCard& c : deleted) leaving.insert(c.identifier);
    for (const StoredCard& c : allCards()->cards) {
      if (!c.group) continue;
      vcard::Card card = c.card;
      // The count of properties shows whether a list is affected. One with three EMAIL lines, one
      // of them naming a deleted contact, goes from 3 to 2 and is rewritten; one that stays at 3
      // is skipped and not written.
      const auto before = card.properties.size();
      std::erase_if(card.properties, [&](const vcard::Property& p) {
        const auto member = p.param(memberParameter);
        // The line must be an EMAIL and carry the member parameter, so a bare address stays in the
        // list even if a deleted contact had the same one.
        return vcard::sameName(p.name, "EMAIL") && member && leaving.contains(*member);
      });
      if (card.properties.size() == before) continue;
      listTexts.push_back(vcard::writeCard(card));
      lists.push_back(c);
    }
  }

  Transaction writes([this](const std::string& book) { return bookClient(book); });
  try {
    for (const auto& [book, cards] : additions) writes.add(book, cards);
    writes.modify(updated, updatedTexts);
    // The lists are rewritten before the contacts are deleted, so there is no moment at which a
    // list names a contact this request has already removed.
    writes.modify(lists, listTexts);
    writes.remove(deleted);
  } catch (...) {
    writes.undo();
    // Counted even though the writes were taken back: another request may have read the books in
    // between, and its snapshot has to be replaced.
    writes.counted(*eds_);
    throw;
  }
  // Counted here without waiting for the views' signals, so a fetch right after the save does not
  // get the old snapshot.
  writes.counted(*eds_);
}

KeySet EdsContactStore::vCardKeys() { return exportedVCardKeys(*privacy_); }

std::string EdsContactStore::vCardData(const std::vector<Contact>& contacts) { return vCardTextOf(contacts); }

}  // namespace mirl
