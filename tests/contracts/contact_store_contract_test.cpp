// What the contact methods rely on of any address book, run against each one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "eds_rig.h"
#include "fake_privacy.h"
#include "helper_process.h"
#include "platform/contact_store.h"
#include "platform/linux/address_book/vdir_contact_store.h"
#include "platform/linux/desktop_stores/eds_contact_store.h"

namespace mirl {
namespace {

// What the person allowed this program, which each backend is set up to play.
enum class Access { granted, denied, noteWithheld };

// A backend is a name and a factory. The tests see only the ContactStore interface, so a further
// backend needs just one more entry in the list at the end.
struct ContactBackend {
  std::string name;
  // A new store over `folder` (stores made over one folder see one address book).
  std::function<std::unique_ptr<ContactStore>(const std::filesystem::path& folder, Access access)> make;
};
// Test names show the backend by its name.
void PrintTo(const ContactBackend& backend, std::ostream* out) { *out << backend.name; }

// Builds the store that keeps its cards below the folder. Stores made over the same folder share
// those files, which is how a test reads back through a second store.
std::unique_ptr<ContactStore> vdir(const std::filesystem::path& folder, Access access) {
  auto privacy = std::make_shared<test::FakePrivacy>();
  privacy->set(PrivacyKind::contacts,
               access == Access::denied ? AuthorizationState::denied : AuthorizationState::authorized);
  if (access == Access::noteWithheld) {
    // Contacts stay authorized in this case; only the note key is reported as withheld, so a store
    // must tell a refused key from refused access.
    struct Withholding final : test::FakePrivacy {
      std::vector<std::string> withheldContactKeys() override { return {"note"}; }
    };
    auto withholding = std::make_shared<Withholding>();
    withholding->set(PrivacyKind::contacts, AuthorizationState::authorized);
    return std::make_unique<VdirContactStore>(folder / "contacts", withholding);
  }
  return std::make_unique<VdirContactStore>(folder / "contacts", privacy);
}

// What `access` lets this program see, as the privacy file would say it.
std::shared_ptr<PrivacyState> privacyFor(Access access) {
  struct Withholding final : test::FakePrivacy {
    std::vector<std::string> withheldContactKeys() override { return {"note"}; }
  };
  // Both branches become a shared_ptr to FakePrivacy, since the pointer to the derived type
  // converts to it. The override still takes effect because the call is virtual.
  auto privacy = access == Access::noteWithheld ? std::make_shared<Withholding>() : std::make_shared<test::FakePrivacy>();
  privacy->set(PrivacyKind::contacts,
               access == Access::denied ? AuthorizationState::denied : AuthorizationState::authorized);
  return privacy;
}

// The desktop's data server on this test's private session bus: the first store over a folder
// starts from empty books, later ones see what it wrote.
std::unique_ptr<ContactStore> eds(const std::filesystem::path& folder, Access access) {
  // The data lives in the server, not in the folder. The path only tells one test's address book
  // from the next.
  const auto connection = test::edsConnection();
  // Being static, this outlives the single call and remembers the folder the books were last
  // emptied for. In one test the first store empties them, and later stores over the same path
  // leave the data alone. Going back to an earlier folder after another one would empty them
  // again.
  static std::filesystem::path emptiedFor;
  if (emptiedFor != folder) {
    test::freshDesktopData(*connection);
    emptiedFor = folder;
  }
  return std::make_unique<EdsContactStore>(connection, privacyFor(access));
}

const KeySet kNameKeys{ContactKey::givenName, ContactKey::familyName};

// Returns the code of the ContactStoreError that the call throws, or -1 if it throws nothing.
// Exceptions of other types pass through and fail the test.
int codeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ContactStoreError& error) {
    return error.code;
  }
  return -1;
}

class ContactStoreContract : public ::testing::TestWithParam<ContactBackend> {
 protected:
  // Members are set up in the order they are declared, and the initializer of store calls fresh(),
  // which uses dir. Swapping the two would use the folder before it exists. On teardown the store
  // goes first.
  test::TempDir dir;
  std::unique_ptr<ContactStore> store = fresh();

  // Makes another store over the same folder. Tests write through `store` and read through this
  // one, so they see what was really saved and not what the writer still holds in memory.
  std::unique_ptr<ContactStore> fresh(Access access = Access::granted) { return GetParam().make(dir.path(), access); }

  static Contact person(const std::string& given, const std::string& family) {
    Contact c = Contact::blank();
    c.givenName = given;
    c.familyName = family;
    return c;
  }

  // Saves one contact and returns its identifier. It is taken from the copy inside the request
  // after execute, because the parameter has been moved from by then.
  std::string add(Contact contact) {
    SaveRequest request;
    request.addContact(std::move(contact));
    store->execute(request);
    return request.additions.at(0).contact.identifier;
  }

  // Reads through a new store and sorts the result, so the tests do not depend on the order in
  // which a backend enumerates.
  std::vector<std::string> familyNames(const KeySet& keys = kNameKeys) {
    std::vector<std::string> names;
    fresh()->enumerateContacts(keys, std::nullopt, [&](const Contact& c) {
      names.push_back(c.familyName);
      // Returning true asks for the next contact; false ends the enumeration.
      return true;
    });
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(ContactStoreContract, AnAddedContactReadsBackWithTheSameFields) {
  Contact c = person("Ada", "Lovelace");
  c.organizationName = "Analytical Engines";
  c.jobTitle = "Programmer";
  c.emailAddresses = {{"_$!<Work>!$_", "ada@example.org"}};
  c.phoneNumbers = {{"_$!<Mobile>!$_", "+44 20 7946 0000"}};
  c.postalAddresses = {{"_$!<Home>!$_", PostalAddress{"12 St James's Square", "London", "", "SW1Y 4JH",
                                                      "United Kingdom", "gb"}}};
  // The birthday is held as year, month and day, without a time or zone that could shift it.
  c.birthday = DateParts{1815, 12, 10};
  c.note = "Wrote the first program";
  const std::string id = add(c);
  ASSERT_FALSE(id.empty());

  const Contact read = fresh()->unifiedContact(id, KeySet::everything());
  EXPECT_EQ(read.identifier, id);
  EXPECT_EQ(read.givenName, "Ada");
  EXPECT_EQ(read.familyName, "Lovelace");
  EXPECT_EQ(read.organizationName, c.organizationName);
  EXPECT_EQ(read.jobTitle, c.jobTitle);
  EXPECT_EQ(read.emailAddresses, c.emailAddresses);
  EXPECT_EQ(read.phoneNumbers, c.phoneNumbers);
  // The size must be checked with ASSERT, since element 0 is used next. Of the address, only the
  // label, city and postal code are compared.
  ASSERT_EQ(read.postalAddresses.size(), 1u);
  EXPECT_EQ(read.postalAddresses[0].label, "_$!<Home>!$_");
  EXPECT_EQ(read.postalAddresses[0].value.city, "London");
  EXPECT_EQ(read.postalAddresses[0].value.postalCode, "SW1Y 4JH");
  EXPECT_EQ(read.birthday, c.birthday);
  EXPECT_EQ(read.note, c.note);
}

TEST_P(ContactStoreContract, APictureReadsBackAsItsBytes) {
  Contact c = person("Grace", "Hopper");
  // The length 33 has to be given because the data contains zero bytes; without it the string
  // would end at the first one, after 8 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
  c.imageData = png;
  const std::string id = add(c);
  const Contact read = fresh()->unifiedContact(id, KeySet{ContactKey::imageData});
  // The picture is optional, so it is checked before the next line dereferences it.
  ASSERT_TRUE(read.imageData);
  EXPECT_EQ(*read.imageData, png);
}

TEST_P(ContactStoreContract, AFetchHoldsTheKeysItAskedFor) {
  const std::string id = add(person("Alan", "Turing"));
  const Contact read = fresh()->unifiedContact(id, kNameKeys);
  EXPECT_TRUE(read.has(ContactKey::givenName));
  EXPECT_TRUE(read.has(ContactKey::familyName));
  // has() tells whether a key was fetched, which is different from a field that was fetched and is
  // empty. The identifier comes along without being asked for.
  EXPECT_FALSE(read.has(ContactKey::note));
  EXPECT_FALSE(read.has(ContactKey::emailAddresses));
  EXPECT_EQ(read.identifier, id);
}

TEST_P(ContactStoreContract, EnumerationSeesEveryContactAndStopsWhenAsked) {
  add(person("Ada", "Lovelace"));
  add(person("Alan", "Turing"));
  add(person("Grace", "Hopper"));
  EXPECT_EQ(familyNames(), (std::vector<std::string>{"Hopper", "Lovelace", "Turing"}));
  int seen = 0;
  // The visitor returns 1 < 2, true, for the first contact and 2 < 2, false, for the second. Three
  // contacts are stored, so a count of 3 would mean the stop was ignored.
  fresh()->enumerateContacts(kNameKeys, std::nullopt, [&](const Contact&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
}

// A test's digest: the text of one name part of the contact as the test was handed it.
struct NamePart : ContactDigest {
  // The digest carries two facts, because an empty text alone could not tell an empty name from a
  // name that was not fetched.
  std::string text;
  bool held = false;
};

// A test of `kind` that digests the given or the family name and accepts those equal to `wanted`.
ContactTest namePartTest(const std::string& kind, bool family, const std::string& wanted) {
  // A ContactTest has three parts: a kind that names the sort of digest, a function that makes the
  // digest from a contact, and one that judges it. Only the last knows `wanted`, so digests of one
  // kind can serve different wanted values.
  return ContactTest{kind,
                     [family](const Contact& c) {
                       auto part = std::make_shared<NamePart>();
                       part->text = family ? c.familyName : c.givenName;
                       part->held = c.has(family ? ContactKey::familyName : ContactKey::givenName);
                       return part;
                     },
                     [wanted](const ContactDigest& digest) {
                       // The cast is to a reference, so a digest of another type throws
                       // std::bad_cast instead of being misread.
                       const auto& part = dynamic_cast<const NamePart&>(digest);
                       // When only the given name is fetched, held is false for the family name,
                       // and the search for "Byron" finds nobody even though Ada Byron is stored.
                       return part.held && part.text == wanted;
                     }};
}

TEST_P(ContactStoreContract, AMatchingEnumerationDigestsEachContactAsItNowIs) {
  const std::string ada = add(person("Ada", "Byron"));
  add(person("Alan", "Turing"));
  const auto matching = [&](const KeySet& keys, const ContactTest& test) {
    std::vector<std::string> names;
    // All runs go through the same `store`, not a new one each time, so a digest it may have kept
    // from an earlier run is put to the test.
    store->enumerateMatching(keys, std::nullopt, test, [&](const Contact& c) {
      // A contact must arrive with the family name exactly when the keys asked for it, whatever
      // the test of the digest looks at.
      EXPECT_EQ(c.has(ContactKey::familyName), keys.has(ContactKey::familyName));
      names.push_back(c.givenName);
      return true;
    });
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(matching(kNameKeys, namePartTest("family", true, "Byron")), Names{"Ada"});
  // Other keys, another kind of test, and a change: each digest is made again where it must be.
  EXPECT_EQ(matching(KeySet{ContactKey::givenName}, namePartTest("family", true, "Byron")), Names{});
  // The keys are those of the first run but the kind is new. A digest made for the family name
  // would give "Turing" here and miss Alan.
  EXPECT_EQ(matching(kNameKeys, namePartTest("given", false, "Alan")), Names{"Alan"});
  Contact changed = store->unifiedContact(ada, kNameKeys);
  changed.familyName = "Lovelace";
  SaveRequest update;
  update.updateContact(changed);
  store->execute(update);
  // After the update the old name must match nobody and the new one must match Ada; a digest kept
  // from before the change would fail both checks.
  EXPECT_EQ(matching(kNameKeys, namePartTest("family", true, "Byron")), Names{});
  EXPECT_EQ(matching(kNameKeys, namePartTest("family", true, "Lovelace")), Names{"Ada"});
}

TEST_P(ContactStoreContract, UpdatesAndDeletionsAreSeenByTheNextStore) {
  const std::string id = add(person("Ada", "Byron"));
  // The contact is fetched with the name keys only, changed and handed back, so an update has to
  // work with a contact that holds just some of its fields.
  Contact changed = fresh()->unifiedContact(id, kNameKeys);
  changed.familyName = "Lovelace";
  SaveRequest update;
  update.updateContact(changed);
  store->execute(update);
  EXPECT_EQ(fresh()->unifiedContact(id, kNameKeys).familyName, "Lovelace");

  SaveRequest deletion;
  deletion.deleteContact(changed);
  store->execute(deletion);
  EXPECT_EQ(codeOf([&] { fresh()->unifiedContact(id, kNameKeys); }), contact_error::recordDoesNotExist);
  EXPECT_TRUE(familyNames().empty());
}

TEST_P(ContactStoreContract, ARequestWithAFaultWritesNothing) {
  const std::string id = add(person("Ada", "Lovelace"));
  SaveRequest request;
  // The valid addition stands before the faulty update. A store that wrote each step as it came to
  // it would leave Turing behind, and the list of names below would show him.
  request.addContact(person("Alan", "Turing"));
  Contact ghost = person("Nobody", "Nowhere");
  ghost.identifier = "no-such-contact";
  request.updateContact(ghost);
  // Any code other than -1 will do: the contract asks that the request fails, not for one
  // particular error.
  EXPECT_NE(codeOf([&] { store->execute(request); }), -1);
  EXPECT_EQ(familyNames(), std::vector<std::string>{"Lovelace"});
  (void)id;
}

TEST_P(ContactStoreContract, MissingRecordsAndRefusalsCarryTheFrameworkCodes) {
  EXPECT_EQ(codeOf([&] { store->unifiedContact("no-such-contact", kNameKeys); }), contact_error::recordDoesNotExist);
  EXPECT_EQ(codeOf([&] { store->unifiedContact("", kNameKeys); }), contact_error::recordIdentifierInvalid);
  EXPECT_EQ(codeOf([&] { store->unifiedMeContact(kNameKeys); }), contact_error::recordDoesNotExist);

  const std::string id = add(person("Ada", "Lovelace"));
  // The contact does exist, so the denial must be reported and not a missing record.
  EXPECT_EQ(codeOf([&] { fresh(Access::denied)->unifiedContact(id, kNameKeys); }), contact_error::authorizationDenied);
  SaveRequest request;
  request.addContact(person("Alan", "Turing"));
  EXPECT_EQ(codeOf([&] { fresh(Access::denied)->execute(request); }), contact_error::authorizationDenied);

  const auto withholding = fresh(Access::noteWithheld);
  // Asking for a withheld key fails the fetch as a whole; it is not dropped silently. The same
  // contact can still be read with other keys.
  EXPECT_EQ(codeOf([&] { withholding->unifiedContact(id, KeySet{ContactKey::note}); }), contact_error::unauthorizedKeys);
  EXPECT_EQ(withholding->unifiedContact(id, kNameKeys).familyName, "Lovelace");
  // A caller that fetches with vCardKeys() therefore does not ask for the note and is not refused.
  EXPECT_FALSE(withholding->vCardKeys().has(ContactKey::note));
}

TEST_P(ContactStoreContract, TheDefaultContainerTakesAdditionsAndGroupsList) {
  const std::string container = store->defaultContainerIdentifier();
  EXPECT_FALSE(container.empty());
  SaveRequest request;
  request.addContact(person("Grace", "Hopper"), container);
  store->execute(request);
  EXPECT_EQ(familyNames(), std::vector<std::string>{"Hopper"});
  // A backend may have no groups, in which case the loop checks nothing; those it does list must
  // have an identifier.
  for (const ContactGroup& group : fresh()->groups()) EXPECT_FALSE(group.identifier.empty());
  EXPECT_EQ(codeOf([&] { fresh()->enumerateContacts(kNameKeys, "no-such-group", [](const Contact&) { return true; }); }),
            contact_error::recordDoesNotExist);
}

TEST_P(ContactStoreContract, VCardDataIsVersionThreeOfWhatTheContactsHold) {
  Contact c = person("Ada", "Lovelace");
  c.emailAddresses = {{"_$!<Home>!$_", "ada@example.org"}};
  const std::string id = add(c);
  const auto reader = fresh();
  // The contact is fetched with the reader's own vCardKeys(), which names the fields vCardData
  // works from.
  const std::string text = reader->vCardData({reader->unifiedContact(id, reader->vCardKeys())});
  // rfind with position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(text.rfind("BEGIN:VCARD", 0), 0u) << text;
  EXPECT_NE(text.find("VERSION:3.0"), std::string::npos);
  EXPECT_NE(text.find("Lovelace"), std::string::npos);
  EXPECT_NE(text.find("ada@example.org"), std::string::npos);
  EXPECT_NE(text.find("END:VCARD"), std::string::npos);
}

// Each test above runs once per backend. The name becomes part of the test name, so it may hold
// only letters and digits and must differ between backends.
INSTANTIATE_TEST_SUITE_P(Backends, ContactStoreContract,
                         ::testing::Values(ContactBackend{"Vdir", vdir}, ContactBackend{"Eds", eds}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirl
