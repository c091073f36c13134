// The platform's address book: unified contacts fetched with chosen keys, groups, the owner's
// card, and save requests that add, update and delete.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/postal_address.h"

namespace mirl {

// The properties a fetch can ask for. A fetched contact carries only those it was asked for;
// reading one it was not asked for is a fault of the caller, so readers check `has` first.
enum class ContactKey {
  identifier,
  contactType,
  namePrefix,
  givenName,
  middleName,
  familyName,
  previousFamilyName,
  nameSuffix,
  nickname,
  phoneticGivenName,
  phoneticMiddleName,
  phoneticFamilyName,
  organizationName,
  departmentName,
  jobTitle,
  emailAddresses,
  phoneNumbers,
  postalAddresses,
  urlAddresses,
  socialProfiles,
  instantMessageAddresses,
  relations,
  dates,
  birthday,
  note,
  imageData,
};
inline constexpr std::size_t contactKeyCount = static_cast<std::size_t>(ContactKey::imageData) + 1;

// The key's name as the Contacts framework spells its key constants ("givenName", "note").
std::string_view contactKeyName(ContactKey key);
// The key of that name; absent for a name no key has.
std::optional<ContactKey> contactKeyNamed(std::string_view name);

// A set of keys: what a fetch asks for, and what a fetched contact holds.
class KeySet {
 public:
  KeySet() = default;
  KeySet(std::initializer_list<ContactKey> keys);
  static KeySet everything();
  bool has(ContactKey key) const { return bits_.test(index(key)); }
  KeySet& add(ContactKey key);
  KeySet& add(const KeySet& keys);
  KeySet& remove(ContactKey key);
  KeySet intersect(const KeySet& other) const;
  bool empty() const { return bits_.none(); }
  std::vector<ContactKey> list() const;
  bool operator==(const KeySet&) const = default;

 private:
  static std::size_t index(ContactKey key) { return static_cast<std::size_t>(key); }
  std::bitset<contactKeyCount> bits_;
};

enum class ContactType { person = 0, organization = 1 };

// Month and day absent (or any of them) as a date entry may have them; a birthday read from
// the store always has month and day.
struct DateParts {
  std::optional<int> year;
  std::optional<int> month;
  std::optional<int> day;
  bool operator==(const DateParts&) const = default;
};

// A value with the label the person gave it: a label constant such as "_$!<Home>!$_", a
// custom text, or none.
template <typename T>
struct Labeled {
  std::optional<std::string> label;
  T value;
  bool operator==(const Labeled&) const = default;
};

struct SocialProfile {
  std::string service;
  std::string username;
  std::string urlString;
  bool operator==(const SocialProfile&) const = default;
};

struct InstantMessageAddress {
  std::string service;
  std::string username;
  bool operator==(const InstantMessageAddress&) const = default;
};

// One contact as a plain value: what was fetched, and, as a copy, what a save request writes.
// `keys` says which properties it holds; the others are empty and must not be read or set.
struct Contact {
  std::string identifier;
  KeySet keys;

  ContactType type = ContactType::person;
  std::string namePrefix, givenName, middleName, familyName, previousFamilyName, nameSuffix;
  std::string nickname, phoneticGivenName, phoneticMiddleName, phoneticFamilyName;
  std::string organizationName, departmentName, jobTitle;
  std::vector<Labeled<std::string>> emailAddresses;
  std::vector<Labeled<std::string>> phoneNumbers;  // as the person wrote them
  std::vector<Labeled<PostalAddress>> postalAddresses;
  std::vector<Labeled<std::string>> urlAddresses;
  std::vector<Labeled<SocialProfile>> socialProfiles;
  std::vector<Labeled<InstantMessageAddress>> instantMessageAddresses;
  std::vector<Labeled<std::string>> relations;  // the related person's name
  std::vector<Labeled<DateParts>> dates;
  std::optional<DateParts> birthday;
  std::string note;
  std::optional<std::string> imageData;  // the picture's bytes

  bool has(ContactKey key) const { return keys.has(key); }
  // A new, empty contact that holds every key, as a new mutable contact does.
  static Contact blank();
};

// A contact group and the identifiers of its members.
struct ContactGroup {
  std::string identifier;
  std::string name;
  std::vector<std::string> memberIdentifiers;
};

// Changes executed together: all or nothing is checked before anything is written.
struct SaveRequest {
  struct Addition {
    Contact contact;
    std::optional<std::string> containerIdentifier;  // absent: the default container
  };
  std::vector<Addition> additions;
  std::vector<Contact> updates;
  std::vector<Contact> deletions;
  // Run by the store in its writers' turn (which other helpers on the same data take too), after
  // its own checks and before anything is written, so that what it looks at (the contacts of
  // the same name a creation asks about, say) cannot change before the write. What it throws
  // refuses the whole request.
  std::function<void()> checkInTurn;

  void addContact(Contact contact, std::optional<std::string> container = std::nullopt) {
    additions.push_back({std::move(contact), std::move(container)});
  }
  void updateContact(Contact contact) { updates.push_back(std::move(contact)); }
  // Updates only the properties in which `changed` differs from `fetched`, the contact as it was
  // read: as a mutable contact saves only what was set on it, so that requests changing other
  // properties of the same contact meanwhile keep their changes.
  void updateContact(const Contact& fetched, Contact changed);
  void deleteContact(Contact contact) { deletions.push_back(std::move(contact)); }
};

// The error codes of the Contacts framework that callers tell apart.
namespace contact_error {
inline constexpr int authorizationDenied = 100;
inline constexpr int unauthorizedKeys = 102;
inline constexpr int recordDoesNotExist = 200;
inline constexpr int recordIdentifierInvalid = 205;
inline constexpr int validationFirst = 300;  // 300 to 399: the store rejected a value
inline constexpr int validationMultipleErrors = 300;
inline constexpr int validationTypeMismatch = 301;
inline constexpr int validationConfigurationError = 302;
inline constexpr int validationLast = 399;
inline constexpr int communicationError = 1;
}  // namespace contact_error

// A failure of the store with the framework's code and a description for people.
struct ContactStoreError : std::runtime_error {
  int code;
  ContactStoreError(int code, const std::string& description)
      : std::runtime_error(description), code(code) {}
};

// What a caller works out once from a contact to test it quickly (a search's folded names, say).
struct ContactDigest {
  virtual ~ContactDigest() = default;
};

// A test of contacts in two steps: `digest` works out from a contact what `accepts` reads. A store
// that keeps its contacts between requests may keep each digest until its contact changes, so a
// digest must depend on the contact alone; `kind` names the work, and tests of one kind over the
// same keys make the same digests.
struct ContactTest {
  std::string kind;
  std::function<std::shared_ptr<const ContactDigest>(const Contact&)> digest;
  std::function<bool(const ContactDigest&)> accepts;
};

// One address book, made for one request and used by it alone. Every call reads the platform's
// data afresh. Failures throw ContactStoreError.
class ContactStore {
 public:
  virtual ~ContactStore() = default;

  // The contact with that identifier, holding `keys` (and its identifier). 200 when no contact
  // has it, 205 when it cannot be an identifier, 102 when `keys` asks for a withheld property,
  // 100 without permission.
  virtual Contact unifiedContact(const std::string& identifier, const KeySet& keys) = 0;
  // The owner's card ("My Card"); 200 when none is set or it no longer exists.
  virtual Contact unifiedMeContact(const KeySet& keys) = 0;
  // Every contact (of the group when one is given), holding `keys`, in the person's default
  // sort order; `body` returns false to stop.
  virtual void enumerateContacts(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                 const std::function<bool(const Contact&)>& body) = 0;
  // enumerateContacts of the contacts `test` accepts, each digested as it holds `keys`.
  virtual void enumerateMatching(const KeySet& keys, const std::optional<std::string>& groupIdentifier,
                                 const ContactTest& test, const std::function<bool(const Contact&)>& body);
  // Every group, in the store's order.
  virtual std::vector<ContactGroup> groups() = 0;
  virtual std::string defaultContainerIdentifier() = 0;
  // Checks every change, then writes them. Fills in the identifiers of added contacts.
  virtual void execute(SaveRequest& request) = 0;

  // The keys vCard serialisation needs, and the vCard 3.0 text of these contacts, written from
  // what each holds.
  virtual KeySet vCardKeys() = 0;
  virtual std::string vCardData(const std::vector<Contact>& contacts) = 0;

 protected:
  // The owner's card, by the identifier the store keeps for it (empty when none is set), with
  // a card that is gone reported as no My Card rather than as an unknown identifier.
  Contact meContactNamed(const std::string& identifier, const KeySet& keys);
};

// Makes a new store for a request.
using ContactStoreMaker = std::function<std::unique_ptr<ContactStore>()>;

}  // namespace mirl
