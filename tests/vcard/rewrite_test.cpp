// Writing back a card read from text: what did not change keeps its bytes, what changed is
// written in the card's own version, place and line ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/rewrite.h"
#include "platform/linux/address_book/vcard/write.h"

namespace mirl::vcard {
namespace {

// Folds, LF ends, a blank line, a nested AGENT card, a soft break, lower-case and quoted
// parameters, an unknown property: all of it must come back as it was.
const std::string tricky =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "fn:Anna Berg\n"
    "N:Berg;Anna;;;\n"
    "NOTE:a long note that goes on and\n"
    "  on past the fold\n"
    "\n"
    "AGENT:\n"
    "BEGIN:VCARD\n"
    "FN:Agent\n"
    "END:VCARD\n"
    "item1.TEL;type=\"home,voice\":+49 30 1\n"
    "item1.X-ABLabel:Gym\n"
    "X-CUSTOM;X-P=\"a:b\":kept\n"
    "ORG;ENCODING=QUOTED-PRINTABLE:Acme=\n"
    "=20Inc\n"
    "END:VCARD\n";

// Each case edits a fresh parse of `tricky` and states the whole text expected afterwards, so a
// byte that moves anywhere in the card fails the case, not just one in the edited line.
struct Case {
  const char* name;
  std::function<void(Card&)> edit;
  std::string expected;
};

TEST(EditedCard, WritesOnlyWhatChangedInItsPlace) {
  // Swaps the first occurrence of `from`. If the fragment isn't in `tricky`, find() gives npos and
  // replace() throws std::out_of_range, so an outdated fragment stops the test instead of
  // comparing against unedited text.
  const auto replaced = [](const std::string& from, const std::string& to) {
    std::string text = tricky;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // VERSION is not counted among the properties: fn, N, NOTE and AGENT take 0 to 3, so
  // properties[4] is the item1.TEL line, and inserting at begin() lands after VERSION. ORG comes
  // last and spans two physical lines, so TITLE has to follow "=20Inc". In the folding case
  // "NOTE:" and 70 x fill 75 octets, and the other 10 x go behind a space on the next line.
  const std::vector<Case> cases = {
      {"untouched", [](Card&) {}, tricky},
      {"a changed value stays in place", [](Card& c) { c.setText("NOTE", "short"); },
       replaced("NOTE:a long note that goes on and\n  on past the fold\n", "NOTE:short\n")},
      {"the same value set again keeps its bytes", [](Card& c) { c.setText("NOTE", "a long note that goes on and on past the fold"); },
       tricky},
      {"a removed property leaves no line", [](Card& c) { c.remove("X-CUSTOM"); }, replaced("X-CUSTOM;X-P=\"a:b\":kept\n", "")},
      {"a new one follows the last property", [](Card& c) { c.add(textProperty("TITLE", "Pilot")); },
       replaced("=20Inc\n", "=20Inc\nTITLE:Pilot\n")},
      {"one put in front goes before the first property",
       [](Card& c) { c.properties.insert(c.properties.begin(), textProperty("UID", "u1")); },
       replaced("fn:Anna Berg\n", "UID:u1\nfn:Anna Berg\n")},
      {"a changed parameter rewrites its line", [](Card& c) { c.properties[4].setParam("TYPE", {"CELL"}); },
       replaced("item1.TEL;type=\"home,voice\":+49 30 1\n", "item1.TEL;TYPE=CELL:+49 30 1\n")},
      {"long new lines fold with the card's line end", [](Card& c) { c.setText("NOTE", std::string(80, 'x')); },
       replaced("NOTE:a long note that goes on and\n  on past the fold\n",
                "NOTE:" + std::string(70, 'x') + "\n " + std::string(10, 'x') + "\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Card card = parseCards(tricky).at(0);
    c.edit(card);
    EXPECT_EQ(writeEditedCard(card), c.expected);
    // After an edit the two cards come from different source texts, so this holds only while
    // comparing cards looks at their content and not at the bytes they were read from.
    EXPECT_EQ(parseCards(writeEditedCard(card)).at(0), card) << "reads back as edited";
  }
}

TEST(EditedCard, ANewLineKeepsTheOrderOfTheCard) {
  // Replacing a list: the entry that stayed keeps its line, the new one may not take the place
  // of a removed one in front of it.
  const std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:1\r\nTEL:2\r\nTEL:3\r\nEND:VCARD\r\n";
  Card card = parseCards(text).at(0);
  // The parsed list is 1, 2, 3 at indexes 0 to 2. Erasing index 1 leaves a gap in the source
  // between two lines that are kept.
  card.properties.erase(card.properties.begin() + 1);  // 2 goes
  card.add(textProperty("TEL", "4"));                    // 4 comes after 3
  // Had 4 filled the gap left by 2, the result would read 1, 4, 3 and no longer match the order of
  // the list.
  EXPECT_EQ(writeEditedCard(card), "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:1\r\nTEL:3\r\nTEL:4\r\nEND:VCARD\r\n");
  Card card2 = parseCards(text).at(0);
  card2.properties.erase(card2.properties.begin() + 1);
  // Here the new entry does stand between the kept ones, so the place of the removed line is the
  // right one for it.
  card2.properties.insert(card2.properties.begin() + 1, textProperty("TEL", "5"));  // 5 between 1 and 3
  EXPECT_EQ(writeEditedCard(card2), "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:1\r\nTEL:5\r\nTEL:3\r\nEND:VCARD\r\n");
}

TEST(EditedCard, TwoPointOneLinesForATwoPointOneCard) {
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1:M\xfcller;Hans\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\n=3Db\r\n"
      "TEL;HOME:1\r\nEND:VCARD\r\n";
  // `written` is the content line without its line end, which the card adds when the line is
  // placed in it.
  struct Line {
    Property property;
    const char* written;
  };
  // A comma is escaped with a backslash and stays plain text. A line break, an equals sign or a
  // trailing space switches the value to quoted-printable (=0D=0A, =3D, =20), and text beyond
  // ASCII also names its charset. TYPE values become bare parameters, and ENCODING b becomes
  // BASE64.
  const std::vector<Line> lines = {
      {textProperty("NOTE", "plain, text"), "NOTE:plain\\, text"},
      {textProperty("NOTE", "zwei\nZeilen"), "NOTE;ENCODING=QUOTED-PRINTABLE:zwei=0D=0AZeilen"},
      {textProperty("NOTE", "Gr\u00fc\u00dfe = hi "), "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gr=C3=BC=C3=9Fe =3D hi=20"},
      {Property{.group = "item2", .name = "TEL", .params = {{"TYPE", {"HOME", "VOICE"}}}, .value = "2"}, "item2.TEL;HOME;VOICE:2"},
      {Property{.group = {}, .name = "PHOTO", .params = {{"ENCODING", {"b"}}, {"TYPE", {"JPEG"}}}, .value = "/9j/"},
       "PHOTO;ENCODING=BASE64;JPEG:/9j/"},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.written);
    EXPECT_EQ(legacyContentLine(line.property), line.written);
    Card card = parseCards(text).at(0);
    card.add(line.property);
    const std::string written = writeEditedCard(card);
    // "END:VCARD\r\n" is 11 characters, so the substr keeps everything before it, and the new line
    // must stand directly in front of the end.
    EXPECT_EQ(written, text.substr(0, text.size() - 11) + line.written + "\r\nEND:VCARD\r\n");
    const Property back = parseCards(written).at(0).properties.back();
    // writeCard frames this 2.1 card as 3.0, so the same added property is read back once from
    // each syntax. add() appends, hence back() on both sides.
    const Property modern = parseCards(writeCard(card)).at(0).properties.back();
    EXPECT_EQ(back.value, modern.value) << "reads back as the 3.0 line would";
    EXPECT_EQ(back.paramValues("TYPE"), modern.paramValues("TYPE"));
    EXPECT_EQ(back.param("ENCODING"), modern.param("ENCODING"));
  }
  // Untouched 2.1 lines keep their charset and soft breaks.
  Card card = parseCards(text).at(0);
  // The card has no X-NEW, so setText has nothing to change and adds the property at the end.
  card.setText("X-NEW", "x");
  EXPECT_EQ(writeEditedCard(card), text.substr(0, text.size() - 11) + "X-NEW:x\r\nEND:VCARD\r\n");
}

TEST(EditedCard, ACardMadeHereIsWrittenNew) {
  Card card;
  card.add(textProperty("FN", "A"));
  // A card built in code has no source text to preserve, so both writers must agree on it.
  EXPECT_EQ(writeEditedCard(card), writeCard(card));
  // and a card of a file of several knows its bytes there
  const std::string two = "\xEF\xBB\xBF" "BEGIN:VCARD\nFN:A\nEND:VCARD\n\nBEGIN:VCARD\nFN:B\nEND:VCARD";
  const auto cards = parseCards(two);
  ASSERT_EQ(cards.size(), 2u);
  // Offsets count bytes of the whole input, including the three of the byte order mark in front of
  // the first BEGIN.
  EXPECT_EQ(cards[0].source->offset, 3u);
  EXPECT_EQ(cards[1].source->text, "BEGIN:VCARD\nFN:B\nEND:VCARD");
  // Offset and text size together must cut out exactly the card's bytes, here up to an end without
  // a line break.
  EXPECT_EQ(two.substr(cards[1].source->offset, cards[1].source->text.size()), cards[1].source->text);
}

}  // namespace
}  // namespace mirl::vcard
