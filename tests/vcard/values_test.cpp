// Typed values: N, ADR and ORG components, dates with and without a year, photos, group cards.
#include <gtest/gtest.h>

#include "platform/linux/address_book/vcard/dates.h"
#include "platform/linux/address_book/vcard/groups.h"
#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/photo.h"
#include "platform/linux/address_book/vcard/structured.h"
#include "platform/linux/address_book/vcard/write.h"

namespace mirl::vcard {
namespace {

// Takes the value as it stands in a card, with its backslash escapes, and does no escaping of its
// own. The tests can so feed the readers exact text, including forms that the writers here would
// not produce.
Property raw(std::string name, std::string value, std::vector<Parameter> params = {}) {
  return Property{.group = {}, .name = std::move(name), .params = std::move(params), .value = std::move(value)};
}

TEST(VCardStructured, ComponentsKeepEscapedSeparators) {
  // Components are split at bare semicolons before escapes are undone: `O\;Brien` stays one family
  // name. The bare comma in `Ann,Lee` does not split the component either, it stays in the text.
  EXPECT_EQ(nameOf(raw("N", R"(O\;Brien;Mary\, Jane;Ann,Lee;Dr.;)")),
            (Name{.family = "O;Brien", .given = "Mary, Jane", .additional = "Ann,Lee", .prefixes = "Dr.", .suffixes = ""}));
  // Components missing at the end come out empty, so a lone family name is a complete value.
  EXPECT_EQ(nameOf(raw("N", "Doe")), (Name{.family = "Doe", .given = {}, .additional = {}, .prefixes = {}, .suffixes = {}}));
  // An address has seven components, and an eighth is ignored. In the raw string `\n` is two
  // characters, while the expected street holds a real line break.
  EXPECT_EQ(addressOf(raw("ADR", R"(;;1 Main St\nFloor 2;Springfield\; East;IL;62701;USA;surplus)")),
            (Address{.poBox = "", .extended = "", .street = "1 Main St\nFloor 2", .locality = "Springfield; East",
                     .region = "IL", .postalCode = "62701", .country = "USA"}));
  // The two empty components at the end give no units.
  EXPECT_EQ(organizationOf(raw("ORG", R"(Acme\, Inc.;R&D;;)")), (Organization{.name = "Acme, Inc.", .units = {"R&D"}}));
  EXPECT_EQ(organizationOf(raw("ORG", "")), (Organization{.name = "", .units = {}}));
  EXPECT_EQ(nameProperty({.family = "a;b", .given = "c,d", .additional = "", .prefixes = "", .suffixes = ""}).value, R"(a\;b;c\,d;;;)");
  // Seven empty components still need their six separators.
  EXPECT_EQ(addressProperty({}).value, ";;;;;;");
  // A value marked as a URI loses its `tel:` prefix, while the plain one below has its escapes
  // undone instead.
  EXPECT_EQ(phoneNumberOf(raw("TEL", "tel:+1-555-0100", {{"VALUE", {"uri"}}})), "+1-555-0100");
  EXPECT_EQ(phoneNumberOf(raw("TEL", "+1 555\\, ext. 2")), "+1 555, ext. 2");
}

TEST(VCardDates, ReadsTheFormsOthersWrite) {
  using D = PartialDate;
  // An empty `date` means the text must be refused.
  struct Case {
    const char* text;
    std::optional<D> date;
  } cases[] = {
      {"1990-05-01", D{1990, 5, 1}},   {"19900501", D{1990, 5, 1}},  {"--05-01", D{std::nullopt, 5, 1}},
      {"--0501", D{std::nullopt, 5, 1}}, {" 1990-05-01T00:00:00Z", D{1990, 5, 1}}, {"2000-02-30", D{2000, 2, 30}},
      {"1990-05", std::nullopt},       {"---01", std::nullopt},      {"1990-13-01", std::nullopt},
      {"1990-00-10", std::nullopt},    {"--05-32", std::nullopt},    {"90-05-01", std::nullopt},
      {"1990/05/01", std::nullopt},    {"circa 1800", std::nullopt}, {"", std::nullopt},
  };
  // Month and day are checked separately, against 1 to 12 and 1 to 31, so 2000-02-30 is read
  // though no such day exists. A year needs four digits, which rules out 90-05-01, and a time
  // after the date is dropped.
  for (const auto& c : cases) EXPECT_EQ(parseDateValue(c.text), c.date) << c.text;
}

TEST(VCardDates, AppleOmittedYearAndTextValues) {
  // The year is dropped because it equals the one the parameter names. In the next line the
  // parameter says 1604 but the date says 1990, so the year stays.
  EXPECT_EQ(dateOf(raw("BDAY", "1604-03-15", {{"X-APPLE-OMIT-YEAR", {"1604"}}})), (PartialDate{std::nullopt, 3, 15}));
  EXPECT_EQ(dateOf(raw("BDAY", "1990-03-15", {{"X-APPLE-OMIT-YEAR", {"1604"}}})), (PartialDate{1990, 3, 15}));
  EXPECT_EQ(dateOf(raw("BDAY", "--0315", {{"VALUE", {"date"}}})), (PartialDate{std::nullopt, 3, 15}));
  // The digits would read as 1 January 2000, but VALUE=text declares them to be prose.
  EXPECT_EQ(dateOf(raw("BDAY", "20000101", {{"VALUE", {"text"}}})), std::nullopt);
}

TEST(VCardDates, WritesWithAndWithoutYear) {
  // The year is padded to four digits, since the reader takes no shorter one.
  EXPECT_EQ(dateProperty("bday", {.year = 7, .month = 5, .day = 1}).value, "0007-05-01");
  EXPECT_EQ(dateProperty("BDAY", {.year = std::nullopt, .month = 12, .day = 3}).value, "--12-03");
  EXPECT_EQ(parseDateValue(dateText({.year = std::nullopt, .month = 12, .day = 3})), (PartialDate{std::nullopt, 12, 3}));
}

TEST(VCardPhoto, Base64KnownVectorsAndRoundTrip) {
  // The lengths cover each remainder of division by three: one byte left over needs two padding
  // signs, two need one, and none needs none.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain), encoded);
    EXPECT_EQ(base64Decode(encoded), plain);
  }
  std::string bytes;
  // The counter is an int because an unsigned char would wrap at 255 and the loop would not end.
  // The 256 bytes are 85 groups of three and one more, so padding is covered too.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
  // Line breaks and spaces inside the data are skipped, as a folded photo has them.
  EXPECT_EQ(base64Decode("Zm9v\r\n YmFy"), "foobar");
  EXPECT_EQ(base64Decode("Zm9vYg"), "foob") << "missing padding is tolerated";
  EXPECT_EQ(base64Decode("Zm9v*"), std::nullopt);
  // Nothing may follow the padding, even if it is valid base64 by itself.
  EXPECT_EQ(base64Decode("Zg==Zg=="), std::nullopt);
  // One character carries six bits, too few for a byte.
  EXPECT_EQ(base64Decode("Z"), std::nullopt);
}

TEST(VCardPhoto, ReadsEmbeddedFormsAndNotReferences) {
  const Photo jpeg{.format = "JPEG", .bytes = "foo"};
  // Both encoding names, the MIME type and the data URI must lead to the same Photo, with
  // `image/jpeg` reduced to `JPEG`.
  EXPECT_EQ(photoOf(raw("PHOTO", "Zm9v", {{"ENCODING", {"b"}}, {"TYPE", {"JPEG"}}})), jpeg);
  EXPECT_EQ(photoOf(raw("PHOTO", "Zm9v", {{"ENCODING", {"BASE64"}}, {"TYPE", {"image/jpeg"}}})), jpeg);
  EXPECT_EQ(photoOf(raw("PHOTO", "data:image/jpeg;base64,Zm9v", {{"VALUE", {"uri"}}})), jpeg);
  EXPECT_EQ(photoOf(raw("PHOTO", "http://example.com/me.jpg", {{"VALUE", {"uri"}}})), std::nullopt);
  // The exclamation mark makes the decoding fail, which gives no photo and not a partly filled
  // one.
  EXPECT_EQ(photoOf(raw("PHOTO", "not base64!", {{"ENCODING", {"b"}}})), std::nullopt);
  Property written = photoProperty(jpeg);
  EXPECT_EQ(written.value, "Zm9v");
  EXPECT_EQ(written.param("ENCODING"), "b");
  EXPECT_EQ(photoOf(written), jpeg);
}

TEST(VCardGroups, ReadsAppleAndVersion4Groups) {
  auto cards = parseCards(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Friends\r\nFN:Friends\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
      "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:AAA-1\r\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:BBB-2\r\n"
      "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:AAA-1\r\nUID:G-1\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:Group\r\nFN:Team\r\nMEMBER:URN:UUID:CCC-3\r\nMEMBER:mailto:x@y\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person\r\nX-ABUID:5F0D-11:ABPerson\r\nEND:VCARD\r\n");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_TRUE(isGroupCard(cards[0]));
  // The `urn:uuid:` prefix is removed and the repeated AAA-1 is listed once, in the order of first
  // appearance.
  EXPECT_EQ(groupMembers(cards[0]), (std::vector<std::string>{"AAA-1", "BBB-2"}));
  EXPECT_TRUE(isGroupCard(cards[1]));
  // The prefix and the value of KIND are matched in either case. A member with another scheme
  // keeps its whole URI.
  EXPECT_EQ(groupMembers(cards[1]), (std::vector<std::string>{"CCC-3", "mailto:x@y"}));
  EXPECT_FALSE(isGroupCard(cards[2]));
  EXPECT_EQ(cardUid(cards[0]), "G-1");
  // Without a UID the card falls back to X-ABUID, cut before `:ABPerson`.
  EXPECT_EQ(cardUid(cards[2]), "5F0D-11");
  EXPECT_EQ(cardUid(Card{}), std::nullopt);
  Card urn;
  urn.add(raw("UID", "urn:uuid:AAA-1"));
  EXPECT_EQ(cardUid(urn), groupMembers(cards[0]).front()) << "members name cards by their UID";
}

TEST(VCardGroups, WritesAGroupThatReadsBack) {
  Card group = groupCard("G-9", "Family, close", {"m-1", "m-2"});
  std::string text = writeCard(group);
  // The line breaks on both sides make the search match a whole line and not a part of another
  // one.
  EXPECT_NE(text.find("\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:m-2\r\n"), std::string::npos);
  Card back = parseCards(text).at(0);
  EXPECT_TRUE(isGroupCard(back));
  EXPECT_EQ(back.text("FN"), "Family, close");
  EXPECT_EQ(groupMembers(back), (std::vector<std::string>{"m-1", "m-2"}));
  // Replaces the whole list: m-1 and m-2 must be gone.
  setGroupMembers(back, {"m-3"});
  EXPECT_EQ(groupMembers(back), (std::vector<std::string>{"m-3"}));
}

}  // namespace
}  // namespace mirl::vcard
