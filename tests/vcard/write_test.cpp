// Writing vCard text: the frame, folding at 75 octets on UTF-8 boundaries, escaping, round trips.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/address_book/vcard/dates.h"
#include "platform/linux/address_book/vcard/labels.h"
#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/photo.h"
#include "platform/linux/address_book/vcard/structured.h"
#include "platform/linux/address_book/vcard/write.h"

namespace mirl::vcard {
namespace {

// Splits at CRLF and leaves the line ends out. A last line without CRLF is reported and dropped.
// The break is needed because npos + 2 wraps round to 1, and the loop would start over forever.
// The check is an EXPECT since gtest's ASSERT macros can't be used in a function that returns a
// value.
std::vector<std::string> physicalLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "text does not end with CRLF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

bool startsInsideUtf8Sequence(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a character. 漢 is E6 BC A2: E6 masks to C0 and starts it,
  // while BC masks to 80 and lies inside it.
  return !s.empty() && (static_cast<unsigned char>(s.front()) & 0xC0) == 0x80;
}

TEST(VCardWrite, KeepsVersion40AndFramesEveryOtherCardAs30WithCrlf) {
  Card modern;
  modern.version = "4.0";
  modern.add(textProperty("VERSION", "4.0"));  // never written twice
  modern.add(textProperty("FN", "A"));
  // The copy keeps the VERSION:4.0 property while its version field says 2.1. The output must
  // follow the field, raised to 3.0, and skip the property in both cards.
  Card old = modern;
  old.version = "2.1";
  EXPECT_EQ(writeCards({modern, old}),
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n");
}

TEST(VCardWrite, FoldsAt75OctetsWithoutSplittingCharacters) {
  const std::string samples[] = {
      std::string(200, 'a'),
      [] { std::string s; for (int i = 0; i < 60; ++i) s += "漢"; return s; }(),  // 3 octets each
      [] { std::string s = "x"; for (int i = 0; i < 40; ++i) s += "😀é"; return s; }(),  // 4 + 2
      std::string(74, 'b'), std::string(75, 'c'), std::string(76, 'd'),
  };
  for (const auto& value : samples) {
    // The name adds five octets, so even the shortest sample makes a line of 79 and each one has
    // to be folded. With 漢 the first line ends at 74 octets: 5 and 23 characters of 3, as a 24th
    // would reach 77.
    std::string line = "NOTE:" + value;
    std::string folded = foldLine(line);
    auto lines = physicalLines(folded);
    std::string unfolded;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The size includes the leading space of a continuation line, so that space counts towards
      // the 75.
      EXPECT_LE(lines[i].size(), 75u) << "line " << i << " of " << value.size() << " octets";
      if (i > 0) {
        ASSERT_EQ(lines[i].front(), ' ');
        EXPECT_FALSE(startsInsideUtf8Sequence(lines[i].substr(1))) << "split inside a character";
        // Exactly one space belongs to the fold. Removing more would eat spaces of the value.
        unfolded += lines[i].substr(1);
      } else {
        unfolded += lines[i];
      }
    }
    EXPECT_EQ(unfolded, line);
    EXPECT_EQ(lines.size() == 1, line.size() <= 75);
  }
}

TEST(VCardWrite, EscapesValuesAndQuotesParameters) {
  Card card;
  card.add(textProperty("NOTE", "a,b;c\\d\nnext"));
  // The value is set directly, without textProperty, so the writer itself must keep the line
  // whole: CRLF becomes a single `\n` escape. In the parameter, the colon forces quotes, double
  // quotes turn into single ones and the line break into a space.
  card.add(Property{.group = "item1", .name = "x-ablabel", .params = {{"x-note", {"a:b", "plain", "say \"hi\"\n"}}}, .value = "raw\r\nbreak"});
  std::string text = writeCard(card);
  EXPECT_NE(text.find("\r\nNOTE:a\\,b\\;c\\\\d\\nnext\r\n"), std::string::npos) << text;
  // The expected line is 55 octets long, so no fold can interrupt the searched text.
  EXPECT_NE(text.find("\r\nitem1.X-ABLABEL;X-NOTE=\"a:b\",plain,say 'hi' :raw\\nbreak\r\n"), std::string::npos) << text;
}

TEST(VCardWrite, RefusesNamesThatWouldBreakTheLine) {
  // A colon would end the name early, and a dot in the group would move the border between group
  // and name. The properties are pushed in directly, and the writer must throw before such a line
  // gets out.
  for (Property p : {Property{.group = {}, .name = "", .params = {}, .value = "x"},
                     Property{.group = {}, .name = "FN:X", .params = {}, .value = "x"},
                     Property{.group = "a.b", .name = "FN", .params = {}, .value = "x"},
                     Property{.group = {}, .name = "FN", .params = {{"TY PE", {"x"}}}, .value = "x"}}) {
    Card card;
    card.properties.push_back(p);
    EXPECT_THROW(writeCard(card), std::invalid_argument) << p.name;
  }
}

// Everything the contact store writes survives a write and a read unchanged.
TEST(VCardWrite, ARichCardRoundTrips) {
  Card card;
  card.add(nameProperty({.family = "Ångström; Jr", .given = "Zoë", .additional = "Anna,Maria", .prefixes = "Dr.", .suffixes = "PhD"}));
  card.add(textProperty("FN", "Dr. Zoë Anna,Maria Ångström; Jr PhD"));
  card.add(organizationProperty({.name = "Acme, Inc.", .units = {"R&D; Lab"}}));
  addLabelled(card, textProperty("TEL", "+49 170 1234567"), label::mobile, true);
  addLabelled(card, textProperty("TEL", "555-0100"), "Gym \\ Pool");
  addLabelled(card, textProperty("EMAIL", "zoe@example.org"), label::home);
  addLabelled(card, addressProperty({.poBox = "", .extended = "Apt 4", .street = "Hauptstraße 1\nHinterhaus", .locality = "Berlin",
                                     .region = "", .postalCode = "10115", .country = "Germany"}),
              label::work);
  addLabelled(card, textProperty("URL", "https://example.org/a,b"), label::homePage);
  card.add(dateProperty("BDAY", {.year = std::nullopt, .month = 2, .day = 29}));
  // The length is given because the bytes contain a zero, at which a string made from the bare
  // literal would stop.
  card.add(photoProperty({.format = "PNG", .bytes = std::string("\x89PNG\r\n\x1A\n\0\xFF", 10)}));
  std::string note;
  // Thirty lines with characters of three octets, commas, semicolons and backslashes make one long
  // value, so folds fall at many different places among characters and escapes.
  for (int i = 0; i < 30; ++i) note += "第" + std::to_string(i) + "行, line; with \\ escapes\n";
  card.add(textProperty("NOTE", note));
  card.add(textProperty("UID", "8D3F5E2A-1B2C-4D5E-9F00-112233445566"));
  card.add(textProperty("REV", timestampText(std::chrono::sys_days{std::chrono::year{2026} / 12 / 20})));

  auto back = parseCards(writeCard(card));
  ASSERT_EQ(back.size(), 1u);
  // Compares a card built in code with one that was parsed, so names, parameters, groups and order
  // all have to survive.
  EXPECT_EQ(back[0], card);
  // Checked against the plain text that went in. A mistake in escaping that both cards shared
  // would pass the comparison above.
  EXPECT_EQ(back[0].text("NOTE"), note);
  EXPECT_EQ(nameOf(*back[0].first("N")).family, "Ångström; Jr");
  EXPECT_EQ(back[0].text("REV"), "2026-12-20T00:00:00Z");
}

}  // namespace
}  // namespace mirl::vcard
