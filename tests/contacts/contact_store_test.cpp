// The vdir contact store: what it reads from the tree, what it withholds, how it writes.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "contact_tree.h"
#include "contacts/contact_records.h"

namespace mirl {
namespace {

using test::ContactTree;
using test::vcardText;

// Tests the store directly: card files are written into a tree, read as contacts, changed through
// save requests, and the resulting files are compared as text. A fetch names the keys it wants,
// and the contact remembers which ones it carries. Changes are collected in a SaveRequest and take
// effect in execute, which works on the cards as they are in the file at that time. Failures are
// told apart by the number in ContactStoreError, which codeOf returns, with 0 standing for no
// error. Exceptions of other types pass through codeOf and fail the test.
int codeOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const ContactStoreError& error) {
    return error.code;
  }
  return 0;
}

TEST(VdirContactStore, FetchCarriesOnlyTheRequestedKeys) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\nFN:Anna Berg\r\nEMAIL:anna@example.org\r\nNOTE:hi\r\n"));
  auto store = tree.store();
  const Contact c = store->unifiedContact("A1", {ContactKey::givenName});
  EXPECT_EQ(c.identifier, "A1");
  EXPECT_EQ(c.givenName, "Anna");
  // The identifier comes with a fetch even when it is not among the requested keys.
  EXPECT_TRUE(c.has(ContactKey::identifier));
  // A field that was not requested is empty even though the card has a value. has() is what
  // separates "not fetched" from "fetched and empty", so check it before trusting an empty field.
  EXPECT_FALSE(c.has(ContactKey::emailAddresses));
  EXPECT_TRUE(c.emailAddresses.empty());
  EXPECT_TRUE(c.familyName.empty());
}

TEST(VdirContactStore, SkipsFilesThatAreNotVCardsAndHiddenOnes) {
  ContactTree tree;
  tree.card("local", "junk.vcf", "this is not a vCard\n");
  // This one starts like a vCard but has no END line, so it is skipped whole instead of being read
  // in part.
  tree.card("local", "half.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut\r\n");
  // A complete card, left out only because its file name starts with a dot.
  tree.card("local", ".hidden.vcf", vcardText("H1", "FN:Hidden\r\n"));
  tree.card("local", "ok.vcf", vcardText("OK1", "N:Ok;Only;;;\r\nFN:Only Ok\r\n"));
  std::vector<std::string> seen;
  // No group is given, so the whole tree is walked. The callback returns true to go on.
  tree.store()->enumerateContacts(KeySet{ContactKey::givenName}, std::nullopt, [&](const Contact& c) {
    seen.push_back(c.identifier);
    return true;
  });
  EXPECT_EQ(seen, std::vector<std::string>{"OK1"});
}

TEST(VdirContactStore, SortsByFamilyThenGivenNameAndUnifiesByUid) {
  ContactTree tree;
  tree.card("a-book", "1.vcf", vcardText("U1", "N:zeta;Amy;;;\r\n"));
  tree.card("a-book", "2.vcf", vcardText("U2", "N:Alpha;Bob;;;\r\n"));
  // Without a family name the given name takes its place in the order: Alpha, Carl, zeta. The
  // given name counts for sorting although only familyName is requested below.
  tree.card("a-book", "3.vcf", vcardText("U3", "N:;Carl;;;\r\n"));
  tree.card("b-book", "1.vcf", vcardText("U1", "N:Copy;Amy;;;\r\n"));  // the same UID: one contact
  std::vector<std::string> seen;
  tree.store()->enumerateContacts(KeySet{ContactKey::familyName}, std::nullopt, [&](const Contact& c) {
    seen.push_back(c.identifier);
    // Returning false ends the walk, so U3 is still seen but zeta, which sorts after it, is not.
    return c.identifier != "U3";
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"U2", "U3"}));
}

TEST(VdirContactStore, IdentifiersAreCheckedAgainstTheTree) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "FN:Anna\r\n"));
  auto store = tree.store();
  // A well-formed identifier that no card has gives 200, while one that looks like a path or is
  // empty gives 205.
  EXPECT_EQ(codeOf([&] { store->unifiedContact("nope", {}); }), 200);
  EXPECT_EQ(codeOf([&] { store->unifiedContact("../local/a", {}); }), 205);
  EXPECT_EQ(codeOf([&] { store->unifiedContact("", {}); }), 205);
  // The file name is not the identifier: a.vcf holds A1.
  EXPECT_EQ(codeOf([&] { store->unifiedContact("a", {}); }), 200);
  EXPECT_EQ(store->unifiedContact("A1", {ContactKey::givenName}).givenName, "Anna");
}

TEST(VdirContactStore, AUidThatIsAUrlIsReachable) {
  ContactTree tree;
  const std::string uid = "https://example.com/carddav/abc";
  tree.card("local", "abc.vcf", vcardText(uid, "N:Slash;Sam;;;\r\nFN:Sam Slash\r\n"));
  auto store = tree.store();
  EXPECT_EQ(store->unifiedContact(uid, {ContactKey::givenName}).givenName, "Sam");
  // One letter off, the URL matches no card and gets 205 like the path above, not 200. The exact
  // match therefore has to be tried before the form of the identifier is refused.
  EXPECT_EQ(codeOf([&] { store->unifiedContact("https://example.com/carddav/abd", {}); }), 205);
}

TEST(VdirContactStore, WithheldNoteFailsFetchesThatAskForIt) {
  ContactTree tree(R"({"state": "authorized", "withheld": ["note"]})");
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\nNOTE:private\r\n"));
  auto store = tree.store();
  // Asking for a withheld key fails the whole fetch instead of returning an empty note, which a
  // caller could take for the real value.
  EXPECT_EQ(codeOf([&] { store->unifiedContact("A1", {ContactKey::note}); }), 102);
  EXPECT_EQ(codeOf([&] { store->enumerateContacts({ContactKey::note}, std::nullopt, [](const Contact&) { return true; }); }), 102);
  // vCardKeys leaves the withheld note out, so a fetch with these keys does not run into error
  // 102.
  EXPECT_FALSE(store->vCardKeys().has(ContactKey::note));
  // loadDetail copes with the withheld note: it returns the other fields, and has() tells that the
  // note is missing.
  const Contact c = loadDetail(*store, "A1");
  EXPECT_FALSE(c.has(ContactKey::note));
  EXPECT_EQ(c.familyName, "Berg");
}

TEST(VdirContactStore, RefusesEverythingWithoutPermission) {
  // The third entry has no state at all, and a missing state is refused like a denied one.
  for (const char* entry : {R"({"state": "denied"})", R"({"state": "restricted"})", R"({})"}) {
    ContactTree tree(entry);
    auto store = tree.store();
    // Creating the store succeeds without permission. The refusal comes with the first access.
    EXPECT_EQ(codeOf([&] { store->groups(); }), 100) << entry;
  }
}

TEST(VdirContactStore, GroupsWithMembersAndTheMeCard) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\n"));
  tree.card("local", "b.vcf", vcardText("B1", "N:Cole;Ben;;;\r\n"));
  // A group is itself a card, marked by its kind line. Members are listed by UID behind urn:uuid:,
  // which is taken off before the UID is compared.
  tree.card("local", "g.vcf", vcardText("G1", "FN:Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                                              "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:B1\r\n"));
  test::writeText(tree.contacts / ".mirl-contacts.json", R"({"me": "A1"})");
  auto store = tree.store();
  const auto groups = store->groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "Friends");
  std::vector<std::string> members;
  // The filter is the identifier of the group, not its name. The empty key set is enough because
  // the identifier comes along anyway.
  store->enumerateContacts({}, std::string("G1"), [&](const Contact& c) {
    members.push_back(c.identifier);
    return true;
  });
  EXPECT_EQ(members, std::vector<std::string>{"B1"});
  EXPECT_EQ(store->unifiedMeContact({ContactKey::givenName}).givenName, "Anna");
  // A group card is not a contact.
  EXPECT_EQ(codeOf([&] { store->unifiedContact("G1", {}); }), 200);
}

TEST(VdirContactStore, UpdateRewritesOnlyWhatChangedAndDeleteLeavesGroups) {
  ContactTree tree;
  // The phone type, the category, the custom property and the note are lines that a card rebuilt
  // from the contact's fields could lose or respell.
  const std::string original = vcardText("A1",
                                         "FN:Anna Berg\r\nN:Berg;Anna;;;\r\nTEL;TYPE=X-Gym:555-0100\r\n"
                                         "CATEGORIES:climbing\r\nX-CUSTOM:kept\r\nNOTE:old note\r\n");
  tree.card("local", "A1.vcf", original);
  tree.card("local", "g.vcf", vcardText("G1", "FN:Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                                              "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:A1\r\n"
                                              "MEMBER:mailto:list@example.org\r\n"));
  auto store = tree.store();
  // The note is not fetched, so it is empty in this contact. The update must take that as
  // "unknown" and leave the stored note alone.
  Contact c = store->unifiedContact("A1", {ContactKey::givenName, ContactKey::phoneNumbers});
  c.givenName = "Anne";
  SaveRequest update;
  update.updateContact(c);
  store->execute(update);
  const std::string written = test::readText(tree.contacts / "local" / "A1.vcf");
  EXPECT_NE(written.find("N:Berg;Anne;;;"), std::string::npos) << written;
  // FN was the plain form of the old name, so it follows the new given name.
  EXPECT_NE(written.find("FN:Anne Berg"), std::string::npos);
  EXPECT_NE(written.find("TEL;TYPE=X-Gym:555-0100"), std::string::npos);  // unchanged, so untouched
  EXPECT_NE(written.find("CATEGORIES:climbing"), std::string::npos);
  EXPECT_NE(written.find("X-CUSTOM:kept"), std::string::npos);
  EXPECT_NE(written.find("NOTE:old note"), std::string::npos);
  SaveRequest removal;
  // The same contact object serves for the deletion, although its card has been rewritten since it
  // was fetched.
  removal.deleteContact(c);
  store->execute(removal);
  EXPECT_FALSE(std::filesystem::exists(tree.contacts / "local" / "A1.vcf"));
  // Only the member that pointed to the deleted contact goes. A member that is no urn:uuid: keeps
  // its full text as its identifier.
  EXPECT_EQ(store->groups().at(0).memberIdentifiers, std::vector<std::string>{"mailto:list@example.org"});
  // The group card loses the member's line and gets a new REV; every other line stays.
  const std::string group = test::readText(tree.contacts / "local" / "g.vcf");
  // The text ends at REV: because the timestamp after it changes with every run.
  const std::string kept = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:G1\r\nFN:Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                           "MEMBER:mailto:list@example.org\r\nREV:";
  EXPECT_TRUE(group.starts_with(kept)) << group;
  EXPECT_TRUE(group.ends_with("Z\r\nEND:VCARD\r\n")) << group;
  // Finds the end of the REV line and requires that exactly END:VCARD follows it. This shows that
  // REV is a single last line and that nothing else was added.
  EXPECT_EQ(group.find('\n', kept.size()) + 1 + std::string("END:VCARD\r\n").size(), group.size()) << group;
}

TEST(VdirContactStore, CardsWithoutUidsInOneFileAreEachAContact) {
  ContactTree tree;
  // These cards have no UID, so their identifiers must come from the file.
  const auto card = [](const char* n) { return std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nN:") + n + "\r\nEND:VCARD\r\n"; };
  tree.card("local", "export.vcf", card("Berg;Anna;;;") + card("Dahl;Bo;;;") + card("Eck;Cem;;;"));
  auto store = tree.store();
  std::vector<std::string> ids;
  store->enumerateContacts(KeySet{ContactKey::givenName}, std::nullopt, [&](const Contact& c) {
    ids.push_back(c.identifier);
    return true;
  });
  // The first card takes the file name without its extension, and later ones add their place
  // counted from 1, so the second is export#2.
  EXPECT_EQ(ids, (std::vector<std::string>{"export", "export#2", "export#3"}));
  EXPECT_EQ(store->unifiedContact("export#2", {ContactKey::givenName}).givenName, "Bo");
  Contact bo = store->unifiedContact("export#2", {ContactKey::jobTitle});
  bo.jobTitle = "Pilot";
  SaveRequest update;
  update.updateContact(bo);
  store->execute(update);
  // The identifier still leads to the same card after the file was rewritten, and the neighbour
  // behind it keeps its own.
  EXPECT_EQ(store->unifiedContact("export#2", {ContactKey::jobTitle}).jobTitle, "Pilot");
  EXPECT_EQ(store->unifiedContact("export#3", {ContactKey::givenName}).givenName, "Cem");
}

// What an update does not change keeps its spelling: the version and 4.0 values of the card
// and its neighbours in the file, a chosen FN, comma lists in N, and ORG units past the department.
TEST(VdirContactStore, AnUpdateKeepsTheSpellingOfWhatItDoesNotChange) {
  ContactTree tree;
  // The neighbour uses 4.0 spellings, a birthday without a year and a phone as a URI, that would
  // change if the whole file were written anew from parsed values.
  const std::string neighbour = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:N2\r\nFN:Bo\r\nN:Dahl;Bo;;;\r\n"
                                "BDAY:--0202\r\nTEL;VALUE=uri;TYPE=cell:tel:+49-1\r\nEND:VCARD\r\n";
  tree.card("local", "two.vcf",
            "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:N1\r\nFN:Hansi (Kollege)\r\nN:M\u00fcller;Hans;Peter,Paul;Dr.,Prof.;\r\n"
            "ORG:Uni Bonn;Fakult\u00e4t;Institut\r\nBDAY:--0630\r\nEND:VCARD\r\n" + neighbour);
  const auto file = tree.contacts / "local" / "two.vcf";
  // Owner-only access is set first, because a rewrite that puts a new file in place could
  // otherwise widen it.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto store = tree.store();
  // The birthday is fetched but not changed, so it has to keep the spelling --0630.
  Contact c = store->unifiedContact("N1", {ContactKey::emailAddresses, ContactKey::departmentName, ContactKey::birthday});
  c.emailAddresses = {{"", "h@example.org"}};
  // The department is the second unit of ORG. Institut in the third place has no field of its own
  // and must survive the change.
  c.departmentName = "Fachbereich";
  SaveRequest update;
  update.updateContact(c);
  store->execute(update);
  const std::string written = test::readText(tree.contacts / "local" / "two.vcf");
  for (const char* kept : {"FN:Hansi (Kollege)", "N:M\u00fcller;Hans;Peter,Paul;Dr.,Prof.;", "ORG:Uni Bonn;Fachbereich;Institut",
                           "BDAY:--0630", ":h@example.org", "REV:2"}) {
    EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
  }
  EXPECT_EQ(written.find("VERSION:3.0"), std::string::npos) << written;
  // Takes the four characters after REV:, the year, and checks that no hyphen follows. A 4.0
  // timestamp runs on as in 20240131, where the extended form would be 2024-01-31.
  EXPECT_EQ(written.find("REV:" + written.substr(written.find("REV:") + 4, 4) + "-"), std::string::npos)
      << "a 4.0 timestamp has no hyphens";
  // The neighbour must come back byte for byte, not just with the same values.
  EXPECT_NE(written.find(neighbour), std::string::npos) << written;
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << "a private file stays private";

  c = store->unifiedContact("N1", {ContactKey::birthday, ContactKey::givenName, ContactKey::departmentName});
  // Now the birthday does change and is written in the 4.0 form without hyphens, 19900630.
  c.birthday = DateParts{1990, 6, 30};
  c.givenName = "Johann";
  // Clearing the department leaves its place empty instead of closing the gap, otherwise Institut
  // would move up and become the department.
  c.departmentName.clear();
  SaveRequest rename;
  rename.updateContact(c);
  store->execute(rename);
  const std::string renamed = test::readText(tree.contacts / "local" / "two.vcf");
  for (const char* now : {"BDAY:19900630", "N:M\u00fcller;Johann;Peter,Paul;Dr.,Prof.;", "ORG:Uni Bonn;;Institut"}) {
    EXPECT_NE(renamed.find(now), std::string::npos) << now << "\n" << renamed;
  }
  // A chosen FN survives the first update, which leaves the name alone, but not this one, which
  // changes the given name.
  EXPECT_EQ(renamed.find("FN:Hansi"), std::string::npos) << "the name shown changed, so FN follows";
}

TEST(VdirContactStore, ChangesToCardsOfOneFileNeverUndoEachOther) {
  ContactTree tree;
  std::string text;
  for (int i = 0; i < 8; ++i) text += vcardText("C" + std::to_string(i), "N:Card;N" + std::to_string(i) + ";;;\r\n");
  tree.card("local", "shared.vcf", text);

  // Read before another store removes a card in front of it: the update still finds its own.
  auto reader = tree.store();
  Contact last = reader->unifiedContact("C7", {ContactKey::jobTitle});
  SaveRequest removal;
  // Removing C6 moves C7 from the eighth place to the seventh, so a position remembered from the
  // earlier read would no longer fit. The update has to find the card by its UID.
  removal.deleteContact(tree.store()->unifiedContact("C6", {}));
  tree.store()->execute(removal);
  last.jobTitle = "Last";
  SaveRequest update;
  update.updateContact(last);
  reader->execute(update);

  // Each thread below has its own store, so a lock inside one store would not keep them apart. All
  // of them share this mutex for their writes.
  const auto writes = std::make_shared<std::mutex>();
  {
    // jthread joins when it is destroyed, so the end of this block waits for all six updates
    // before the results are read.
    std::vector<std::jthread> requests;
    for (int i = 0; i < 6; ++i) {
      // i is captured by value because the loop goes on while the threads run.
      requests.emplace_back([&, i] {
        VdirContactStore own(tree.contacts, tree.privacy, writes);
        Contact c = own.unifiedContact("C" + std::to_string(i), {ContactKey::jobTitle});
        c.jobTitle = "Job " + std::to_string(i);
        SaveRequest change;
        change.updateContact(c);
        // Another thread may have rewritten the file since the contact was read. execute must
        // apply its change to the current text, or the last writer would bring back the old job
        // titles of the other cards.
        own.execute(change);
      });
    }
  }
  auto store = tree.store();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(store->unifiedContact("C" + std::to_string(i), {ContactKey::jobTitle}).jobTitle, "Job " + std::to_string(i));
  }
  // The six later rewrites of the file must not lose the update made before them.
  EXPECT_EQ(store->unifiedContact("C7", {ContactKey::jobTitle}).jobTitle, "Last");
  EXPECT_EQ(codeOf([&] { store->unifiedContact("C6", {}); }), 200);
  EXPECT_EQ(codeOf([&] { reader->execute(removal); }), 200) << "a deletion of what is gone is no success";
}

TEST(VdirContactStore, AddsToTheDefaultBookAndRefusesControlCharacters) {
  ContactTree tree;
  auto store = tree.store();
  Contact fresh = Contact::blank();
  fresh.givenName = "Nul\x01";
  SaveRequest bad;
  bad.addContact(fresh);
  // The value is checked before anything touches the disk, so a refused request does not even
  // create the book's directory.
  EXPECT_EQ(codeOf([&] { store->execute(bad); }), 301);
  EXPECT_FALSE(std::filesystem::exists(tree.contacts));  // nothing written
  fresh.givenName = "Neu";
  SaveRequest good;
  good.addContact(fresh);
  store->execute(good);
  // execute writes the new identifier into the request, which is how the caller learns it. The
  // contact passed to addContact is not read for it.
  const std::string id = good.additions[0].contact.identifier;
  // 36 characters are the length of a UUID in text form: 32 hex digits and 4 hyphens.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(store->defaultContainerIdentifier(), "local");
  // The identifier also names the file, in the default book local, which did not exist before this
  // request.
  EXPECT_TRUE(std::filesystem::exists(tree.contacts / "local" / (id + ".vcf")));
  // Creating the book gives it a display name as well.
  EXPECT_EQ(test::readText(tree.contacts / "local" / "displayname"), "On My Mac\n");
  EXPECT_EQ(store->unifiedContact(id, {ContactKey::givenName}).givenName, "Neu");
}

}  // namespace
}  // namespace mirl
