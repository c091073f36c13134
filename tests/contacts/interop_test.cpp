// What the helper writes into the address book and exports, vobject and khard read; what khard
// writes into it, the helper finds.
#include <gtest/gtest.h>

#include <set>

#include "contact_tree.h"
#include "shell_command.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using test::ContactTree;

// What vobject makes of the cards of a file (tests/vcard/interop/vobject_read.py).
Json vobjectRows(const fs::path& file, const fs::path& scratch) {
  // Passing false as the last argument makes parse return a discarded value instead of throwing
  // when the script prints something that is not JSON, so a bad read shows up in the checks of the
  // caller.
  const std::string out = test::runShell(test::shellQuoted(MIRL_SYSTEM_PYTHON) + " " + test::shellQuoted(MIRL_VOBJECT_READ) + " " + test::shellQuoted(file), scratch);
  return Json::parse(out, nullptr, false);
}

// One request to a fresh helper over the tree; the result, or the failure the test reports.
Json call(const ContactTree& tree, const std::string& method, const Json& params) {
  // A new process serves each call, so nothing one request leaves in memory can help the next;
  // what a later call sees has to come from the files of the tree.
  test::HelperProcess helper(tree.env());
  helper.request(1, method, params);
  // The input is closed before the reply is read: the helper then sees the end of its requests and
  // can finish, which wait() below needs to get exit status 0.
  helper.closeInput();
  const auto reply = helper.readReply();
  EXPECT_EQ(helper.wait(), 0);
  if (!reply || !(*reply)["ok"].get<bool>()) {
    ADD_FAILURE() << method << " failed: " << (reply ? reply->dump() : "no reply");
    // ADD_FAILURE records the failure without leaving the function, so an empty object goes back
    // to the caller and the test runs on.
    return Json::object();
  }
  return (*reply)["result"];
}

// The comma in the organization and the semicolon, comma and line break in the note are characters
// vCard text has to escape. "Gym" is a label without a standard phone type, and the names and
// street are not plain ASCII.
const Json zoe = Json::parse(R"({
  "firstName": "Zoë", "lastName": "Ångström-Öberg", "organization": "Acme, Inc.",
  "phones": [{"value": "+49 170 1234567", "label": "mobile"}, {"value": "555-0100", "label": "Gym"}],
  "emails": [{"value": "zoe@example.org", "label": "home"}],
  "addresses": [{"street": "Hauptstraße 1", "city": "Berlin", "zip": "10115", "country": "Germany",
                 "countryCode": "DE", "label": "work"}],
  "birthday": "1990-05-01", "note": "first line; with, punctuation\nsecond line"})");
// This contact covers other ground: a birthday without a year, labels in Chinese, a state, a
// country code in lower case and an address with no label.
const Json lei = Json::parse(R"({
  "firstName": "雷", "lastName": "李", "phones": [{"value": "+86 138 0000 0000", "label": "手机"}],
  "emails": [{"value": "li.lei@example.cn", "label": "工作"}],
  "addresses": [{"street": "颐和园路5号", "city": "北京", "state": "北京市", "zip": "100871", "country": "中国",
                 "countryCode": "cn"}],
  "birthday": "--07-14"})");

// The order of the entries is kept, so comparing two results also compares the order of the lists.
// An entry without a string "value" throws.
std::vector<std::string> valuesOf(const Json& entries) {
  std::vector<std::string> out;
  for (const Json& e : entries) out.push_back(e["value"].get<std::string>());
  return out;
}

// vobject's reading of one card matches what was sent to contacts.create.
void expectSameCard(const Json& row, const Json& sent) {
  // The N property of a vCard puts the family name first and the given name second.
  EXPECT_EQ(row["n"][0], sent["lastName"]);
  EXPECT_EQ(row["n"][1], sent["firstName"]);
  EXPECT_EQ(valuesOf(row["tel"]), valuesOf(sent["phones"]));
  EXPECT_EQ(valuesOf(row["email"]), valuesOf(sent["emails"]));
  // ASSERT leaves this function if there is not exactly one address, so the lookups of element 0
  // below are not reached without one. The calling test itself goes on.
  ASSERT_EQ(row["adr"].size(), 1u);
  const Json& sentAddress = sent["addresses"][0];
  const Json& adr = row["adr"][0]["value"];
  // ADR has seven parts: post office box, extended address, street, city, region, postal code,
  // country. Hence 2, 3, 5 and 6 here; the region at 4 is not compared, and zoe has none.
  EXPECT_EQ(adr[2], sentAddress["street"]);
  EXPECT_EQ(adr[3], sentAddress["city"]);
  EXPECT_EQ(adr[5], sentAddress["zip"]);
  EXPECT_EQ(adr[6], sentAddress["country"]);
  EXPECT_EQ(row["bday"], sent["birthday"]);
}

TEST(ContactsInterop, VobjectReadsEveryCardTheStoreWritesAndExports) {
  ContactTree tree;
  const Json madeZoe = call(tree, "contacts.create", zoe);
  const Json madeLei = call(tree, "contacts.create", lei);
  // An update writes the file again.
  call(tree, "contacts.update", {{"id", madeZoe["id"]}, {"jobTitle", "Engineer"}, {"homePage", "https://zoe.example"}});
  // The map is keyed by the id that create returned, and the loop looks cards up by the UID
  // vobject read, so the test also requires the two to be the same. The job title and home page
  // added by the update are not in zoe and are not compared.
  std::map<std::string, Json> sent{{madeZoe["id"], zoe}, {madeLei["id"], lei}};
  int files = 0;
  for (const auto& entry : fs::directory_iterator(tree.contacts / "local")) {
    if (entry.path().extension() != ".vcf") continue;
    ++files;
    const Json rows = vobjectRows(entry.path(), tree.dir.path());
    ASSERT_EQ(rows.size(), 1u) << entry.path();
    const std::string uid = rows[0]["uid"];
    // The check comes first because operator[] on a map would insert an empty entry for an unknown
    // UID and compare the card with that.
    ASSERT_TRUE(sent.count(uid)) << uid;
    SCOPED_TRACE(uid);
    expectSameCard(rows[0], sent[uid]);
    if (uid == madeZoe["id"]) {
      EXPECT_EQ(rows[0]["note"], zoe["note"]);
      // One element means the comma was escaped in the file; unescaped or split, the name would
      // not come back whole.
      EXPECT_EQ(rows[0]["org"], Json::array({"Acme, Inc."}));
      EXPECT_EQ(rows[0]["tel"][1]["label"], "Gym");
    }
  }
  // Without this count the loop would pass on an empty folder; it also shows that the update did
  // not leave a third card behind.
  EXPECT_EQ(files, 2);

  // The same comparison is made again on the exported text, which is first put into a file because
  // the vobject script reads files.
  for (const auto& [id, person] : sent) {
    const Json exported = call(tree, "contacts.export", {{"id", id}});
    ASSERT_EQ(exported["returned"], 1);
    const fs::path file = tree.dir.path() / "exported.vcf";
    test::writeText(file, exported["contacts"][0]["vcard"].get<std::string>());
    const Json rows = vobjectRows(file, tree.dir.path());
    ASSERT_EQ(rows.size(), 1u);
    SCOPED_TRACE(id);
    expectSameCard(rows[0], person);
    EXPECT_EQ(rows[0]["fn"], exported["contacts"][0]["name"]);
  }
}

// A khard configuration whose one address book is the helper's default book.
struct KhardConfig {
  fs::path config;
  fs::path scratch;
  explicit KhardConfig(const ContactTree& tree) : config(tree.dir.path() / "khard.conf"), scratch(tree.dir.path()) {
    // The folder is made here so that khard finds its address book even if the helper has not
    // written a card yet.
    fs::create_directories(tree.contacts / "local");
    // /bin/false exits at once with a failure, so khard can never wait for a person in an editor.
    // Version 3.0 is set for the cards khard writes.
    test::writeText(config, "[addressbooks]\n[[local]]\npath = " + (tree.contacts / "local").string() +
                                "\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\n"
                                "[vcard]\npreferred_version = 3.0\n");
  }
  // The arguments are pasted into the shell command as they are, so a caller must quote paths
  // itself, as the test below does for new.yaml.
  std::string operator()(const std::string& args) const {
    return test::runShell(test::shellQuoted(MIRL_KHARD) + " -c " + test::shellQuoted(config) + " " + args, scratch);
  }
};

TEST(ContactsInterop, KhardAndTheHelperShareTheAddressBook) {
  ContactTree tree;
  const KhardConfig khard(tree);
  test::writeText(tree.dir.path() / "new.yaml",
                  "First name : Kari\nLast name : Nordmann\nOrganisation : Fjord AS\n"
                  "Phone :\n    cell : +47 912 34 567\nEmail :\n    work : kari@fjord.example\n");
  khard("new -a local -i " + test::shellQuoted((tree.dir.path() / "new.yaml").string()));

  const Json listed = call(tree, "contacts.list", {{"search", "nordmann"}});
  ASSERT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["contacts"][0]["name"], "Kari Nordmann");
  EXPECT_EQ(listed["contacts"][0]["organization"], "Fjord AS");
  // The stored number is "+47 912 34 567"; the search for "91234567" must find it although the
  // spaces differ.
  EXPECT_EQ(call(tree, "contacts.list", {{"search", "91234567"}})["total"], 1);
  const Json got = call(tree, "contacts.get", {{"name", "Kari"}});
  // What khard calls "cell" the helper reports as "mobile".
  EXPECT_EQ(got["phones"], Json::parse(R"([{"value": "+47 912 34 567", "label": "mobile"}])"));
  EXPECT_EQ(got["emails"], Json::parse(R"([{"value": "kari@fjord.example", "label": "work"}])"));

  call(tree, "contacts.create", zoe);
  call(tree, "contacts.create", lei);
  const std::string list = khard("list --parsable");
  EXPECT_NE(list.find("Zoë Ångström-Öberg"), std::string::npos) << list;
  EXPECT_NE(list.find("雷 李"), std::string::npos) << list;
  EXPECT_NE(list.find("Kari Nordmann"), std::string::npos) << list;
  const std::string phones = khard("phone --parsable");
  EXPECT_NE(phones.find("555-0100\tZoë Ångström-Öberg\tGym"), std::string::npos) << phones;
  // A change made here is what khard shows next.
  call(tree, "contacts.update", {{"id", got["id"]}, {"phones", {{{"value", "+47 400 00 000"}, {"label", "work"}}}},
                                 {"confirmed", true}});
  // The update sent a phone list with one entry. It replaces the old list, so the new number must
  // appear and the former one must be gone.
  const std::string changed = khard("phone --parsable");
  EXPECT_NE(changed.find("+47 400 00 000\tKari Nordmann\tWORK"), std::string::npos) << changed;
  EXPECT_EQ(changed.find("+47 912 34 567"), std::string::npos) << changed;
}

// Changed entries of a card another program wrote stay where they stood: REV remains the card's
// last line, and vobject and khard read the lists in the order the update gave them.
TEST(ContactsInterop, ChangedListEntriesStayInPlaceForVobjectAndKhard) {
  ContactTree tree;
  const KhardConfig khard(tree);
  // The card is written by hand so its exact lines are known. The third phone keeps its label on a
  // second line, tied to it by the prefix item1.
  tree.card("local", "L1.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:L1\r\nFN:Anna Berg\r\nN:Berg;Anna;;;\r\n"
            "TEL;TYPE=CELL:+49 170 1\r\nTEL;TYPE=HOME:030 2\r\nitem1.TEL:555-0100\r\nitem1.X-ABLabel:Gym\r\n"
            "EMAIL;TYPE=INTERNET,HOME:anna@home.example\r\nEMAIL;TYPE=INTERNET,WORK:anna@work.example\r\n"
            "REV:20240101T000000Z\r\nEND:VCARD\r\n");
  call(tree, "contacts.update",
       {{"id", "L1"},
        {"phones", Json::parse(R"([{"value": "+49 170 1", "label": "mobile"}, {"value": "030 3", "label": "home"},
                                   {"value": "555-0100", "label": "Gym"}])")},
        {"emails", Json::parse(R"([{"value": "anna@new.example", "label": "home"},
                                   {"value": "anna@work.example", "label": "work"}])")},
        {"confirmed", true}});
  const fs::path file = tree.contacts / "local" / "L1.vcf";
  const std::string written = test::readText(file);
  const std::string lists = "TEL;TYPE=CELL:+49 170 1\r\nTEL;TYPE=HOME:030 3\r\nitem1.TEL:555-0100\r\nitem1.X-ABLabel:Gym\r\n"
                            "EMAIL;TYPE=INTERNET,HOME:anna@new.example\r\nEMAIL;TYPE=INTERNET,WORK:anna@work.example\r\nREV:";
  // Searching for the N line and the lists as one string proves that nothing was moved or put
  // between them.
  EXPECT_NE(written.find("N:Berg;Anna;;;\r\n" + lists), std::string::npos) << written;

  const Json rows = vobjectRows(file, tree.dir.path());
  ASSERT_EQ(rows.size(), 1u) << written;
  EXPECT_EQ(valuesOf(rows[0]["tel"]), (std::vector<std::string>{"+49 170 1", "030 3", "555-0100"}));
  EXPECT_EQ(rows[0]["tel"][2]["label"], "Gym");
  EXPECT_EQ(valuesOf(rows[0]["email"]), (std::vector<std::string>{"anna@new.example", "anna@work.example"}));
  const std::string phones = khard("phone --parsable");
  for (const char* row : {"+49 170 1\tAnna Berg\tCELL", "030 3\tAnna Berg\tHOME", "555-0100\tAnna Berg\tGym"})
    EXPECT_NE(phones.find(row), std::string::npos) << row << "\n" << phones;
  EXPECT_EQ(phones.find("030 2"), std::string::npos) << phones;
  const std::string emails = khard("email --parsable");
  for (const char* row : {"anna@new.example\tAnna Berg\tINTERNET, HOME", "anna@work.example\tAnna Berg\tINTERNET, WORK"})
    EXPECT_NE(emails.find(row), std::string::npos) << row << "\n" << emails;
}

TEST(ContactsInterop, AFileThatIsNotAVCardIsSkipped) {
  ContactTree tree;
  tree.card("local", "notes.vcf", "just some text\n");
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. Three bytes, a space and the five letters of BEGIN make 9.
  tree.card("local", "binary.vcf", std::string("\x00\xff\xfe BEGIN", 9));
  tree.card("local", "ok.vcf", test::vcardText("OK1", "N:Berg;Anna;;;\r\n"));
  const Json listed = call(tree, "contacts.list", Json::object());
  // A total of 1 shows both that the two unreadable files were left out and that they did not make
  // the whole listing fail.
  EXPECT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["contacts"][0]["id"], "OK1");
}

}  // namespace
}  // namespace mirl
