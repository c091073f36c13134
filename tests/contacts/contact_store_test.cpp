// The vdir contact store: what it reads from the tree, what it withholds, how it writes.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "contact_tree.h"
#include "contacts/contact_records.h"
#include "platform/contact_labels.h"

namespace mirl {
namespace {

using test::ContactTree;
using test::vcardText;

// Turns the outcome of a store call into a number: the code of a thrown ContactStoreError, or 0
// when the call returns. Exceptions of other types pass through, so they fail the test instead of
// being mistaken for a store error.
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
  // The identifier comes along unasked, while the email address, which the card does have, must be
  // absent both from the fetched keys and from the value.
  const Contact c = store->unifiedContact("A1", {ContactKey::givenName});
  EXPECT_EQ(c.identifier, "A1");
  EXPECT_EQ(c.givenName, "Anna");
  EXPECT_TRUE(c.has(ContactKey::identifier));
  EXPECT_FALSE(c.has(ContactKey::emailAddresses));
  EXPECT_TRUE(c.emailAddresses.empty());
  // Family and given name share the N line, so reading that line is no reason to hand out both:
  // "Berg" stays out because its key was not requested.
  EXPECT_TRUE(c.familyName.empty());
}

TEST(VdirContactStore, SkipsFilesThatAreNotVCardsAndHiddenOnes) {
  ContactTree tree;
  tree.card("local", "junk.vcf", "this is not a vCard\n");
  // This card starts properly but its END line is missing, as in a file cut short while being
  // written.
  tree.card("local", "half.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut\r\n");
  // The hidden card is well formed, which leaves the leading dot of its file name as the reason to
  // skip it.
  tree.card("local", ".hidden.vcf", vcardText("H1", "FN:Hidden\r\n"));
  tree.card("local", "ok.vcf", vcardText("OK1", "N:Ok;Only;;;\r\nFN:Only Ok\r\n"));
  std::vector<std::string> seen;
  tree.store()->enumerateContacts(KeySet{ContactKey::givenName}, std::nullopt, [&](const Contact& c) {
    seen.push_back(c.identifier);
    return true;
  });
  EXPECT_EQ(seen, std::vector<std::string>{"OK1"});
}

// A card without a family name is placed by its given name: Carl lands between Alpha and zeta,
// neither before nor after the cards that have a family name.
TEST(VdirContactStore, SortsByFamilyThenGivenNameAndUnifiesByUid) {
  ContactTree tree;
  tree.card("a-book", "1.vcf", vcardText("U1", "N:zeta;Amy;;;\r\n"));
  tree.card("a-book", "2.vcf", vcardText("U2", "N:Alpha;Bob;;;\r\n"));
  tree.card("a-book", "3.vcf", vcardText("U3", "N:;Carl;;;\r\n"));
  tree.card("b-book", "1.vcf", vcardText("U1", "N:Copy;Amy;;;\r\n"));  // the same UID: one contact
  std::vector<std::string> seen;
  tree.store()->enumerateContacts(KeySet{ContactKey::familyName}, std::nullopt, [&](const Contact& c) {
    seen.push_back(c.identifier);
    // Returning false ends the enumeration. U3 is still recorded because the push comes first, and
    // U1 sorts behind it under either of its family names, so the expected list stops at two.
    return c.identifier != "U3";
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"U2", "U3"}));
}

// Two failures are kept apart: 200 for an identifier that could exist but matches no contact, and
// 205 for one that is unacceptable in itself, such as a relative path or an empty string. The key
// sets are empty because the lookup has to fail whatever is requested.
TEST(VdirContactStore, IdentifiersAreCheckedAgainstTheTree) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "FN:Anna\r\n"));
  auto store = tree.store();
  EXPECT_EQ(codeOf([&] { store->unifiedContact("nope", {}); }), 200);
  EXPECT_EQ(codeOf([&] { store->unifiedContact("../local/a", {}); }), 205);
  EXPECT_EQ(codeOf([&] { store->unifiedContact("", {}); }), 205);
  // The file name is not the identifier: a.vcf holds A1.
  EXPECT_EQ(codeOf([&] { store->unifiedContact("a", {}); }), 200);
  EXPECT_EQ(store->unifiedContact("A1", {ContactKey::givenName}).givenName, "Anna");
}

// Slashes in an identifier are no reason to refuse it when a card in the tree carries exactly that
// UID.
TEST(VdirContactStore, AUidThatIsAUrlIsReachable) {
  ContactTree tree;
  const std::string uid = "https://example.com/carddav/abc";
  tree.card("local", "abc.vcf", vcardText(uid, "N:Slash;Sam;;;\r\nFN:Sam Slash\r\n"));
  auto store = tree.store();
  EXPECT_EQ(store->unifiedContact(uid, {ContactKey::givenName}).givenName, "Sam");
  // One letter differs from the stored UID. With no card to match, the slashes count against the
  // identifier, and the answer is 205 where a plain unknown name would give 200.
  EXPECT_EQ(codeOf([&] { store->unifiedContact("https://example.com/carddav/abd", {}); }), 205);
}

// Withholding the note is an error for callers who name that key, on single fetches and
// enumerations alike; it is not silently dropped. Callers can consult vCardKeys() first, which
// leaves the note out.
TEST(VdirContactStore, WithheldNoteFailsFetchesThatAskForIt) {
  ContactTree tree(R"({"state": "authorized", "withheld": ["note"]})");
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\nNOTE:private\r\n"));
  auto store = tree.store();
  EXPECT_EQ(codeOf([&] { store->unifiedContact("A1", {ContactKey::note}); }), 102);
  EXPECT_EQ(codeOf([&] { store->enumerateContacts({ContactKey::note}, std::nullopt, [](const Contact&) { return true; }); }), 102);
  EXPECT_FALSE(store->vCardKeys().has(ContactKey::note));
  // loadDetail must cope with the withheld key: it returns the contact without a note, where a
  // direct request for it fails with 102.
  const Contact c = loadDetail(*store, "A1");
  EXPECT_FALSE(c.has(ContactKey::note));
  EXPECT_EQ(c.familyName, "Berg");
}

TEST(VdirContactStore, RefusesEverythingWithoutPermission) {
  // The empty object matters as much as the explicit refusals: a privacy entry with no state at
  // all counts as no permission.
  for (const char* entry : {R"({"state": "denied"})", R"({"state": "restricted"})", R"({})"}) {
    ContactTree tree(entry);
    auto store = tree.store();
    EXPECT_EQ(codeOf([&] { store->groups(); }), 100) << entry;
  }
}

TEST(VdirContactStore, GroupsWithMembersAndTheMeCard) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\n"));
  tree.card("local", "b.vcf", vcardText("B1", "N:Cole;Ben;;;\r\n"));
  // The member is written as urn:uuid:B1 but has to resolve to the card whose UID is plain B1.
  tree.card("local", "g.vcf", vcardText("G1", "FN:Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                                              "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:B1\r\n"));
  // The file naming the user's own card sits in the root of the contacts tree, beside the book
  // folders, and refers to the card by UID.
  test::writeText(tree.contacts / ".mirl-contacts.json", R"({"me": "A1"})");
  auto store = tree.store();
  const auto groups = store->groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "Friends");
  std::vector<std::string> members;
  // The second argument narrows the enumeration to one group's members, so Anna, who is in the
  // same book, must not appear.
  store->enumerateContacts({}, std::string("G1"), [&](const Contact& c) {
    members.push_back(c.identifier);
    return true;
  });
  EXPECT_EQ(members, std::vector<std::string>{"B1"});
  EXPECT_EQ(store->unifiedMeContact({ContactKey::givenName}).givenName, "Anna");
  // A group card is not a contact.
  EXPECT_EQ(codeOf([&] { store->unifiedContact("G1", {}); }), 200);
}

// Runs an update and then a deletion on one card, and checks the files as text, since properties
// the model does not carry would be lost without notice if the card were regenerated from a
// Contact.
TEST(VdirContactStore, UpdateRewritesOnlyWhatChangedAndDeleteLeavesGroups) {
  ContactTree tree;
  const std::string original = vcardText("A1",
                                         "FN:Anna Berg\r\nN:Berg;Anna;;;\r\nTEL;TYPE=X-Gym:555-0100\r\n"
                                         "CATEGORIES:climbing\r\nX-CUSTOM:kept\r\nNOTE:old note\r\n");
  tree.card("local", "A1.vcf", original);
  tree.card("local", "g.vcf", vcardText("G1", "FN:Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                                              "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:A1\r\n"
                                              "MEMBER:mailto:list@example.org\r\n"));
  auto store = tree.store();
  // The family name is not fetched, yet "Berg" must survive in N and in the new FN. The update
  // therefore has to take unfetched parts from the card on disk and must not treat the empty field
  // as a wish to clear it.
  Contact c = store->unifiedContact("A1", {ContactKey::givenName, ContactKey::phoneNumbers});
  c.givenName = "Anne";
  SaveRequest update;
  update.updateContact(c);
  store->execute(update);
  const std::string written = test::readText(tree.contacts / "local" / "A1.vcf");
  EXPECT_NE(written.find("N:Berg;Anne;;;"), std::string::npos) << written;
  EXPECT_NE(written.find("FN:Anne Berg"), std::string::npos);
  EXPECT_NE(written.find("TEL;TYPE=X-Gym:555-0100"), std::string::npos);  // unchanged, so untouched
  EXPECT_NE(written.find("CATEGORIES:climbing"), std::string::npos);
  EXPECT_NE(written.find("X-CUSTOM:kept"), std::string::npos);
  EXPECT_NE(written.find("NOTE:old note"), std::string::npos);
  SaveRequest removal;
  // The contact handed over was read before the update rewrote the file; the deletion still has to
  // find its card, by identifier and not by unchanged content.
  removal.deleteContact(c);
  store->execute(removal);
  EXPECT_FALSE(std::filesystem::exists(tree.contacts / "local" / "A1.vcf"));
  // A member that is not a urn:uuid reference keeps its full spelling as its identifier, prefix
  // included, and outlives the removal of A1.
  EXPECT_EQ(store->groups().at(0).memberIdentifiers, std::vector<std::string>{"mailto:list@example.org"});
  // The group card loses the member's line and gets a new REV; every other line stays.
  const std::string group = test::readText(tree.contacts / "local" / "g.vcf");
  const std::string kept = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:G1\r\nFN:Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                           "MEMBER:mailto:list@example.org\r\nREV:";
  EXPECT_TRUE(group.starts_with(kept)) << group;
  EXPECT_TRUE(group.ends_with("Z\r\nEND:VCARD\r\n")) << group;
  // Finds the end of the REV line and demands that END:VCARD follows it directly. Together with
  // the two checks above this leaves the timestamp as the one part of the file that may vary.
  EXPECT_EQ(group.find('\n', kept.size()) + 1 + std::string("END:VCARD\r\n").size(), group.size()) << group;
}

// Without a UID the identifier comes from the file name and the card's place in the file: the
// first card is "export", the second "export#2", the third "export#3".
TEST(VdirContactStore, CardsWithoutUidsInOneFileAreEachAContact) {
  ContactTree tree;
  const auto card = [](const char* n) { return std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nN:") + n + "\r\nEND:VCARD\r\n"; };
  tree.card("local", "export.vcf", card("Berg;Anna;;;") + card("Dahl;Bo;;;") + card("Eck;Cem;;;"));
  auto store = tree.store();
  std::vector<std::string> ids;
  store->enumerateContacts(KeySet{ContactKey::givenName}, std::nullopt, [&](const Contact& c) {
    ids.push_back(c.identifier);
    return true;
  });
  EXPECT_EQ(ids, (std::vector<std::string>{"export", "export#2", "export#3"}));
  EXPECT_EQ(store->unifiedContact("export#2", {ContactKey::givenName}).givenName, "Bo");
  // Updating the middle card shows that a positional identifier leads to the right card for
  // writing too. Afterwards the same identifiers must still resolve, so the rewrite may neither
  // reorder nor drop the neighbours.
  Contact bo = store->unifiedContact("export#2", {ContactKey::jobTitle});
  bo.jobTitle = "Pilot";
  SaveRequest update;
  update.updateContact(bo);
  store->execute(update);
  EXPECT_EQ(store->unifiedContact("export#2", {ContactKey::jobTitle}).jobTitle, "Pilot");
  EXPECT_EQ(store->unifiedContact("export#3", {ContactKey::givenName}).givenName, "Cem");
}

// What an update does not change keeps its spelling: the version and 4.0 values of the card
// and its neighbours in the file, a chosen FN, comma lists in N, and ORG units past the department.
TEST(VdirContactStore, AnUpdateKeepsTheSpellingOfWhatItDoesNotChange) {
  ContactTree tree;
  // This second card is never edited. Its yearless birthday and its phone number given as a URI
  // are 4.0 spellings that a rewrite in 3.0 style would alter, so it is later searched for as one
  // unbroken string.
  const std::string neighbour = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:N2\r\nFN:Bo\r\nN:Dahl;Bo;;;\r\n"
                                "BDAY:--0202\r\nTEL;VALUE=uri;TYPE=cell:tel:+49-1\r\nEND:VCARD\r\n";
  tree.card("local", "two.vcf",
            "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:N1\r\nFN:Hansi (Kollege)\r\nN:M\u00fcller;Hans;Peter,Paul;Dr.,Prof.;\r\n"
            "ORG:Uni Bonn;Fakult\u00e4t;Institut\r\nBDAY:--0630\r\nEND:VCARD\r\n" + neighbour);
  const auto file = tree.contacts / "local" / "two.vcf";
  // Narrows the mode to the owner before the update, so that a rewrite which creates the file with
  // default permissions shows up in the check below.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto store = tree.store();
  Contact c = store->unifiedContact("N1", {ContactKey::emailAddresses, ContactKey::departmentName, ContactKey::birthday});
  c.emailAddresses = {{"", "h@example.org"}};
  c.departmentName = "Fachbereich";
  SaveRequest update;
  update.updateContact(c);
  store->execute(update);
  const std::string written = test::readText(tree.contacts / "local" / "two.vcf");
  // The department is the second ORG unit, so "Fakultät" gives way while "Institut" keeps its
  // place. The email is matched from its colon on, leaving its parameters open, and "REV:2"
  // matches the start of a year in a card that had no REV before.
  for (const char* kept : {"FN:Hansi (Kollege)", "N:M\u00fcller;Hans;Peter,Paul;Dr.,Prof.;", "ORG:Uni Bonn;Fachbereich;Institut",
                           "BDAY:--0630", ":h@example.org", "REV:2"}) {
    EXPECT_NE(written.find(kept), std::string::npos) << kept << "\n" << written;
  }
  EXPECT_EQ(written.find("VERSION:3.0"), std::string::npos) << written;
  // Takes the four characters after the first REV: as the year and looks for that year followed by
  // a hyphen. A timestamp from 2031, for example, would fail if the text held "REV:2031-".
  EXPECT_EQ(written.find("REV:" + written.substr(written.find("REV:") + 4, 4) + "-"), std::string::npos)
      << "a 4.0 timestamp has no hyphens";
  EXPECT_NE(written.find(neighbour), std::string::npos) << written;
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << "a private file stays private";

  c = store->unifiedContact("N1", {ContactKey::birthday, ContactKey::givenName, ContactKey::departmentName});
  // Adding the year turns --0630 into 19900630, the form without hyphens that this 4.0 card needs.
  c.birthday = DateParts{1990, 6, 30};
  c.givenName = "Johann";
  // Clearing the department must leave an empty unit behind. If the separator went too, "Institut"
  // would move up and be read as the department.
  c.departmentName.clear();
  SaveRequest rename;
  rename.updateContact(c);
  store->execute(rename);
  const std::string renamed = test::readText(tree.contacts / "local" / "two.vcf");
  for (const char* now : {"BDAY:19900630", "N:M\u00fcller;Johann;Peter,Paul;Dr.,Prof.;", "ORG:Uni Bonn;;Institut"}) {
    EXPECT_NE(renamed.find(now), std::string::npos) << now << "\n" << renamed;
  }
  // The first update left the hand-chosen FN alone because no part of the name changed. Here the
  // given name goes from Hans to Johann, which is what permits replacing it.
  EXPECT_EQ(renamed.find("FN:Hansi"), std::string::npos) << "the name shown changed, so FN follows";
}

TEST(VdirContactStore, ChangesToCardsOfOneFileNeverUndoEachOther) {
  ContactTree tree;
  std::string text;
  for (int i = 0; i < 8; ++i) text += vcardText("C" + std::to_string(i), "N:Card;N" + std::to_string(i) + ";;;\r\n");
  tree.card("local", "shared.vcf", text);

  // Read before another store removes a card in front of it: the update still finds its own.
  auto reader = tree.store();
  // C7 is the eighth card when it is read and the seventh once C6 is gone, so an update that
  // relied on the remembered position would miss it.
  Contact last = reader->unifiedContact("C7", {ContactKey::jobTitle});
  SaveRequest removal;
  removal.deleteContact(tree.store()->unifiedContact("C6", {}));
  tree.store()->execute(removal);
  last.jobTitle = "Last";
  SaveRequest update;
  update.updateContact(last);
  reader->execute(update);

  // One mutex is shared by the stores of the threads below. Each update rewrites a file holding
  // other threads' cards, so reading and writing it must happen as one step across stores, not
  // just within one.
  const auto writes = std::make_shared<std::mutex>();
  {
    // The inner block is what ends the race: destroying the vector joins the threads, so the
    // checks after it see finished writes.
    std::vector<std::jthread> requests;
    for (int i = 0; i < 6; ++i) {
      // The index is captured by value because the loop variable moves on while the thread runs;
      // the rest outlives the threads and can be captured by reference.
      requests.emplace_back([&, i] {
        VdirContactStore own(tree.contacts, tree.privacy, writes);
        Contact c = own.unifiedContact("C" + std::to_string(i), {ContactKey::jobTitle});
        c.jobTitle = "Job " + std::to_string(i);
        SaveRequest change;
        change.updateContact(c);
        own.execute(change);
      });
    }
  }
  auto store = tree.store();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(store->unifiedContact("C" + std::to_string(i), {ContactKey::jobTitle}).jobTitle, "Job " + std::to_string(i));
  }
  EXPECT_EQ(store->unifiedContact("C7", {ContactKey::jobTitle}).jobTitle, "Last");
  EXPECT_EQ(codeOf([&] { store->unifiedContact("C6", {}); }), 200);
  // The same request is run a second time, through a store that had read the file while C6 was
  // still in it; it must report 200 as a lookup does.
  EXPECT_EQ(codeOf([&] { reader->execute(removal); }), 200) << "a deletion of what is gone is no success";
}

// A card whose lists stand apart, with REV before END as most writers put it.
const std::string listCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:L1\r\nFN:Anna Berg\r\nN:Berg;Anna;;;\r\n"
    "TEL;TYPE=CELL:+49 170 1\r\nTEL;TYPE=HOME:030 2\r\nitem1.TEL:555-0100\r\nitem1.X-ABLabel:Gym\r\n"
    "EMAIL;TYPE=INTERNET,HOME:anna@home.example\r\nEMAIL;TYPE=INTERNET,WORK:anna@work.example\r\n"
    "ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;;10115;Germany\r\n"
    "URL:https://anna.example\r\nURL;TYPE=WORK:https://work.example\r\n"
    "item2.X-ABRELATEDNAMES:Eva\r\nitem2.X-ABLabel:_$!<Sister>!$_\r\nIMPP;X-SERVICE-TYPE=Matrix:matrix:@anna:example.org\r\n"
    "X-SOCIALPROFILE;TYPE=mastodon:https://social.example/@anna\r\n"
    "item3.X-ABDATE:2001-06-02\r\nitem3.X-ABLabel:_$!<Anniversary>!$_\r\n"
    "NOTE:kept\r\nREV:20240101T000000Z\r\nEND:VCARD\r\n";

// A changed entry of a list is written where the old one stood; lists keep their place in the
// card and their order, whatever else changes at the same time.
TEST(VdirContactStore, ListEntriesAreWrittenWhereTheirLinesStood) {
  // Builds an expected card from listCard by replacing the first occurrence of each text, in
  // order, so later edits see the result of earlier ones. A text that is not found is reported as
  // a failure, since a mistyped edit would otherwise leave the expectation silently unchanged.
  const auto replaced = [](std::vector<std::pair<std::string, std::string>> edits) {
    std::string text = listCard;
    for (const auto& [from, to] : edits) {
      const std::size_t at = text.find(from);
      if (at == std::string::npos) ADD_FAILURE() << "no " << from;
      else text.replace(at, from.size(), to);
    }
    return text;
  };
  struct Case {
    const char* name;
    std::function<void(Contact&)> change;
    std::string expected;
  };
  const std::string mobile(contact_label::mobile), home(contact_label::home), work(contact_label::work);
  // Each expectation is the whole card with just the named edit applied, so a line that moves or
  // is respelled elsewhere fails the case. Changing the Gym label, for instance, rewrites the
  // label line as X-ABLABEL but leaves its item1.TEL line as it was.
  const std::vector<Case> cases = {
      {"the first phone", [&](Contact& c) { c.phoneNumbers[0].value = "+49 170 9"; },
       replaced({{"TEL;TYPE=CELL:+49 170 1", "TEL;TYPE=CELL:+49 170 9"}})},
      {"the middle phone", [&](Contact& c) { c.phoneNumbers[1].value = "030 3"; },
       replaced({{"TEL;TYPE=HOME:030 2", "TEL;TYPE=HOME:030 3"}})},
      {"the last phone's label", [&](Contact& c) { c.phoneNumbers[2].label = "Club"; },
       replaced({{"item1.X-ABLabel:Gym", "item1.X-ABLABEL:Club"}})},
      {"the second email", [&](Contact& c) { c.emailAddresses[1].value = "anna@new.example"; },
       replaced({{"anna@work.example", "anna@new.example"}})},
      {"the address", [&](Contact& c) { c.postalAddresses[0].value.city = "Potsdam"; },
       replaced({{";Berlin;", ";Potsdam;"}})},
      {"the first URL", [&](Contact& c) { c.urlAddresses[0].value = "https://anna.example/new"; },
       replaced({{"URL:https://anna.example\r\n", "URL:https://anna.example/new\r\n"}})},
      {"a related name", [&](Contact& c) { c.relations[0].value = "Ella"; }, replaced({{":Eva", ":Ella"}})},
      {"an instant-message address", [&](Contact& c) { c.instantMessageAddresses[0].value.username = "@berg:example.org"; },
       replaced({{"matrix:@anna:example.org", "matrix:@berg:example.org"}})},
      {"a social profile", [&](Contact& c) { c.socialProfiles[0].value.urlString = "https://social.example/@berg"; },
       replaced({{"/@anna\r\n", "/@berg\r\n"}})},
      {"a date", [&](Contact& c) { c.dates[0].value.day = 3; }, replaced({{"2001-06-02", "2001-06-03"}})},
      {"whole lists, emails changed along with phones",
       [&](Contact& c) {
         // Three phones shrink to one, and the grouped label line must go with its number. The
         // emails merely swap places, so their lines are expected to swap with their original TYPE
         // spelling intact, although both lists change in one update.
         c.phoneNumbers = {{mobile, "+49 170 7"}};
         c.emailAddresses = {{work, "anna@work.example"}, {home, "anna@home.example"}};
       },
       replaced({{"TEL;TYPE=CELL:+49 170 1\r\nTEL;TYPE=HOME:030 2\r\nitem1.TEL:555-0100\r\nitem1.X-ABLabel:Gym\r\n",
                  "TEL;TYPE=CELL:+49 170 7\r\n"},
                 {"EMAIL;TYPE=INTERNET,HOME:anna@home.example\r\nEMAIL;TYPE=INTERNET,WORK:anna@work.example\r\n",
                  "EMAIL;TYPE=INTERNET,WORK:anna@work.example\r\nEMAIL;TYPE=INTERNET,HOME:anna@home.example\r\n"}})},
      {"an entry added at the end of its list", [&](Contact& c) { c.urlAddresses.push_back({home, "https://home.example"}); },
       replaced({{"URL;TYPE=WORK:https://work.example\r\n", "URL;TYPE=WORK:https://work.example\r\nURL;TYPE=HOME:https://home.example\r\n"}})},
      {"an entry removed from the middle", [&](Contact& c) { c.phoneNumbers.erase(c.phoneNumbers.begin() + 1); },
       replaced({{"TEL;TYPE=HOME:030 2\r\n", ""}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContactTree tree;
    tree.card("local", "L1.vcf", listCard);
    auto store = tree.store();
    const Contact fetched = store->unifiedContact("L1", KeySet::everything());
    Contact changed = fetched;
    c.change(changed);
    SaveRequest request;
    // Passing both the fetched and the edited contact gives the request the state before and
    // after, from which the changed entries can be told.
    request.updateContact(fetched, changed);
    store->execute(request);
    std::string written = test::readText(tree.contacts / "local" / "L1.vcf");
    const std::size_t rev = written.find("\r\nREV:");
    ASSERT_NE(rev, std::string::npos) << written;
    // The update stamps a new REV, so the original timestamp is put back before comparing. The
    // match is six characters long, hence the value starts at rev + 6; the search for its end
    // starts at rev + 2 to get past the carriage return that opens the match.
    written.replace(rev + 6, written.find('\r', rev + 2) - rev - 6, "20240101T000000Z");
    EXPECT_EQ(written, c.expected);
    // Reads through a new store, so the lists compared come from the written file and not from
    // anything the first store may hold.
    const Contact back = tree.store()->unifiedContact("L1", KeySet::everything());
    EXPECT_EQ(back.phoneNumbers, changed.phoneNumbers);
    EXPECT_EQ(back.emailAddresses, changed.emailAddresses);
    EXPECT_EQ(back.urlAddresses, changed.urlAddresses);
  }
}

TEST(VdirContactStore, AddsToTheDefaultBookAndRefusesControlCharacters) {
  ContactTree tree;
  auto store = tree.store();
  Contact fresh = Contact::blank();
  fresh.givenName = "Nul\x01";
  SaveRequest bad;
  bad.addContact(fresh);
  // The control character must be refused before the disk is touched: the contacts folder does not
  // even exist afterwards.
  EXPECT_EQ(codeOf([&] { store->execute(bad); }), 301);
  EXPECT_FALSE(std::filesystem::exists(tree.contacts));  // nothing written
  fresh.givenName = "Neu";
  SaveRequest good;
  good.addContact(fresh);
  store->execute(good);
  // The identifier is read from the request's own copy of the contact, not from the local
  // variable, and it also names the new file.
  const std::string id = good.additions[0].contact.identifier;
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(store->defaultContainerIdentifier(), "local");
  EXPECT_TRUE(std::filesystem::exists(tree.contacts / "local" / (id + ".vcf")));
  // No book existed before, so the first addition also has to create the default one and give it a
  // display name, ending in a newline.
  EXPECT_EQ(test::readText(tree.contacts / "local" / "displayname"), "On My Mac\n");
  EXPECT_EQ(store->unifiedContact(id, {ContactKey::givenName}).givenName, "Neu");
}

}  // namespace
}  // namespace mirl
