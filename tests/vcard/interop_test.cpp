// What this codec writes, vobject and khard read; what they write, this codec reads.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "helper_process.h"
#include "platform/linux/address_book/vcard/dates.h"
#include "platform/linux/address_book/vcard/groups.h"
#include "platform/linux/address_book/vcard/labels.h"
#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/photo.h"
#include "platform/linux/address_book/vcard/structured.h"
#include "platform/linux/address_book/vcard/text_value.h"
#include "platform/linux/address_book/vcard/write.h"
#include "shell_command.h"

namespace mirl::vcard {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, not an error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text is written out before
  // a command is started on the file.
  std::ofstream(path, std::ios::binary) << text;
}

std::string python() { return test::shellQuoted(MIRL_SYSTEM_PYTHON); }
std::string script(const char* name) { return test::shellQuoted(std::string(MIRL_VCARD_SCRIPTS) + "/" + name); }

// Flattens the struct into the field order of an N value, so that it compares directly with the
// JSON array a script prints.
std::vector<std::string> componentsOf(const Name& n) { return {n.family, n.given, n.additional, n.prefixes, n.suffixes}; }
// The same for the seven fields of an ADR value, with the post office box first and the country
// last.
std::vector<std::string> componentsOf(const Address& a) {
  return {a.poBox, a.extended, a.street, a.locality, a.region, a.postalCode, a.country};
}

// Two people with everything that is easy to get wrong, and a group of both.
std::vector<Card> cardsToShare() {
  Card zoe;
  zoe.add(textProperty("FN", "Dr. Zoë Anna Ångström PhD"));
  // The semicolon belongs to the family name. Written without an escape it would end that field
  // and push "Zoë" and the rest one place along.
  zoe.add(nameProperty({.family = "Ångström; Öberg", .given = "Zoë", .additional = "Anna", .prefixes = "Dr.", .suffixes = "PhD"}));
  // A comma in the name and a semicolon in the unit: a reader must still find two parts, "Acme,
  // Inc." and "R&D; Lab".
  zoe.add(organizationProperty({.name = "Acme, Inc.", .units = {"R&D; Lab"}}));
  // The last argument marks the number as preferred, which is where the "pref" expected beside
  // "cell" comes from.
  addLabelled(zoe, textProperty("TEL", "+49 170 1234567"), label::mobile, true);
  addLabelled(zoe, textProperty("TEL", "+49 30 999"), label::workFax);
  addLabelled(zoe, textProperty("TEL", "555-0100"), "Gym");
  addLabelled(zoe, textProperty("EMAIL", "zoe@example.org"), label::home);
  addLabelled(zoe, textProperty("EMAIL", "zoe@private.example"), "私人");
  // The street holds a line break, which has to travel as an escape because a real one would end
  // the property line.
  addLabelled(zoe, addressProperty({.poBox = "", .extended = "Apt 4", .street = "Hauptstraße 1\nHinterhaus", .locality = "Berlin",
                                    .region = "", .postalCode = "10115", .country = "Germany"}),
              label::work);
  addLabelled(zoe, textProperty("URL", "https://example.org/zoe?a=1,b=2"), label::homePage);
  zoe.add(dateProperty("BDAY", {.year = 1990, .month = 5, .day = 1}));
  // 3000 bytes become 4000 base64 characters, so the value has to survive folding over many lines.
  // Each byte is 0xFF, which is not valid UTF-8 and so cannot pass as plain text.
  zoe.add(photoProperty({.format = "JPEG", .bytes = std::string(3000, '\xFF')}));
  std::string note;
  // Each pass adds one line of mixed one-, two- and three-byte characters, separators and a single
  // backslash, so folds and escapes meet at many different offsets. The note also ends with a line
  // break, which must be kept.
  for (int i = 0; i < 5; ++i) note += "第" + std::to_string(i) + "行 ünïcödé, with; separators \\ and a long tail of words\n";
  zoe.add(textProperty("NOTE", note));
  zoe.add(textProperty("UID", "uid-zoe"));

  Card li;
  li.add(textProperty("FN", "李雷"));
  li.add(nameProperty({.family = "李", .given = "雷", .additional = {}, .prefixes = {}, .suffixes = {}}));
  addLabelled(li, textProperty("TEL", "+86 138 0000 0000"), label::iPhone);
  addLabelled(li, addressProperty({.poBox = "", .extended = "", .street = "海淀区颐和园路5号", .locality = "北京", .region = "北京市",
                                   .postalCode = "100871", .country = "中国"}),
              label::home);
  // A birthday without a year on a day that exists only in leap years, so a reader that fills in
  // an ordinary year would reject or move it.
  li.add(dateProperty("BDAY", {.year = std::nullopt, .month = 2, .day = 29}));
  li.add(textProperty("UID", "uid-li"));

  // The order matters to the tests: they take index 0 and 1 as the people and index 2 as the
  // group.
  return {zoe, li, groupCard("uid-group", "Friends, close", {"uid-zoe", "uid-li"})};
}

TEST(VCardInterop, VobjectReadsWhatWeWrite) {
  test::TempDir dir;
  auto cards = cardsToShare();
  writeFile(dir.path() / "out.vcf", writeCards(cards));
  // The script prints what vobject understood as JSON. From here on the test compares that with
  // the cards in memory and does not look at the vCard text itself.
  json seen = json::parse(test::runShell(python() + " " + script("vobject_read.py") + " " + test::shellQuoted(dir.path() / "out.vcf"), dir.path()));
  // Stops the test on a wrong count, since the rows below are taken by index.
  ASSERT_EQ(seen.size(), cards.size());

  // Covers the two people; the group is checked after the loop, by its kind and members.
  for (size_t i = 0; i < 2; ++i) {
    const Card& card = cards[i];
    const json& row = seen[i];
    SCOPED_TRACE(*card.text("FN"));
    EXPECT_EQ(row["fn"], *card.text("FN"));
    EXPECT_EQ(row["n"], componentsOf(nameOf(*card.first("N"))));
    ASSERT_EQ(row["tel"].size(), card.all("TEL").size());
    // Numbers are matched by position, so a change of their order fails as well as a change of a
    // number.
    for (size_t t = 0; t < row["tel"].size(); ++t) EXPECT_EQ(row["tel"][t]["value"], phoneNumberOf(*card.all("TEL")[t]));
    ASSERT_EQ(row["adr"].size(), 1u);
    EXPECT_EQ(row["adr"][0]["value"], componentsOf(addressOf(*card.first("ADR"))));
    EXPECT_EQ(row["bday"], dateText(*dateOf(*card.first("BDAY"))));
  }
  const json& zoe = seen[0];
  EXPECT_EQ(zoe["org"], (std::vector<std::string>{"Acme, Inc.", "R&D; Lab"}));
  // The exact expected words for the first card. The loop above compares values alone, so a lost
  // or extra TYPE word would show up here.
  EXPECT_EQ(zoe["tel"][0]["types"], (std::vector<std::string>{"cell", "pref"}));
  EXPECT_EQ(zoe["tel"][1]["types"], (std::vector<std::string>{"work", "fax"}));
  EXPECT_EQ(zoe["tel"][2]["label"], "Gym");
  EXPECT_EQ(zoe["email"][0]["value"], "zoe@example.org");
  EXPECT_EQ(zoe["email"][0]["types"], (std::vector<std::string>{"home"}));
  EXPECT_EQ(zoe["email"][1]["value"], "zoe@private.example");
  EXPECT_EQ(zoe["email"][1]["label"], "私人");
  EXPECT_EQ(zoe["url"][0]["value"], "https://example.org/zoe?a=1,b=2");
  EXPECT_EQ(zoe["url"][0]["label"], label::homePage);
  EXPECT_EQ(zoe["note"], *cards[0].text("NOTE"));
  // The script reports the size of the decoded photo, so this checks its length and not its
  // content.
  EXPECT_EQ(zoe["photo_bytes"], 3000);
  EXPECT_EQ(seen[1]["bday"], "--02-29");
  // The iPhone label is written as two words. The second lets a program that does not know the
  // first still see a mobile number.
  EXPECT_EQ(seen[1]["tel"][0]["types"], (std::vector<std::string>{"iphone", "cell"}));

  const json& group = seen[2];
  EXPECT_EQ(group["fn"], "Friends, close");
  EXPECT_EQ(group["x-addressbookserver-kind"], "group");
  // groupCard was given bare ids; the members carry the urn:uuid: prefix in front of them.
  EXPECT_EQ(group["members"], (std::vector<std::string>{"urn:uuid:uid-zoe", "urn:uuid:uid-li"}));
}

TEST(VCardInterop, WeReadWhatVobjectWrites) {
  test::TempDir dir;
  fs::path file = dir.path() / "vobject.vcf";
  // One run does both jobs: it writes the vCard file and prints the same people as JSON, so the
  // file can be read only after this line.
  json people = json::parse(test::runShell(python() + " " + script("vobject_write.py") + " " + test::shellQuoted(file), dir.path()));
  auto cards = parseCards(readFile(file));
  ASSERT_EQ(cards.size(), people.size());
  for (size_t i = 0; i < cards.size(); ++i) {
    const Card& card = cards[i];
    const json& person = people[i];
    SCOPED_TRACE(person["fn"].get<std::string>());
    EXPECT_EQ(card.text("FN"), person["fn"]);
    EXPECT_EQ(componentsOf(nameOf(*card.first("N"))), person["n"]);
    Organization org = organizationOf(*card.first("ORG"));
    // Puts the name in front of the units, because the script gives the organization as one flat
    // list.
    std::vector<std::string> orgParts{org.name};
    orgParts.insert(orgParts.end(), org.units.begin(), org.units.end());
    EXPECT_EQ(orgParts, person["org"]);
    // The lower-case words serve both as JSON keys and as property names, which relies on all()
    // ignoring case.
    for (const char* kind : {"tel", "email"}) {
      auto props = card.all(kind);
      ASSERT_EQ(props.size(), person[kind].size()) << kind;
      for (size_t k = 0; k < props.size(); ++k) {
        // Each JSON entry is a pair: the value at 0 and its list of TYPE words at 1.
        EXPECT_EQ(unescapeText(props[k]->value), person[kind][k][0]);
        EXPECT_EQ(props[k]->paramValues("TYPE"), person[kind][k][1]);
      }
    }
    ASSERT_EQ(card.all("ADR").size(), 1u);
    EXPECT_EQ(componentsOf(addressOf(*card.first("ADR"))), person["adr"][0][0]);
    auto bday = dateOf(*card.first("BDAY"));
    ASSERT_TRUE(bday);
    EXPECT_EQ(dateText(*bday), person["bday"]);
    EXPECT_EQ(card.text("NOTE"), person["note"]);
  }
  // These lines depend on the people the script writes: the first has a mobile number first, and
  // the second a work fax first and a birthday without a year.
  EXPECT_EQ(labelOf(cards[0], *cards[0].first("TEL")), label::mobile);
  EXPECT_EQ(labelOf(cards[1], *cards[1].first("TEL")), label::workFax);
  EXPECT_FALSE(dateOf(*cards[1].first("BDAY"))->year);
}

// A khard configuration with one address book, "book", in a temporary folder.
struct KhardBook {
  // Has to stay the first member: the two paths below are built from it in declaration order.
  test::TempDir dir;
  fs::path book = dir.path() / "book";
  fs::path config = dir.path() / "khard.conf";

  KhardBook() {
    fs::create_directory(book);
    // /bin/false ends at once with a failure, so a khard command that opens an editor cannot leave
    // the test waiting for input.
    writeFile(config, "[addressbooks]\n[[book]]\npath = " + book.string() +
                          "\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\n"
                          "[vcard]\npreferred_version = 3.0\n");
  }
  // `args` goes to the shell as it is, so that it can hold several words; a caller has to quote
  // paths in it. The explicit -c makes khard use this book instead of the user's own
  // configuration.
  std::string khard(const std::string& args) {
    return test::runShell(test::shellQuoted(MIRL_KHARD) + " -c " + test::shellQuoted(config) + " " + args, dir.path());
  }
  // The one vCard file in the book.
  std::string onlyCard() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(book)) files.push_back(entry.path());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that gives a string. The test goes on, so the next line has to handle an empty
    // folder.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : readFile(files.front());
  }
};

// Input for "khard new", with %BDAY% filled in for each case. The organisation is a list inside a
// list: the inner one is a single organisation, its name followed by its unit. Indentation is part
// of the format.
const char* khardTemplate = R"(Formatted name : Zoë Ångström
Prefix     : Dr.
First name : Zoë
Additional : Maria
Last name  : Ångström
Suffix     : PhD
Nickname : Zo
Birthday : %BDAY%
Organisation :
    -
        - Acme, Inc.
        - R&D; Lab
Phone :
    cell : +49 170 1234567
    home : 030 123456
    Gym : 555-0100
Email :
    home : zoe@example.org
    work : zoe@acme.example
Address :
    home :
        Box      :
        Extended : Apt 4
        Street   : Hauptstraße 1
        Code     : 10115
        City     : Berlin
        Region   :
        Country  : Germany
Webpage : https://example.org/zoe
Note : |
    line one, with comma; semicolon
    line two 漢字 that is long enough to need folding at seventy five octets for sure
)";

std::string khardInput(const std::string& birthday) {
  std::string text = khardTemplate;
  // 6 is the length of "%BDAY%". If the mark were missing from the template, find would give npos
  // and replace would throw std::out_of_range.
  text.replace(text.find("%BDAY%"), 6, birthday);
  return text;
}

TEST(VCardInterop, WeReadWhatKhardWrites) {
  struct Case {
    const char* version;
    const char* birthday;
    // What the birthday has to read back as. The 3.0 case has a full date, the 4.0 case a month
    // and day with no year.
    PartialDate date;
  } cases[] = {{"3.0", "1990-05-01", {1990, 5, 1}}, {"4.0", "--05-01", {std::nullopt, 5, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // A new book for each version, because onlyCard() expects a single file in the folder.
    KhardBook khard;
    writeFile(khard.dir.path() / "new.yaml", khardInput(c.birthday));
    khard.khard(std::string("new -a book --vcard-version ") + c.version + " -i " + test::shellQuoted(khard.dir.path() / "new.yaml"));
    auto cards = parseCards(khard.onlyCard());
    ASSERT_EQ(cards.size(), 1u);
    const Card& card = cards[0];
    EXPECT_EQ(card.version, c.version);
    EXPECT_EQ(card.text("FN"), "Zoë Ångström");
    EXPECT_EQ(nameOf(*card.first("N")), (Name{.family = "Ångström", .given = "Zoë", .additional = "Maria", .prefixes = "Dr.", .suffixes = "PhD"}));
    EXPECT_EQ(organizationOf(*card.first("ORG")), (Organization{.name = "Acme, Inc.", .units = {"R&D; Lab"}}));
    std::vector<std::pair<std::string, std::optional<std::string>>> phones;
    // Pairs each number with its label, so a label attached to the wrong number fails the
    // comparison below. "Gym" is not a standard label and has to come back as plain text.
    for (const Property* tel : card.all("TEL")) phones.emplace_back(phoneNumberOf(*tel), labelOf(card, *tel));
    EXPECT_EQ(phones, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                          {"+49 170 1234567", std::string(label::mobile)},
                          {"030 123456", std::string(label::home)},
                          {"555-0100", "Gym"}}));
    auto emails = card.all("EMAIL");
    ASSERT_EQ(emails.size(), 2u);
    EXPECT_EQ(unescapeText(emails[1]->value), "zoe@acme.example");
    EXPECT_EQ(labelOf(card, *emails[1]), label::work);
    EXPECT_EQ(addressOf(*card.first("ADR")),
              (Address{.poBox = "", .extended = "Apt 4", .street = "Hauptstraße 1", .locality = "Berlin", .region = "",
                       .postalCode = "10115", .country = "Germany"}));
    EXPECT_EQ(dateOf(*card.first("BDAY")), c.date);
    EXPECT_EQ(card.text("URL"), "https://example.org/zoe");
    EXPECT_EQ(card.text("NOTE"),
              "line one, with comma; semicolon\nline two 漢字 that is long enough to need folding at seventy five octets for sure");
    // The template names no UID, so the one found here was added by khard.
    EXPECT_TRUE(cardUid(card));
  }
}

TEST(VCardInterop, KhardReadsWhatWeWrite) {
  KhardBook khard;
  auto cards = cardsToShare();
  // One card to a file, each written by itself with writeCard. The group card is left out of the
  // book.
  writeFile(khard.book / "uid-zoe.vcf", writeCard(cards[0]));
  writeFile(khard.book / "uid-li.vcf", writeCard(cards[1]));
  std::string list = khard.khard("list --parsable");
  // The name khard lists is put together from the N parts, without prefix and suffix, and not
  // taken from FN: it starts with "Zoë", where FN starts with "Dr.".
  EXPECT_NE(list.find("uid-zoe\tZoë Anna Ångström; Öberg\t"), std::string::npos) << list;
  // FN is "李雷", so the given name in front and the space again show that khard has read N.
  EXPECT_NE(list.find("uid-li\t雷 李"), std::string::npos) << list;
  std::string phones = khard.khard("phone --parsable");
  EXPECT_NE(phones.find("+49 170 1234567\t"), std::string::npos) << phones;
  // The columns are number, name and label, so this also shows that khard finds the label through
  // the property's group.
  EXPECT_NE(phones.find("555-0100\tZoë Anna Ångström; Öberg\tGym"), std::string::npos) << phones;
  EXPECT_NE(phones.find("+86 138 0000 0000\t"), std::string::npos) << phones;
  std::string emails = khard.khard("email --parsable");
  EXPECT_NE(emails.find("zoe@private.example\tZoë Anna Ångström; Öberg\t私人"), std::string::npos) << emails;
  std::string addresses = khard.khard("postaddress --parsable");
  // khard prints the address as a dictionary in Python form, so the check looks for one key with
  // its value rather than for a column.
  EXPECT_NE(addresses.find("'street': '海淀区颐和园路5号'"), std::string::npos) << addresses;
}

}  // namespace
}  // namespace mirl::vcard
