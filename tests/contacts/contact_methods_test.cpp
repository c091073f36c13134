// The seven contact methods over a real address-book tree.
#include <gtest/gtest.h>

#include <algorithm>

#include "contact_tree.h"
#include "contacts/contact_methods.h"
#include "platform/linux/linux_platform.h"

namespace mirl {
namespace {

using test::ContactTree;
using test::failure;
using test::run;
using test::vcardText;

// Drives the contact methods against card files in a test tree and compares the JSON reply or the
// error with exact expected values. Most tests write vCards with tree.card, then call a method
// through run for its reply or through failure for its HelperError. State lives in the tree, so
// later calls in a test see what earlier ones wrote, and the order of steps matters. Deletes,
// possible duplicates and updates that would lose data first answer needs_confirmation and go
// ahead when resent with confirmed. The last test goes through a Router instead, to check method
// order and the permission gate.
Json make(const ContactTree& tree, const Json& params) { return run(tree, createContact, params); }

std::string note(std::size_t size) { return std::string(size, 'n'); }

TEST(ContactsList, LimitsSearchesAndCounts) {
  ContactTree tree;
  for (int i = 0; i < 3; ++i)
    tree.card("local", std::to_string(i) + ".vcf", vcardText("U" + std::to_string(i), "N:Berg;Anna" + std::to_string(i) + ";;;\r\n"));
  tree.card("local", "x.vcf", vcardText("X", "N:Other;Ole;;;\r\nTEL:+49 30 1234567\r\n"));
  // A limit below 1 is raised to 1 instead of giving an empty page or an error: with four
  // contacts, limit 0 returns one row.
  EXPECT_EQ(run(tree, listContacts, {{"limit", 0}})["returned"], 1);
  EXPECT_EQ(run(tree, listContacts, {{"limit", -5}})["truncated"], true);
  // A search of blanks counts as no search, so all four contacts come back.
  Json all = run(tree, listContacts, {{"search", "   "}});
  EXPECT_EQ(all["total"], 4);
  EXPECT_EQ(all["truncated"], false);
  // total counts every match before the limit cuts the page: "anna" finds Anna0, Anna1 and Anna2
  // whatever the case, so total is 3 while returned is 2.
  Json berg = run(tree, listContacts, {{"search", "anna"}, {"limit", 2}});
  EXPECT_EQ(berg["total"], 3);
  EXPECT_EQ(berg["returned"], 2);
  EXPECT_EQ(berg["contacts"][0]["name"], "Anna0 Berg");
  // The leading 00 of an international number matches a stored +, so 0049 30 1234567 finds +49 30
  // 1234567.
  EXPECT_EQ(run(tree, listContacts, {{"search", "0049 30 1234567"}})["total"], 1);
}

TEST(ContactsList, GroupsByNameIgnoringCaseAndTheTwoMessages) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\n"));
  // With no group card in the tree the message says to leave the group out. Once groups exist, the
  // same unknown name is answered with the list of their names instead.
  EXPECT_EQ(failure(tree, listContacts, {{"group", "Friends"}}).message,
            "No contact group named \"Friends\": Contacts on this Mac has no groups. Leave group out.");
  tree.card("local", "g1.vcf", vcardText("G1", "FN:Climbing Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                                               "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:A1\r\n"));
  tree.card("local", "g2.vcf", vcardText("G2", "FN:Work\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"));
  EXPECT_EQ(failure(tree, listContacts, {{"group", "Friends"}}).message,
            "No contact group named \"Friends\". Groups on this Mac: Climbing Friends, Work.");
  // The group is found whatever the case, and the reply carries the spelling of the card, not that
  // of the request.
  const Json reply = run(tree, listContacts, {{"group", "CLIMBING FRIENDS"}});
  EXPECT_EQ(reply["group"], "Climbing Friends");
  EXPECT_EQ(reply["total"], 1);
  // Work has no member lines. A known but empty group gives zero contacts, not the unknown-name
  // error.
  EXPECT_EQ(run(tree, listContacts, {{"group", "work"}})["total"], 0);
}

TEST(ContactsGet, ByIdByNameAndSeveralMatches) {
  ContactTree tree;
  // "lei li" is also the start of "Lei Lin", so this pair of cards gives one exact and one partial
  // match.
  tree.card("local", "a.vcf", vcardText("A1", "N:Li;Lei;;;\r\n"));
  tree.card("local", "b.vcf", vcardText("B1", "N:Lin;Lei;;;\r\n"));
  EXPECT_EQ(run(tree, getContact, {{"name", "lei li"}})["id"], "A1");  // the one exact match of two
  // An id decides alone: the name sent with it points to A1, yet B1 is returned.
  EXPECT_EQ(run(tree, getContact, {{"id", "B1"}, {"name", "lei li"}})["id"], "B1");
  // A second exact Lei Li ends the shortcut of the single exact match. The candidates then hold
  // every match, the partial Lei Lin included, which makes three and not two.
  tree.card("local", "c.vcf", vcardText("C1", "N:Li;Lei;;;\r\nORG:Acme\r\n"));
  const Json several = run(tree, getContact, {{"name", "Lei Li"}});
  EXPECT_EQ(several["multiple"], true);
  EXPECT_EQ(several["total"], 3);
  EXPECT_EQ(several["candidates"].size(), 3u);
  EXPECT_EQ(several["hint"],
            "3 contacts match \"Lei Li\". Pick the right one (ask the person if unsure) and call contacts.get again "
            "with its id.");
  // With neither id nor name the error asks for the name, although an id alone is enough.
  EXPECT_EQ(failure(tree, getContact, Json::object()).message, "name is required");
  EXPECT_EQ(failure(tree, getContact, {{"name", "Nobody"}}).message,
            "No contact on this Mac matches the name \"Nobody\". Try contacts.list with a shorter search (it also "
            "matches emails and phone numbers).");
  EXPECT_EQ(failure(tree, getContact, {{"id", "GONE"}}).message,
            "No contact with id GONE on this Mac (ids come from contacts.list / contacts.get; it may have been deleted).");
}

TEST(ContactsGet, NoteWithheldGivesEveryOtherField) {
  // The JSON given to the tree is its privacy entry: access is granted, but the note is withheld.
  ContactTree tree(R"({"state": "authorized", "withheld": ["note"]})");
  // The itemN prefix ties lines together: item1 gives the address its country code, while item2
  // and item3 give the related name and the date their labels. Labels lose the _$!< and >!$_
  // wrapping and come back in lower case.
  tree.card("local", "a.vcf",
            vcardText("A1", "N:Berg;Anna;Maria;Dr.;PhD\r\nORG:Acme;Research\r\nTITLE:Chemist\r\nNOTE:private\r\n"
                            "EMAIL;TYPE=WORK:anna@acme.example\r\nTEL;TYPE=CELL:+49 170 1\r\n"
                            "item1.ADR:;;Hauptstr. 1;Berlin;;10115;Germany\r\nitem1.X-ABADR:de\r\n"
                            "URL:https://acme.example\r\nBDAY:1990-05-01\r\nNICKNAME:Anni\r\n"
                            "X-SOCIALPROFILE;TYPE=twitter;X-USER=anna:https://twitter.com/anna\r\n"
                            "IMPP;X-SERVICE-TYPE=Skype:skype:anna.b\r\n"
                            "item2.X-ABRELATEDNAMES:Ben\r\nitem2.X-ABLabel:_$!<Brother>!$_\r\n"
                            "item3.X-ABDATE:2015-06-02\r\nitem3.X-ABLabel:_$!<Anniversary>!$_\r\n"));
  const Json row = run(tree, getContact, {{"id", "A1"}});
  EXPECT_EQ(row["note_unavailable"], true);
  // The note key is left out altogether, so a caller cannot mistake a withheld note for an empty
  // one.
  EXPECT_FALSE(row.contains("note"));
  // The whole object is compared, so an unexpected extra field fails the test as much as a missing
  // one. Several values are derived: CELL becomes mobile, the skype: scheme leaves the username,
  // and the formatted address puts the postal code before the city, as in "10115 Berlin".
  const Json expected = Json::parse(R"({
    "id": "A1", "name": "Dr. Anna Maria Berg PhD", "organization": "Acme", "job_title": "Chemist",
    "emails": [{"value": "anna@acme.example", "label": "work"}],
    "phones": [{"value": "+49 170 1", "label": "mobile"}], "birthday": "1990-05-01",
    "first_name": "Anna", "last_name": "Berg", "middle_name": "Maria", "nickname": "Anni",
    "name_prefix": "Dr.", "name_suffix": "PhD", "department": "Research", "note_unavailable": true,
    "addresses": [{"street": "Hauptstr. 1", "city": "Berlin", "zip": "10115", "country": "Germany",
                   "country_code": "de", "formatted": "Hauptstr. 1, 10115 Berlin, Germany"}],
    "urls": [{"value": "https://acme.example"}],
    "social_profiles": [{"service": "twitter", "username": "anna", "url": "https://twitter.com/anna"}],
    "instant_messages": [{"service": "Skype", "username": "anna.b"}],
    "related_names": [{"value": "Ben", "label": "brother"}],
    "dates": [{"value": "2015-06-02", "label": "anniversary"}]})");
  EXPECT_EQ(row, expected) << row.dump(2);
  // Editing the withheld note is refused; other edits leave it as it is.
  EXPECT_EQ(failure(tree, updateContact, {{"id", "A1"}, {"note", "new"}}).message,
            "This Mac does not let Mirl edit the contact's note.");
  run(tree, updateContact, {{"id", "A1"}, {"jobTitle", "Chief Chemist"}});
  // The file is read directly, because the methods do not show a withheld note. The job title edit
  // has to leave that line in place without having been able to read it.
  EXPECT_NE(test::readText(tree.contacts / "local" / "a.vcf").find("NOTE:private"), std::string::npos);
}

TEST(ContactsMe, OwnCardOrTheNoCardMessage) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\nNOTE:mine\r\n"));
  // meContact takes no parameters, so a lambda gives it the signature that failure and run call.
  const HelperError none = failure(tree, [](ContactStore& s, const Params&) { return meContact(s); }, Json::object());
  EXPECT_EQ(none.code, "execution_failed");
  EXPECT_EQ(none.message,
            "This Mac has no \"My Card\" in Contacts (No contact is set as My Card). The person can set one in "
            "Contacts → Card → Make This My Card.");
  // The own card is named by its UID in a file at the root of the tree, beside the address books.
  test::writeText(tree.contacts / ".mirl-contacts.json", R"({"me": "A1"})");
  const auto me = [](ContactStore& s, const Params&) { return meContact(s); };
  EXPECT_EQ(run(tree, me)["note"], "mine");
  // Privacy changes while the card stays the same: the note read one call earlier is now reported
  // as unavailable, and the other fields still arrive.
  tree.setPrivacy(R"({"state": "authorized", "withheld": ["note"]})");
  const Json withoutNote = run(tree, me);
  EXPECT_EQ(withoutNote["note_unavailable"], true);
  EXPECT_EQ(withoutNote["last_name"], "Berg");
}

// A store whose vCard writer fails, as a full disk or a broken serialiser would.
struct RefusingStore : VdirContactStore {
  using VdirContactStore::VdirContactStore;
  std::string vCardData(const std::vector<Contact>&) override { throw ContactStoreError(1, "out of space"); }
};

TEST(ContactsExport, SerialisationFailureNamesTheContact) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\n"));
  // exportContacts is called directly because it has to receive this subclass.
  RefusingStore store(tree.contacts, tree.privacy);
  try {
    exportContacts(store, Params(Json{{"id", "A1"}}));
    // Without this line an export that throws nothing would pass the test, since the other checks
    // sit in the catch block.
    ADD_FAILURE() << "exported";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.code, "execution_failed");
    EXPECT_EQ(error.message, "Could not write a vCard for Anna Berg: out of space");
  }
}

TEST(ContactsCreate, AValueTheStoreRefusesChangesNothing) {
  ContactTree tree;
  // The hex escape ends at N, which is no hex digit, so the name holds the single control
  // character 0x01. A value the store refuses is reported as invalid_args, unlike the failed write
  // of the export test, which is execution_failed.
  const HelperError refused = failure(tree, createContact, {{"firstName", "Bad\x01Name"}});
  EXPECT_EQ(refused.code, "invalid_args");
  EXPECT_EQ(refused.message, "Contacts rejected the change: A value holds a control character, which a contact cannot store.");
  EXPECT_EQ(run(tree, listContacts)["total"], 0);
}

TEST(ContactsCreate, DuplicateQuestionThenConfirmed) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\nORG:Acme\r\nTEL:+1 555 0100\r\n"));
  // The name differs from the stored one in case and by a trailing blank, and still counts as the
  // same. The braces nest as pair, object, array: the innermost pair becomes a key and its value,
  // the next level an object, the outer level a list of one email.
  const Json params{{"firstName", "ANNA"}, {"lastName", "berg "}, {"emails", {{{"value", "a@b.org"}}}}};
  const HelperError question = failure(tree, createContact, params);
  EXPECT_EQ(question.code, "needs_confirmation");
  // The new name is quoted as typed but trimmed, the existing one as stored, followed by company
  // and phone so that the person can tell them apart.
  EXPECT_EQ(question.message, "通讯录里已经有 1 位「ANNA berg」：「Anna Berg」（Acme，+1 555 0100）。还要再新建一个同名联系人吗？");
  EXPECT_EQ(question.details->at("existing").at(0).at("id"), "A1");
  EXPECT_EQ(question.details->at("hint"),
            "To change the existing contact use contacts.update with its id; resend with confirmed: true only if the "
            "person wants a second contact.");
  Json confirmedParams = params;
  confirmedParams["confirmed"] = "true";  // a text never confirms
  EXPECT_EQ(failure(tree, createContact, confirmedParams).code, "needs_confirmation");
  // The boolean lets the same request through, and the duplicate is stored beside the first card,
  // not merged into it.
  confirmedParams["confirmed"] = true;
  const Json created = make(tree, confirmedParams);
  EXPECT_EQ(created["name"], "ANNA berg");
  EXPECT_EQ(run(tree, listContacts)["total"], 2);
}

TEST(ContactsCreate, CompaniesAndNames) {
  ContactTree tree;
  const Json company = make(tree, {{"organization", "Acme GmbH"}, {"company", true}});
  EXPECT_EQ(company["company"], true);
  // A company without a personal name is shown under its organization.
  EXPECT_EQ(company["name"], "Acme GmbH");
  EXPECT_EQ(run(tree, getContact, {{"id", company["id"]}})["company"], true);
  // A first name does not stand in for the organization once company is true.
  EXPECT_EQ(failure(tree, createContact, {{"firstName", "Solo"}, {"company", true}}).message,
            "organization is required when company is true");
  // A nickname alone cannot name a contact.
  EXPECT_EQ(failure(tree, createContact, {{"nickname", "Zed"}}).message,
            "At least one of firstName, lastName or organization is required");
}

TEST(ContactsUpdate, LostDataQuestions) {
  ContactTree tree;
  // Setup for the steps below, which build on each other. Refused updates leave the card as it
  // was, so each later message shows the values of the last update that went through.
  const Json made = make(tree, {{"firstName", "Anna"},
                                {"lastName", "Berg"},
                                {"emails", {{{"value", "Anna@Example.org"}}, {{"value", "old@example.org"}}}},
                                {"phones", {{{"value", "+49 (30) 123-456"}, {"label", "手机"}}}},
                                {"birthday", "1990-05-01"}});
  const std::string id = made["id"];
  EXPECT_EQ(failure(tree, updateContact, {{"id", id}}).message, "Nothing to change: pass at least one field besides id");
  // company by itself does not count as a change, so the answer is the same as for an id alone.
  EXPECT_EQ(failure(tree, updateContact, {{"id", id}, {"company", true}}).message,
            "Nothing to change: pass at least one field besides id");
  // The id is checked before the question whether anything changes.
  EXPECT_EQ(failure(tree, updateContact, {{"company", true}}).message, "id is required");
  // Same address in other letters and the same digits written differently: nothing is lost.
  const Json same = run(tree, updateContact,
                        {{"id", id},
                         {"emails", {{{"value", "anna@example.org"}}, {{"value", "OLD@example.org"}}}},
                         {"phones", {{{"value", "4930123456"}}}},
                         {"birthday", "1991-01-01"}});
  EXPECT_EQ(same["phones"][0]["value"], "4930123456");
  EXPECT_EQ(same["birthday"], "1991-01-01");
  const HelperError question = failure(tree, updateContact, {{"id", id}, {"emails", {{{"value", "anna@example.org"}}}}});
  EXPECT_EQ(question.code, "needs_confirmation");
  EXPECT_EQ(question.message, "修改「Anna Berg」（4930123456）会删掉：邮箱 OLD@example.org。确定吗？");
  EXPECT_EQ(question.details->at("removes"), Json::array({"邮箱 OLD@example.org"}));
  EXPECT_EQ(question.details->at("contact").at("id"), id);
  // Emptying a name field counts as lost data, just like a removed list entry.
  EXPECT_EQ(failure(tree, updateContact, {{"id", id}, {"firstName", ""}}).message,
            "修改「Anna Berg」（4930123456）会删掉：名「Anna」。确定吗？");
  // Confirmation does not override the rule that a first name, last name or organization must
  // remain.
  EXPECT_EQ(failure(tree, updateContact, {{"id", id}, {"lastName", ""}, {"firstName", ""}, {"confirmed", true}}).message,
            "The contact would be left without firstName, lastName and organization; keep at least one");
  // The number 1 confirms, whereas the text "true" did not for contacts.create.
  EXPECT_EQ(run(tree, updateContact, {{"id", id}, {"firstName", ""}, {"confirmed", 1}})["name"], "Berg");
  EXPECT_EQ(failure(tree, updateContact, {{"id", "GONE"}, {"firstName", "x"}}).message,
            "No contact with id GONE on this Mac (ids come from contacts.list / contacts.get; it may have been deleted).");
}

// Updates of one contact that run at once, each changing another field, all keep their change:
// each request writes only what it changes into the card as it is when its turn comes.
TEST(ContactsUpdate, ConcurrentUpdatesOfOneContactKeepEveryField) {
  ContactTree tree;
  tree.card("local", "a.vcf", vcardText("A1", "FN:Anna Berg\r\nN:Berg;Anna;;;\r\n"));
  // These are request parameter names. The replies read below use other keys, such as job_title
  // for jobTitle.
  const char* fields[] = {"firstName", "note", "jobTitle", "nickname"};
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i) {
      // The round number is part of the value, so a lost update shows up as the text of the round
      // before, for example "nickname 2" in round 3.
      const Json params = {{"id", "A1"}, {fields[i], std::string(fields[i]) + " " + std::to_string(round)}};
      lines.push_back(Json{{"id", i}, {"method", "contacts.update"}, {"params", params}}.dump());
    }
    // The four requests go out together, and the card is read after all replies are in. Only ok is
    // checked here, so the order of the replies does not matter.
    for (const Json& reply : test::exchange(lines, tree.env())) ASSERT_EQ(reply["ok"], true) << reply;
    const Json got = run(tree, getContact, {{"id", "A1"}});
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(got["first_name"], "firstName " + std::to_string(round));
    EXPECT_EQ(got["note"], "note " + std::to_string(round));
    EXPECT_EQ(got["job_title"], "jobTitle " + std::to_string(round));
    EXPECT_EQ(got["nickname"], "nickname " + std::to_string(round));
  }
}

TEST(ContactsUpdate, NineLostItemsListEightAndTheTail) {
  ContactTree tree;
  Json emails = Json::array();
  for (int i = 1; i <= 8; ++i) emails.push_back({{"value", "m" + std::to_string(i) + "@x.org"}});
  const std::string id = make(tree, {{"lastName", "Berg"}, {"nickname", "Bee"}, {"emails", emails}})["id"];
  // The nickname and eight emails make nine losses. The message spells out the first eight, the
  // nickname and m1 to m7, and ends with the full count 9, while removes in the details also holds
  // m8.
  const HelperError question = failure(tree, updateContact, {{"id", id}, {"nickname", ""}, {"emails", Json::array()}});
  // With neither company nor phone, the first email identifies the contact in brackets.
  EXPECT_EQ(question.message,
            "修改「Berg」（m1@x.org）会删掉：昵称「Bee」、邮箱 m1@x.org、邮箱 m2@x.org、邮箱 m3@x.org、邮箱 m4@x.org、"
            "邮箱 m5@x.org、邮箱 m6@x.org、邮箱 m7@x.org 等 9 项。确定吗？");
  EXPECT_EQ(question.details->at("removes").size(), 9u);
  EXPECT_EQ(question.details->at("removes").back(), "邮箱 m8@x.org");
}

TEST(ContactsDelete, AsksNamingCompanyAndFirstPhoneThenDeletes) {
  ContactTree tree;
  // The email and the second phone are there to be left out: company and first phone are enough
  // for the question.
  tree.card("local", "a.vcf", vcardText("A1", "N:Berg;Anna;;;\r\nORG:Acme\r\nEMAIL:a@acme.example\r\nTEL:+1 555 0100\r\nTEL:+1 555 0199\r\n"));
  EXPECT_EQ(failure(tree, deleteContact, Json::object()).message, "id is required");
  const HelperError question = failure(tree, deleteContact, {{"id", "A1"}});
  EXPECT_EQ(question.code, "needs_confirmation");
  EXPECT_EQ(question.message, "要从这台电脑的通讯录里删除「Anna Berg」（Acme，+1 555 0100）吗？删除后无法撤销。");
  EXPECT_EQ(question.details->at("contact").at("id"), "A1");
  // Asking must not delete anything yet.
  EXPECT_TRUE(std::filesystem::exists(tree.contacts / "local" / "a.vcf"));
  EXPECT_EQ(run(tree, deleteContact, {{"id", "A1"}, {"confirmed", true}}),
            Json::parse(R"({"deleted": true, "id": "A1", "name": "Anna Berg"})"));
  EXPECT_FALSE(std::filesystem::exists(tree.contacts / "local" / "a.vcf"));
  // Deleting again fails even when confirmed, because the id no longer exists.
  EXPECT_EQ(failure(tree, deleteContact, {{"id", "A1"}, {"confirmed", true}}).code, "invalid_args");
}

TEST(ContactsExport, ThreeMatchesTheCapAndPhotos) {
  ContactTree tree;
  const std::string photo = "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ==\r\n";
  for (int i = 0; i < 3; ++i)
    tree.card("local", std::to_string(i) + ".vcf", vcardText("C" + std::to_string(i), "N:Cap;Carla" + std::to_string(i) + ";;;\r\n" + photo));
  // Several matches are all exported here, where contacts.get would ask the caller to choose one.
  const Json three = run(tree, exportContacts, {{"name", "carla"}});
  EXPECT_EQ(three["total"], 3);
  EXPECT_EQ(three["returned"], 3);
  EXPECT_EQ(three["truncated"], false);
  std::size_t bytes = 0;
  // Photos are dropped from the exported text, and bytes has to equal the summed size of the
  // vCards returned.
  for (const Json& row : three["contacts"]) {
    EXPECT_EQ(row["vcard"].get<std::string>().find("PHOTO"), std::string::npos);
    bytes += row["vcard"].get<std::string>().size();
  }
  EXPECT_EQ(three["bytes"], bytes);
  EXPECT_EQ(failure(tree, exportContacts, {{"name", "Nobody"}}).message,
            "No contact on this Mac matches the name \"Nobody\". Use contacts.list to search.");
  EXPECT_EQ(failure(tree, exportContacts, Json::object()).message, "name is required");

  // Notes of 140,000 characters: the second vCard would pass 256 KiB.
  for (int i = 0; i < 3; ++i)
    tree.card("local", std::to_string(i) + ".vcf", vcardText("C" + std::to_string(i), "N:Cap;Carla" + std::to_string(i) + ";;;\r\nNOTE:" + note(140000) + "\r\n"));
  const Json capped = run(tree, exportContacts, {{"name", "carla"}});
  EXPECT_EQ(capped["total"], 3);
  EXPECT_EQ(capped["returned"], 1);
  EXPECT_EQ(capped["truncated"], true);
  EXPECT_EQ(capped["bytes"], capped["contacts"][0]["vcard"].get<std::string>().size());
  // A single card above the cap is not cut short: the reply is empty and marked truncated instead
  // of an error.
  tree.card("local", "big.vcf", vcardText("BIG", "N:Huge;Hugo;;;\r\nNOTE:" + note(270000) + "\r\n"));
  const Json none = run(tree, exportContacts, {{"id", "BIG"}});
  EXPECT_EQ(none["returned"], 0);
  EXPECT_EQ(none["truncated"], true);
  EXPECT_EQ(none["bytes"], 0);
}

TEST(ContactsExport, ChineseNameCountsBytes) {
  ContactTree tree;
  const std::string id = make(tree, {{"firstName", "雷"}, {"lastName", "李"}})["id"];
  const Json reply = run(tree, exportContacts, {{"id", id}});
  const std::string card = reply["contacts"][0]["vcard"];
  // A Chinese name is shown family name first and without a blank.
  EXPECT_EQ(reply["contacts"][0]["name"], "李雷");
  EXPECT_NE(card.find("N:李;雷;;;"), std::string::npos);
  EXPECT_EQ(reply["bytes"], card.size());
  // Counts the bytes that start a UTF-8 character by skipping continuation bytes, whose top bits
  // are 10. 李 is E6 9D 8E: only E6 counts, so three bytes make one character.
  const auto characters = static_cast<std::size_t>(
      std::count_if(card.begin(), card.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  EXPECT_GT(reply["bytes"].get<std::size_t>(), characters);  // bytes, not characters
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

TEST(RegisterContacts, SevenMethodsInOrderEachBehindThePermission) {
  test::ContactTree tree(R"({"state": "denied"})");
  const Platform platform = linuxPlatform(tree.root);
  Router router;
  registerContacts(router, platform);
  EXPECT_EQ(router.methods(), (std::vector<std::string>{"contacts.list", "contacts.get", "contacts.me", "contacts.create",
                                                        "contacts.update", "contacts.delete", "contacts.export"}));
  for (const std::string& method : router.methods()) {
    try {
      // The id and the first name are sent to every method, so that the refusal comes from the
      // permission and not from a missing parameter.
      router.handle(method, Params(Json{{"id", "X"}, {"firstName", "A"}}));
      ADD_FAILURE() << method << " ran without permission";
    } catch (const HelperError& error) {
      EXPECT_EQ(error.code, "os_permission") << method;
      EXPECT_EQ(error.message,
                "macOS has not allowed Mirl to access Contacts: System Settings → Privacy & Security → Contacts → turn "
                "on Mirl.");
    }
  }
  // The refused create must not leave even an empty contacts directory behind.
  EXPECT_FALSE(std::filesystem::exists(tree.contacts));
  // The router is not registered again: the new permission applies to the next call, so it has to
  // be read per call and not once at registration.
  tree.setPrivacy(R"({"state": "authorized"})");
  EXPECT_EQ(router.handle("contacts.create", Params(Json{{"firstName", "A"}})).json().value()["name"], "A");
}

}  // namespace
}  // namespace mirl
