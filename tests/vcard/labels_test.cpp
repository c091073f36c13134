// Labels: the TYPE words and X-ABLabel groups others write, and the forms written here.
#include <gtest/gtest.h>

#include "platform/linux/address_book/vcard/labels.h"
#include "platform/linux/address_book/vcard/parse.h"
#include "platform/linux/address_book/vcard/write.h"

namespace mirl::vcard {
namespace {

// `lines` must end in CRLF, since END:VCARD follows directly. The labelled property has to come
// first and its X-ABLabel line after it, because the label of the first property is what is
// returned.
std::optional<std::string> labelOfLine(const std::string& lines) {
  Card card = parseCards("BEGIN:VCARD\r\n" + lines + "END:VCARD\r\n").at(0);
  return labelOf(card, card.properties.front());
}

TEST(VCardLabels, ReadsTypeWordsAndGroupedLabels) {
  // The rows fix which word wins. IPHONE beats the CELL beside it; FAX joins HOME or WORK and
  // alone means another fax; VOICE and pref give no label. A grouped X-ABLabel beats TYPE, so HOME
  // with "Gym\, north" reads as "Gym, north", but just within the same group and when it is not
  // empty: the last two rows fall back to WORK. TYPE may be repeated, comma-separated, quoted or
  // left out before its words, in either case.
  struct Case {
    const char* lines;
    std::optional<std::string_view> label;
  } cases[] = {
      {"TEL;type=CELL;type=VOICE;type=pref:1\r\n", label::mobile},
      {"TEL;TYPE=mobile:1\r\n", label::mobile},
      {"TEL;type=IPHONE;type=CELL;type=VOICE:1\r\n", label::iPhone},
      {"TEL;TYPE=MAIN:1\r\n", label::main},
      {"TEL;TYPE=HOME,FAX:1\r\n", label::homeFax},
      {"TEL;WORK;FAX:1\r\n", label::workFax},
      {"TEL;TYPE=FAX:1\r\n", label::otherFax},
      {"TEL;TYPE=PAGER:1\r\n", label::pager},
      {"TEL;TYPE=\"home,voice\":1\r\n", label::home},
      {"TEL;TYPE=VOICE;TYPE=pref:1\r\n", std::nullopt},
      {"TEL:1\r\n", std::nullopt},
      {"EMAIL;type=INTERNET;type=WORK:a@b\r\n", label::work},
      {"EMAIL;TYPE=CELL:a@b\r\n", std::nullopt},  // cell means nothing for an email
      {"ADR;TYPE=OTHER:;;x;;;;\r\n", label::other},
      {"item1.TEL;type=pref:1\r\nitem1.X-ABLabel:_$!<Other>!$_\r\n", label::other},
      {"item1.URL:http://x\r\nitem1.X-ABLabel:_$!<HomePage>!$_\r\n", label::homePage},
      {"item3.TEL;TYPE=HOME:1\r\nitem3.X-ABLabel:Gym\\, north\r\n", "Gym, north"},
      {"itemtel1.TEL;TYPE=X-Gym:1\r\nitemtel1.X-ABLABEL:Gym\r\n", "Gym"},  // khard
      {"TEL;TYPE=X-Boat:1\r\n", "Boat"},
      {"item1.TEL;TYPE=WORK:1\r\nitem2.X-ABLabel:elsewhere\r\n", label::work},
      {"item1.TEL;TYPE=WORK:1\r\nitem1.X-ABLabel:\r\n", label::work},
  };
  for (const auto& c : cases) {
    // labelOf gives an owned string, so the expected view is turned into one for the comparison,
    // and no label stays nullopt.
    auto expected = c.label ? std::optional<std::string>(*c.label) : std::nullopt;
    EXPECT_EQ(labelOfLine(c.lines), expected) << c.lines;
  }
}

TEST(VCardLabels, StandardLabelsBecomeTypesOthersGetAGroup) {
  // Whether a label is a TYPE depends on the property: mobile is CELL on a TEL, while an EMAIL
  // needs a group for it. Known labels without a TYPE are wrapped, as in _$!<School>!$_, and free
  // text is written as it stands.
  struct Case {
    const char* name;
    std::string_view label;
    const char* written;
  } cases[] = {
      {"TEL", label::mobile, "TEL;TYPE=CELL:v\r\n"},
      {"TEL", label::iPhone, "TEL;TYPE=IPHONE,CELL:v\r\n"},
      {"TEL", label::main, "TEL;TYPE=MAIN:v\r\n"},
      {"TEL", label::homeFax, "TEL;TYPE=HOME,FAX:v\r\n"},
      {"TEL", label::workFax, "TEL;TYPE=WORK,FAX:v\r\n"},
      {"TEL", label::otherFax, "TEL;TYPE=OTHER,FAX:v\r\n"},
      {"TEL", label::pager, "TEL;TYPE=PAGER:v\r\n"},
      {"TEL", label::home, "TEL;TYPE=HOME:v\r\n"},
      {"EMAIL", label::work, "EMAIL;TYPE=WORK:v\r\n"},
      {"ADR", label::other, "ADR;TYPE=OTHER:v\r\n"},
      {"EMAIL", label::mobile, "item1.EMAIL:v\r\nitem1.X-ABLABEL:_$!<Mobile>!$_\r\n"},
      {"TEL", label::school, "item1.TEL:v\r\nitem1.X-ABLABEL:_$!<School>!$_\r\n"},
      {"URL", label::homePage, "item1.URL:v\r\nitem1.X-ABLABEL:_$!<HomePage>!$_\r\n"},
      {"TEL", "手机 (备用)", "item1.TEL:v\r\nitem1.X-ABLABEL:手机 (备用)\r\n"},
  };
  for (const auto& c : cases) {
    // A new card for each row, so the first free group is item1 throughout.
    Card card;
    // The property arrives with a group and TYPE=HOME of its own. Neither may survive: labelled
    // mobile, it must come out as "TEL;TYPE=CELL:v", without "old." or HOME.
    addLabelled(card, Property{.group = "old", .name = c.name, .params = {{"TYPE", {"HOME"}}}, .value = "v"}, c.label);
    std::string text = writeCard(card);
    EXPECT_EQ(text, std::string("BEGIN:VCARD\r\nVERSION:3.0\r\n") + c.written + "END:VCARD\r\n");
    // Reading the text back shows that writer and reader agree, including on unwrapping
    // _$!<Mobile>!$_.
    Card back = parseCards(text).at(0);
    EXPECT_EQ(labelOf(back, back.properties.front()), std::string(c.label)) << c.written;
  }
}

TEST(VCardLabels, GroupsArePerPropertyAndRemovedWithIt) {
  Card card;
  // The related name holds item1 from the start, so "Boat" has to take item2 and "Gym" item3.
  card.add(Property{.group = "item1", .name = "X-ABRELATEDNAMES", .params = {}, .value = "Jane"});
  card.add(Property{.group = "item1", .name = "X-ABLABEL", .params = {}, .value = "_$!<Spouse>!$_"});
  Property& tel = addLabelled(card, Property{.group = {}, .name = "TEL", .params = {}, .value = "1"}, "Boat", true);
  EXPECT_EQ(tel.group, "item2");
  EXPECT_TRUE(isPreferred(tel));
  addLabelled(card, Property{.group = {}, .name = "TEL", .params = {}, .value = "2"}, "Gym");
  addLabelled(card, Property{.group = {}, .name = "TEL", .params = {}, .value = "3"}, std::nullopt);
  card.add(Property{.group = "item5", .name = "ADR", .params = {}, .value = ";;x;;;;"});
  card.add(Property{.group = "item5", .name = "X-ABADR", .params = {}, .value = "us"});
  card.add(Property{.group = {}, .name = "ADR", .params = {{"TYPE", {"HOME"}}}, .value = ";;y;;;;"});
  // The address without a group is last here and needs one for its companion. The companion is put
  // behind it, so the next call reaches the same address at size() - 2.
  setCompanion(card, card.properties.size() - 1, "X-ABADR", "de");
  setCompanion(card, card.properties.size() - 2, "X-ABADR", "cn");  // replaces, keeps the group
  // One is "us" on item5, the other "cn": "de" was replaced, not kept beside it.
  ASSERT_EQ(card.all("X-ABADR").size(), 2u);
  EXPECT_EQ(companionOf(card, *card.all("ADR")[1], "X-ABADR"), "cn");
  // item1 to item3 and item5 are in use, so the gap is filled before item6 is considered.
  EXPECT_EQ(card.all("ADR")[1]->group, "item4");  // the first free one
  // The new group holds no X-ABLABEL, so the label still comes from TYPE=HOME.
  EXPECT_EQ(labelOf(card, *card.all("ADR")[1]), label::home);
  // The number has a group too, but a companion counts just for the property whose group it
  // shares.
  EXPECT_EQ(companionOf(card, *card.first("TEL"), "X-ABADR"), std::nullopt);
  ASSERT_EQ(card.all("TEL").size(), 3u);
  EXPECT_EQ(labelOf(card, *card.all("TEL")[1]), "Gym");
  EXPECT_EQ(labelOf(card, *card.all("TEL")[2]), std::nullopt);

  // Group members go with their property: three numbers with two labels, and two addresses with
  // two X-ABADR lines.
  removeLabelled(card, "TEL");
  removeLabelled(card, "ADR");
  EXPECT_TRUE(card.all("TEL").empty());
  EXPECT_EQ(card.properties.size(), 2u) << "only the related name and its label are left";
  // Spouse is not unwrapped, unlike School or Other, and comes back as stored.
  EXPECT_EQ(labelOf(card, card.properties.front()), "_$!<Spouse>!$_");
  EXPECT_TRUE(isPreferred(Property{.group = {}, .name = "TEL", .params = {{"PREF", {"1"}}}, .value = "1"}));
}

// Where the rest of a list goes once its removed entries are gone: where they stood, after the
// entries that stay, never in front of those.
TEST(VCardLabels, RemovingPartOfAListSaysWhereTheRestBelongs) {
  const auto tel = [](std::string group, std::string value) {
    return Property{.group = std::move(group), .name = "TEL", .params = {}, .value = std::move(value)};
  };
  // Positions in the card: FN 0, TEL 1, TEL 2, its label 3, EMAIL 4, TEL 5, REV 6.
  Card card;
  card.add(textProperty("FN", "A"));
  card.add(tel("", "1"));
  card.add(tel("item1", "2"));
  card.add(Property{.group = "item1", .name = "X-ABLABEL", .params = {}, .value = "Gym"});
  card.add(textProperty("EMAIL", "a@example.org"));
  card.add(tel("", "3"));
  card.add(textProperty("REV", "20240101T000000Z"));
  struct Case {
    // `keep` counts among the TEL entries, while `place` is a position in the card after the
    // removal. With {1}, the first and third numbers go and leave FN, TEL, label, EMAIL, REV, so
    // the place is 4, at REV. With {0, 2}, FN, TEL, EMAIL, TEL, REV are left, and the place is 4
    // again, behind the kept third number.
    std::vector<std::size_t> keep;
    std::size_t place;
    const char* before;  // the property that then stands at the place
  };
  const Case cases[] = {
      {{}, 1, "EMAIL"},          // where the first entry stood
      {{0}, 2, "EMAIL"},         // where the second did, the label gone with it
      {{1}, 4, "REV"},           // after the kept one, where the third stood
      {{0, 1}, 5, "REV"},        // where the third stood
      {{0, 1, 2}, 6, "REV"},     // nothing removed: after the last entry
      {{0, 2}, 4, "REV"},        // the second stood before the kept third: after that one instead
  };
  for (const Case& c : cases) {
    Card edited = card;
    const std::optional<std::size_t> place = removeLabelled(edited, "TEL", c.keep);
    // Asserted, not expected, because the next line dereferences `place`.
    ASSERT_EQ(place, c.place) << testing::PrintToString(c.keep);
    EXPECT_EQ(edited.properties.at(*place).name, c.before) << testing::PrintToString(c.keep);
  }
  Card grouped = card;
  grouped.properties.erase(grouped.properties.begin() + 5);  // TEL 3: item1 ends the list
  // Nothing is removed here. The last kept number is at 2 and its label at 3, so 4 keeps a new
  // entry from splitting the two.
  EXPECT_EQ(removeLabelled(grouped, "TEL", {0, 1}), 4u) << "after the kept entry's label";
  // Without an entry of that name there is no place to report.
  EXPECT_EQ(removeLabelled(grouped, "URL"), std::nullopt);
}

}  // namespace
}  // namespace mirl::vcard
