// Rows, names, labels, addresses, search rules, change sets and questions, without a store.
#include <gtest/gtest.h>

#include "contacts/address_line.h"
#include "contacts/contact_edit.h"
#include "contacts/contact_questions.h"
#include "contacts/contact_records.h"
#include "contacts/contact_rows.h"
#include "contacts/contact_search.h"
#include "contacts/labels.h"
#include "contacts/text_match.h"

namespace mirl {
namespace {

// The given name comes first in the arguments, whatever order the display name uses. Tests take
// single keys away afterwards to act out a contact fetched without that property.
Contact person(std::string given, std::string family) {
  Contact c = Contact::blank();
  c.identifier = "P1";
  c.givenName = std::move(given);
  c.familyName = std::move(family);
  return c;
}

// Only HelperError is caught; any other exception escapes and fails the test. Work that throws
// nothing yields "(no error)", so success can be compared in the same way as a message.
std::string errorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const HelperError& error) {
    return error.message;
  }
  return "(no error)";
}

// The fields are filled from the weakest source to the strongest and never cleared, so each step
// shows that the new one wins over those already there: phone, then email, then organization, then
// the person's name.
TEST(DisplayName, FallsBackFromNameToOrganizationEmailPhoneAndNoName) {
  Contact c = Contact::blank();
  EXPECT_EQ(contactDisplayName(c), "(no name)");
  c.phoneNumbers = {{std::nullopt, "+1 555 0100"}};
  EXPECT_EQ(contactDisplayName(c), "+1 555 0100");
  c.emailAddresses = {{std::nullopt, "only@example.org"}};
  EXPECT_EQ(contactDisplayName(c), "only@example.org");
  c.organizationName = "  Acme  ";
  EXPECT_EQ(contactDisplayName(c), "Acme");
  c.givenName = "Anna";
  c.namePrefix = "Dr.";
  c.middleName = "M.";
  c.familyName = "Berg";
  c.nameSuffix = "PhD";
  EXPECT_EQ(contactDisplayName(c), "Dr. Anna M. Berg PhD");
  // Without the formatter's keys, the name parts cannot be used.
  c.keys.remove(ContactKey::namePrefix);
  // The given and family names are still set here, yet one missing key rules out the whole name,
  // and the organization takes over.
  EXPECT_EQ(contactDisplayName(c), "Acme");
}

TEST(DisplayName, EastAsianNamesPutTheFamilyNameFirstWithoutASpace) {
  // The arguments are given name, then family name, so the expected text is in reverse order. The
  // Latin "Lei Li" below shows that the script of the name decides, not its origin.
  EXPECT_EQ(contactDisplayName(person("雷", "李")), "李雷");
  EXPECT_EQ(contactDisplayName(person("太郎", "山田")), "山田太郎");
  EXPECT_EQ(contactDisplayName(person("민준", "김")), "김민준");
  EXPECT_EQ(contactDisplayName(person("Lei", "Li")), "Lei Li");
  Contact unnamedCompany = person("Anna", "Berg");
  // A contact of organization type with no organization name still falls back to the person's
  // name; the type matters only once there is a company name to show.
  unnamedCompany.type = ContactType::organization;
  EXPECT_EQ(contactDisplayName(unnamedCompany), "Anna Berg");
  unnamedCompany.organizationName = "Acme";
  EXPECT_EQ(contactDisplayName(unnamedCompany), "Acme");
}

TEST(SummaryRow, CompanyOnlyWhenTrueAndBirthdayWithoutYear) {
  Contact c = person("Anna", "Berg");
  c.birthday = DateParts{std::nullopt, 5, 1};
  Json row = contactSummary(c);
  EXPECT_FALSE(row.contains("company"));
  EXPECT_EQ(row["birthday"], "--05-01");
  // A list that was fetched but is empty appears as an empty array instead of being left out.
  EXPECT_EQ(row["emails"], Json::array());
  c.type = ContactType::organization;
  c.organizationName = "Acme";
  row = contactSummary(c);
  EXPECT_EQ(row["company"], true);
  EXPECT_EQ(row["name"], "Acme");
  // The type is still organization, but without its key it counts as unknown, so the row does not
  // mention it.
  c.keys.remove(ContactKey::contactType);
  EXPECT_FALSE(contactSummary(c).contains("company"));
}

TEST(DetailRow, NoteCutAtFourThousandCharactersNotBytes) {
  Contact c = person("Anna", "Berg");
  // Exactly 4000 characters is the last length kept whole, and no truncation flag is set for it.
  c.note = std::string(4000, 'x');
  Json row = contactDetail(c);
  EXPECT_EQ(row["note"].get<std::string>().size(), 4000u);
  EXPECT_FALSE(row.contains("note_truncated"));
  std::string han;
  for (int i = 0; i < 4001; ++i) han += "漢";
  // Each of the 4001 characters takes three bytes in UTF-8, so the cut leaves 12000 bytes. The
  // spaces and newline around the text are trimmed before counting; otherwise the two leading
  // spaces would take the place of two characters.
  c.note = "  " + han + "\n";
  row = contactDetail(c);
  EXPECT_EQ(row["note"].get<std::string>(), han.substr(0, 4000 * 3));
  EXPECT_EQ(row["note_truncated"], true);
  // A flag with its combining accent is one character.
  std::string accented;
  // An "e" and the two bytes of U+0301 form one visible character of three bytes. Counting code
  // points would cut the note after 2000 of them and leave 6000 bytes instead of 12000.
  for (int i = 0; i < 4001; ++i) accented += "e\xCC\x81";
  c.note = accented;
  EXPECT_EQ(contactDetail(c)["note"].get<std::string>().size(), 4000u * 3);
}

TEST(DetailRow, NoteUnavailableAndTheOtherFieldsAsUsual) {
  Contact c = person("Anna", "Berg");
  c.note = "secret";
  c.keys.remove(ContactKey::note);
  c.note.clear();
  c.urlAddresses = {};
  // The second date has no day, so it has no text form and is dropped from the row. The first
  // one's label loses its wrapper and becomes lower case.
  c.dates = {{std::string("_$!<Anniversary>!$_"), {2001, 6, 2}}, {std::nullopt, {2001, 6, std::nullopt}}};
  const Json row = contactDetail(c);
  EXPECT_EQ(row["note_unavailable"], true);
  EXPECT_FALSE(row.contains("note"));
  EXPECT_EQ(row["first_name"], "Anna");
  EXPECT_EQ(row["urls"], Json::array());  // present: the key is available
  EXPECT_FALSE(row.contains("social_profiles"));
  EXPECT_EQ(row["dates"], Json::parse(R"([{"value":"2001-06-02","label":"anniversary"}])"));
}

TEST(DayText, Forms) {
  EXPECT_EQ(dayText(DateParts{1990, 5, 1}), "1990-05-01");
  EXPECT_EQ(dayText(DateParts{std::nullopt, 12, 24}), "--12-24");
  EXPECT_EQ(dayText(DateParts{1990, 5, std::nullopt}), std::nullopt);
  // A month far out of range gives no text, just as a missing day does, so a caller must be ready
  // for nothing even when every part is set.
  EXPECT_EQ(dayText(DateParts{1990, INT_MAX, 3}), std::nullopt);
  EXPECT_EQ(dayText(std::nullopt), std::nullopt);
}

TEST(Labels, WordsBecomeConstantsByKind) {
  struct Case {
    std::optional<std::string> in;
    LabelKind kind;
    std::optional<std::string> out;
  };
  // The same word can give different results by kind: "Mobile" becomes a constant for a phone, but
  // for an email it is only trimmed and kept as a custom label. Words match in any case, in
  // English or Chinese. Text that is already a constant passes through unchanged, and blank text
  // means no label.
  const std::vector<Case> cases{
      {" Mobile ", LabelKind::phone, "_$!<Mobile>!$_"},
      {" Mobile ", LabelKind::email, "Mobile"},
      {"手机", LabelKind::phone, "_$!<Mobile>!$_"},
      {"手机", LabelKind::address, "手机"},
      {"WORK", LabelKind::url, "_$!<Work>!$_"},
      {"家", LabelKind::email, "_$!<Home>!$_"},
      {"home fax", LabelKind::phone, "_$!<HomeFAX>!$_"},
      {"home page", LabelKind::url, "_$!<HomePage>!$_"},
      {"home page", LabelKind::phone, "home page"},
      {"iCloud", LabelKind::email, "iCloud"},
      {"_$!<Custom>!$_", LabelKind::phone, "_$!<Custom>!$_"},
      {"  ", LabelKind::phone, std::nullopt},
      {std::nullopt, LabelKind::phone, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(labelConstant(c.in, c.kind), c.out) << c.in.value_or("(none)");
  EXPECT_EQ(labelText(std::string("_$!<Mobile>!$_")), "mobile");
  EXPECT_EQ(labelText(std::string("Gym")), "Gym");
  EXPECT_EQ(labelText(std::string("")), std::nullopt);
}

TEST(AddressLine, CountryLayoutsAndNoEmptyPieces) {
  // The pieces are street, city, state, zip, country and country code. The code picks the layout
  // in either case: the United States puts the zip after the state, Germany puts it before the
  // city, and China starts with the country and joins state and city without a space.
  EXPECT_EQ(addressLine({"1 Infinite Loop", "Cupertino", "CA", "95014", "United States", "us"}),
            "1 Infinite Loop, Cupertino CA 95014, United States");
  EXPECT_EQ(addressLine({"Hauptstraße 1", "Berlin", "", "10115", "Germany", "DE"}),
            "Hauptstraße 1, 10115 Berlin, Germany");
  EXPECT_EQ(addressLine({"颐和园路5号", "海淀区", "北京市", "100871", "中国", "cn"}), "中国, 北京市海淀区, 颐和园路5号, 100871");
  // Blank lines and a trailing U+2028 separator inside the street leave no piece behind, and the
  // empty state and country add no stray comma.
  EXPECT_EQ(addressLine({"Line one\n\n  \r\nLine two\u2028", "London", "", "SW1A 1AA", "", "gb"}),
            "Line one, Line two, London, SW1A 1AA");
  EXPECT_EQ(addressLine({}), "");
}

TEST(Search, PhoneDigitsOnlyForPhoneLikeTextsOfThreeDigits) {
  // A text counts as a phone search only if it has at least three digits and nothing but phone
  // punctuation around them; one letter is enough to rule it out.
  EXPECT_EQ(ContactSearch("12").digits, std::nullopt);
  EXPECT_EQ(ContactSearch("123").digits, "123");
  EXPECT_EQ(ContactSearch("+1 (555) 01.00").digits, "15550100");
  EXPECT_EQ(ContactSearch("123a").digits, std::nullopt);
  Contact c = person("Anna", "Berg");
  c.phoneNumbers = {{std::nullopt, "(555) 123-4567"}};
  // Both sides are reduced to digits, so "234" is found inside 5551234567 across the bracket,
  // space and dash of the stored number.
  EXPECT_TRUE(ContactSearch("234").matchesAny(c));
  EXPECT_FALSE(ContactSearch("23").matchesAny(c));
  EXPECT_FALSE(ContactSearch("234x").matchesAny(c));
  EXPECT_TRUE(ContactSearch("+1 555 123 4567").matchesAny(c));  // stored without the country prefix
  c.phoneNumbers = {{std::nullopt, "12345"}};                    // too short to end a prefixed search
  EXPECT_FALSE(ContactSearch("+49 12345").matchesAny(c));
  // A property fetched without its key is skipped by the search, even though the number is still
  // in the contact.
  c.keys.remove(ContactKey::phoneNumbers);
  EXPECT_FALSE(ContactSearch("123").matchesAny(c));
}

TEST(Search, NamesIgnoreCaseDiacriticsWidthAndSpaces) {
  Contact c = person("Zoë", "Ångström");
  c.emailAddresses = {{std::nullopt, "zoe@example.org"}};
  EXPECT_TRUE(ContactSearch("angstrom").matchesName(c));
  // The search runs on given and family name joined without spaces, so "ZOEANG" matches across the
  // boundary of the two.
  EXPECT_TRUE(ContactSearch("ZOEANG").matchesName(c));
  EXPECT_TRUE(ContactSearch("ＺＯＥ").matchesName(c));  // full-width letters
  // matchesName looks at names alone, while matchesAny also covers the email address, which is why
  // the same text fails here and succeeds on the next line.
  EXPECT_FALSE(ContactSearch("example").matchesName(c));
  EXPECT_TRUE(ContactSearch("example").matchesAny(c));
  Contact li = person("雷", "李");
  EXPECT_TRUE(ContactSearch("李 雷").matchesName(li));
  // exactName also takes the squashed form of the search text. It needs the whole name, so the
  // family name alone is refused below.
  EXPECT_TRUE(ContactSearch("李 雷").exactName(li, squash("李 雷")));
  EXPECT_FALSE(ContactSearch("李").exactName(li, squash("李")));
}

TEST(Birthday, AcceptedAndRefusedForms) {
  EXPECT_EQ(parseBirthday("1990-05-01"), (DateParts{1990, 5, 1}));
  EXPECT_EQ(parseBirthday("--12-24"), (DateParts{std::nullopt, 12, 24}));
  // Month and day are checked against fixed ranges, not against the calendar, so 30 February is
  // accepted while month 13 and day 32 are refused. Single digits are accepted too.
  EXPECT_EQ(parseBirthday("1990-2-30"), (DateParts{1990, 2, 30}));
  const std::string format = "birthday must be \"YYYY-MM-DD\" or \"--MM-DD\" (no year), got ";
  // These fail on form, and their message quotes the input after the format hint. Well-formed
  // dates with numbers out of range get the other message, so the two kinds of fault stay
  // distinct.
  for (const char* bad : {"90-05-01", "1990/05/01", "1990-05-01-02", "1990-0x-01", "--05"})
    EXPECT_EQ(errorOf([&] { parseBirthday(bad); }), format + bad);
  EXPECT_EQ(errorOf([] { parseBirthday("1990-13-01"); }), "birthday has an impossible month/day: 1990-13-01");
  EXPECT_EQ(errorOf([] { parseBirthday("--01-32"); }), "birthday has an impossible month/day: --01-32");
}

TEST(Edit, ParameterFaults) {
  // The constructor does all the checking, so a faulty parameter is reported before any contact is
  // touched.
  const auto parse = [](const char* json) { return errorOf([&] { ContactEdit(Params(Json::parse(json)), true); }); };
  Json fifty = Json::array(), fiftyOne;
  for (int i = 0; i < 50; ++i) fifty.push_back({{"value", "a" + std::to_string(i) + "@x.org"}});
  fiftyOne = fifty;
  // Fifty entries are the most allowed. The 51st is a valid address as well, so only the count can
  // cause the refusal.
  fiftyOne.push_back({{"value", "z@x.org"}});
  EXPECT_EQ(parse(R"({"firstName": 7})"), "firstName must be a string");
  EXPECT_EQ(parse(R"({"note": null})"), "note must be a string");
  EXPECT_EQ(parse(R"({"emails": {"value": "a@b"}})"), "emails must be an array");
  EXPECT_EQ(parse(R"({"emails": ["a@b"]})"), "emails: every entry must be an object");
  EXPECT_EQ(parse(R"({"emails": [{"value": "nobody"}]})"), "emails: every entry needs a value that is an email address");
  EXPECT_EQ(parse(R"({"phones": [{"value": "call me"}]})"), "phones: every entry needs a value with digits");
  // A country code alone is not an address, because it is not among the parts that count as
  // content.
  EXPECT_EQ(parse(R"({"addresses": [{"countryCode": "DE"}]})"),
            "addresses: every entry needs at least one of street, city, state, zip, country");
  EXPECT_EQ(parse(R"({"urls": [{"value": "  "}]})"), "urls: every entry needs a value");
  EXPECT_EQ(parse(R"({"homePage": 1})"), "homePage must be a string");
  EXPECT_EQ(parse(R"({"birthday": false})"), "birthday must be a string");
  EXPECT_EQ(errorOf([&] { ContactEdit(Params(Json{{"emails", fiftyOne}}), true); }), "emails: at most 50 entries");
  EXPECT_EQ(errorOf([&] { ContactEdit(Params(Json{{"emails", fifty}}), true); }), "(no error)");
}

TEST(Edit, EmptyValuesAreChangesAndCompanyOnlyWhenAllowed) {
  // An empty text or list asks for the property to be cleared, so it must not be mistaken for a
  // parameter that was not given.
  EXPECT_FALSE(ContactEdit(Params(Json{{"firstName", ""}}), true).isEmpty());
  EXPECT_FALSE(ContactEdit(Params(Json{{"emails", Json::array()}}), true).isEmpty());
  // With the second argument false, company is ignored rather than refused. A company value that
  // is not a boolean is ignored as well, unlike the text fields, where a wrong type is an error.
  EXPECT_TRUE(ContactEdit(Params(Json{{"company", true}}), false).isEmpty());
  EXPECT_FALSE(ContactEdit(Params(Json{{"company", true}}), true).isEmpty());
  EXPECT_TRUE(ContactEdit(Params(Json{{"company", "true"}}), true).isEmpty());
}

TEST(Edit, HomePageReplacesOnlyHomePageEntries) {
  Contact c = person("Anna", "Berg");
  c.urlAddresses = {{std::string("_$!<HomePage>!$_"), "https://old"}, {std::nullopt, "https://plain"},
                    {std::string("_$!<Work>!$_"), "https://work"}};
  // The entry labelled as home page takes the new address in its old position, and the unlabelled
  // and work entries stay. An empty text removes that entry and again leaves the others alone.
  ContactEdit(Params(Json{{"homePage", "https://new"}}), false).apply(c);
  ASSERT_EQ(c.urlAddresses.size(), 3u);
  EXPECT_EQ(c.urlAddresses[0].value, "https://new");
  EXPECT_EQ(c.urlAddresses[1].value, "https://plain");
  ContactEdit(Params(Json{{"homePage", ""}}), false).apply(c);
  EXPECT_EQ(c.urlAddresses.size(), 2u);
  EXPECT_EQ(c.urlAddresses[0].value, "https://plain");
}

TEST(Edit, ApplyRefusesAPropertyTheContactWasFetchedWithout) {
  Contact c = person("Anna", "Berg");
  c.keys.remove(ContactKey::note);
  // The first name could be changed, but the edit also names the note, whose key is gone, so apply
  // throws.
  const ContactEdit edit(Params(Json{{"firstName", "Ann"}, {"note", "x"}}), false);
  EXPECT_EQ(errorOf([&] { edit.apply(c); }), "This Mac does not let Mirl edit the contact's note.");
}

TEST(LostData, WhatCountsAsLost) {
  Contact before = person("Anna", "Berg");
  before.emailAddresses = {{std::nullopt, "Anna@Example.org"}, {std::nullopt, "old@example.org"}};
  before.phoneNumbers = {{std::nullopt, "+49 (30) 123-456"}};
  before.birthday = DateParts{1990, 5, 1};
  Contact after = before;
  // An email that differs only in case is the same address, and phones are compared by digits:
  // "+49 (30) 123-456" is 4930123456. A birthday changed to another date is not lost either, so
  // only the dropped address is reported.
  after.emailAddresses = {{std::nullopt, "anna@example.org"}};
  after.phoneNumbers = {{std::nullopt, "4930123456"}};
  after.birthday = DateParts{1991, 1, 1};
  EXPECT_EQ(lostData(before, after), std::vector<std::string>{"邮箱 old@example.org"});
  // A name overwritten with a blank counts as lost. The results come in a fixed order, with names
  // before emails and the birthday last.
  after.givenName = " ";
  after.birthday.reset();
  EXPECT_EQ(lostData(before, after), (std::vector<std::string>{"名「Anna」", "邮箱 old@example.org", "生日 1990-05-01"}));
}

TEST(Questions, WhoTextNamesCompanyAndFirstPhoneOrEmail) {
  Contact c = person("Anna", "Berg");
  EXPECT_EQ(whoText(c), "「Anna Berg」");
  c.emailAddresses = {{std::nullopt, "anna@example.org"}};
  c.organizationName = "Acme";
  EXPECT_EQ(whoText(c), "「Anna Berg」（Acme，anna@example.org）");
  // The phone takes the place of the email in the brackets; the two are never shown together.
  c.phoneNumbers = {{std::nullopt, "+1 555"}};
  EXPECT_EQ(whoText(c), "「Anna Berg」（Acme，+1 555）");
  c.type = ContactType::organization;  // named by its company: no repetition
  EXPECT_EQ(whoText(c), "「Acme」（+1 555）");
}

TEST(Errors, StoreCodesBecomeTheAssistantsErrors) {
  // The id is optional because it only changes the wording: code 200 with an id names it in the
  // message, while code 205 without one gets a general sentence.
  const auto mapped = [](int code, std::optional<std::string> id = std::nullopt) {
    return contactsError(ContactStoreError(code, "desc"), id);
  };
  const HelperError denied = mapped(100);
  EXPECT_EQ(denied.code, "os_permission");
  EXPECT_EQ(denied.details->at("settingsUrl"), "x-apple.systempreferences:com.apple.preference.security?Privacy_Contacts");
  EXPECT_EQ(mapped(200, "X1").message,
            "No contact with id X1 on this Mac (ids come from contacts.list / contacts.get; it may have been deleted).");
  EXPECT_EQ(mapped(205).message, "That contact no longer exists on this Mac.");
  EXPECT_EQ(mapped(301).message, "Contacts rejected the change: desc");
  EXPECT_EQ(mapped(301).code, "invalid_args");
  EXPECT_EQ(mapped(102).code, "execution_failed");
  EXPECT_EQ(mapped(102).message, "Contacts: desc");
  // An error that is already a HelperError keeps its own code instead of being wrapped as a store
  // failure.
  EXPECT_EQ(contactsError(HelperError("timeout", "t")).code, "timeout");
}

}  // namespace
}  // namespace mirl
