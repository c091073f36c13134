// Reading vCard text: line ends, unfolding, parameters, several cards, older forms, and errors.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/text_value.h"

namespace mirl::vcard {
namespace {

// Checks that there is one card and returns a copy. On an empty result it gives an empty card,
// since front() of an empty vector is undefined.
Card only(std::string_view text) {
  auto cards = parseCards(text);
  EXPECT_EQ(cards.size(), 1u);
  return cards.empty() ? Card{} : cards.front();
}

TEST(VCardParse, ReadsAnAppleStyleCard) {
  Card card = only(
      "BEGIN:VCARD\r\n"
      "VERSION:3.0\r\n"
      "PRODID:-//Apple Inc.//macOS 14.0//EN\r\n"
      "N:Appleseed;John;;;\r\n"
      "FN:John Appleseed\r\n"
      "TEL;type=CELL;type=VOICE;type=pref:+1 (555) 123-4567\r\n"
      "item1.EMAIL;type=INTERNET:john@example.com\r\n"
      "item1.X-ABLabel:_$!<Other>!$_\r\n"
      "END:VCARD\r\n");
  EXPECT_EQ(card.version, "3.0");
  // Seven lines stand between BEGIN and END, but VERSION goes to card.version and is not a
  // property. That puts PRODID at 0 and TEL at 3.
  ASSERT_EQ(card.properties.size(), 6u);
  const Property& tel = card.properties[3];
  EXPECT_EQ(tel.name, "TEL");
  EXPECT_EQ(tel.value, "+1 (555) 123-4567");
  // Parameter names are stored in upper case and looked up in any case, while their values keep
  // the case they were written in.
  EXPECT_EQ(tel.paramValues("type"), (std::vector<std::string>{"CELL", "VOICE", "pref"}));
  EXPECT_EQ(tel.params.front().name, "TYPE");
  EXPECT_EQ(card.properties[4].group, "item1");
  EXPECT_EQ(card.properties[5].name, "X-ABLABEL");
  // Compares addresses: inGroup has to point at the card's own property, with group and name both
  // matched in any case.
  EXPECT_EQ(card.inGroup("ITEM1", "x-ablabel"), &card.properties[5]);
}

TEST(VCardParse, AnyLineEndAndFoldingGiveTheSameCard) {
  // The ë is the bytes C3 AB, split by a fold that starts with a tab. Unfolding has to join bytes
  // before anything treats them as text. The second fold uses a space, and the one after it
  // belongs to neither "tw" nor "o".
  const std::string body[] = {"BEGIN:VCARD", "VERSION:3.0", "FN:Zo\xC3", "\t\xAB Line", "NOTE:one\\ntw", " o", "END:VCARD"};
  for (std::string end : {"\r\n", "\n", "\r"}) {
    std::string text;
    for (const auto& line : body) text += line + end;
    Card card = only(text);
    ASSERT_EQ(card.properties.size(), 2u) << "line end " << testing::PrintToString(end);
    EXPECT_EQ(card.text("FN"), "Zoë Line");  // a fold inside a UTF-8 sequence joins it again
    EXPECT_EQ(card.text("NOTE"), "one\ntwo");
  }
}

// Quotes protect separators, so LABEL keeps its semicolon, comma and colon, and the value starts
// after the first colon outside quotes.
TEST(VCardParse, ParametersQuotedMultiValuedAndBare) {
  Card card = only(
      "BEGIN:VCARD\n"
      "ADR;TYPE=HOME,POSTAL;LABEL=\"1 Main St; Springfield, IL: USA\":;;1 Main St;Springfield;IL;;USA\n"
      "TEL;TYPE=\"home,voice\";PREF=1:+1 555\n"
      "TEL;HOME;VOICE:555-0100\n"
      "item2.URL;x-custom=a,\"b,c\":http://example.com/a;b\n"
      "END:VCARD\n");
  const Property& adr = card.properties[0];
  EXPECT_EQ(adr.paramValues("TYPE"), (std::vector<std::string>{"HOME", "POSTAL"}));
  EXPECT_EQ(adr.param("LABEL"), "1 Main St; Springfield, IL: USA");
  EXPECT_EQ(adr.value, ";;1 Main St;Springfield;IL;;USA");
  // TYPE is split at commas even inside quotes, giving two words here, while the quoted "b,c" of
  // X-CUSTOM below stays one value.
  EXPECT_EQ(card.properties[1].paramValues("TYPE"), (std::vector<std::string>{"home", "voice"}));
  EXPECT_EQ(card.properties[1].param("PREF"), "1");
  // A parameter without "=" is taken as a TYPE word, the short form used in vCard 2.1.
  EXPECT_EQ(card.properties[2].paramValues("TYPE"), (std::vector<std::string>{"HOME", "VOICE"}));
  EXPECT_EQ(card.properties[3].paramValues("X-CUSTOM"), (std::vector<std::string>{"a", "b,c"}));
  EXPECT_EQ(card.properties[3].value, "http://example.com/a;b");
}

TEST(VCardParse, SeveralCardsWithBomBlankLinesAndVersions) {
  // The byte order mark is a literal of its own because a hex escape takes in all hex digits that
  // follow: joined to "BEGIN", it would swallow the B and the E. The last card has neither a
  // VERSION nor a final line end, and both have to be accepted.
  auto cards = parseCards(
      "\xEF\xBB\xBF"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:One\r\nEND:VCARD\r\n"
      "\r\n  \r\n"
      "begin:vcard\r\nversion:2.1\r\nfn:Two\r\nend:vcard\r\n"
      "BEGIN:VCARD\r\nFN:Three\r\nEND:VCARD");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].version, "4.0");
  EXPECT_EQ(cards[1].version, "2.1");
  EXPECT_EQ(cards[1].text("FN"), "Two");
  EXPECT_EQ(cards[2].text("FN"), "Three");
}

TEST(VCardParse, DecodesVersion21Encodings) {
  Card card = only(
      "BEGIN:VCARD\r\n"
      "VERSION:2.1\r\n"
      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89;;;\r\n"
      "NOTE;QUOTED-PRINTABLE:first line=0D=0Asecond =3D line that goes =\r\n"
      " on and =\r\n"  // indented or not, a soft break
      "on.\r\n"
      "FN;CHARSET=ISO-8859-1:Ren\xE9\r\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
      " /9j/4AAQ\r\n"
      "\r\n"
      "AGENT:\r\n"
      "BEGIN:VCARD\r\n"
      "FN:Agent\r\n"
      "END:VCARD\r\n"
      "TEL;WORK;FAX:+49 30 1\r\n"
      "END:VCARD\r\n");
  // The semicolons were not encoded and still separate the fields after decoding.
  EXPECT_EQ(card.first("N")->value, "张;三;;;");
  // The value is now plain UTF-8, so CHARSET and ENCODING must not stay behind, or it would be
  // decoded a second time.
  EXPECT_TRUE(card.first("N")->params.empty());
  // The encoded CR and LF come out as a single line break, =3D as "=", and an "=" at the end of a
  // line joins it to the next.
  EXPECT_EQ(card.text("NOTE"), "first line\nsecond = line that goes on and on.");
  // E9 is é in ISO-8859-1 but not valid UTF-8 by itself, so this passes only if the charset is
  // converted.
  EXPECT_EQ(card.text("FN"), "René");
  // The 2.1 word BASE64 is turned into the 3.0 form "b", so later code has one spelling to handle.
  EXPECT_EQ(card.first("PHOTO")->param("ENCODING"), "b");
  EXPECT_EQ(card.first("PHOTO")->value, "/9j/4AAQ");
  // The inner END:VCARD must not close the outer card. The TEL after it, checked next, shows that
  // reading went on in the right place.
  EXPECT_EQ(card.all("FN").size(), 1u) << "the nested agent card is skipped";
  EXPECT_EQ(card.first("TEL")->paramValues("TYPE"), (std::vector<std::string>{"WORK", "FAX"}));
}

// Lines count from 1, and 0 means that the text had no content to point at. A card without an end
// is reported at its BEGIN line, not at the end of the text. The binary case passes its length,
// 10, because the string would otherwise stop at its leading zero byte.
TEST(VCardParse, TextThatIsNotAVCardFailsWithTheLine) {
  struct Case {
    std::string text;
    int line;
    std::string says;
  } cases[] = {
      {"", 0, "no vCard"},
      {"\r\n\r\n", 0, "no vCard"},
      {"hello world\n", 1, "not a vCard"},
      {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", 1, "not a vCard"},
      {"{\"json\": true}", 1, "not a vCard"},
      {std::string("\0\xFF\xFE binary", 10), 1, "not a vCard"},
      {"BEGIN:VCARD\r\nFN:x\r\n", 1, "no END:VCARD"},
      {"BEGIN:VCARD\r\nFN:x\r\nthis line has no colon\r\nEND:VCARD\r\n", 3, "expected ':'"},
      {"BEGIN:VCARD\nTEL;TYPE=\"home:1\nEND:VCARD\n", 2, "closing"},
      {"BEGIN:VCARD\n:no name\nEND:VCARD\n", 2, "property name"},
      {"BEGIN:VCARD\nTEL;TY PE=x:1\nEND:VCARD\n", 2, "parameter name"},
      {"BEGIN:VCARD\nEND:VCALENDAR\n", 2, "END:VCALENDAR"},
      {"BEGIN:VCARD\nFN:a\nEND:VCARD\ntrailing junk\n", 4, "not a vCard"},
  };
  for (const auto& c : cases) {
    try {
      parseCards(c.text);
      // Reached only when parseCards did not throw. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "parsed: " << testing::PrintToString(c.text);
    } catch (const ParseError& e) {
      EXPECT_EQ(e.line, c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(VCardText, UnescapesAndSplitsOnlyUnescapedSeparators) {
  // \N means the same as \n, and \: is accepted as a colon.
  EXPECT_EQ(unescapeText(R"(a\\b\,c\;d\ne\Nf\:g)"), "a\\b,c;d\ne\nf:g");
  // \U and \x are not escapes and the last backslash has nothing after it, so all of them stay as
  // text.
  EXPECT_EQ(unescapeText(R"(C:\Users\x\)"), R"(C:\Users\x\)");  // stray backslashes kept
  // In \\; the backslash is the escaped character, so the semicolon after it does separate. The
  // separator at the very end adds a last empty part, which makes five.
  EXPECT_EQ(splitValue(R"(Doe\;Smith;Jo\,hn;;\\;)", ';'),
            (std::vector<std::string>{"Doe;Smith", "Jo,hn", "", "\\", ""}));
  // An empty value is one empty part, not an empty list.
  EXPECT_EQ(splitValue("", ','), (std::vector<std::string>{""}));
  // CR LF, a lone CR and a lone LF each become one \n, so CR LF does not turn into two line
  // breaks.
  EXPECT_EQ(escapeText("a\\b,c;d\r\ne\rf\ng"), R"(a\\b\,c\;d\ne\nf\ng)");
  std::vector<std::string> parts{"x;y", "a,b", "back\\slash", "two\nlines"};
  // joinValue has to escape each part before joining: "x;y" left as it is would come back as two
  // parts.
  EXPECT_EQ(splitValue(joinValue(parts, ';'), ';'), parts);
}

}  // namespace
}  // namespace mirl::vcard
