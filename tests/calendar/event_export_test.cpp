// The pieces of the iCalendar export: escaping, folding, alarm durations and the event block.
#include <gtest/gtest.h>

#include "bridge/dates.h"
#include "calendar/event_export.h"
#include "event_fixture.h"

namespace mirl {
namespace {

// Checks the text rules of the calendar export from the smallest piece up: escaping, folding and
// alarm durations each get plain values, then whole event blocks are compared line by line. The
// functions are called directly, with no store or helper process between. This splitter cuts
// folded text at each CRLF and keeps what follows the last one, so unfolded text comes back as one
// line. The event block tests pin the zone to Berlin, so local days and UTC times do not depend on
// the machine.
std::vector<std::string> physicalLines(const std::string& folded) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = folded.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(folded.substr(at, end - at));
  }
  lines.push_back(folded.substr(at));
  return lines;
}

TEST(IcsText, EscapesTextValues) {
  // CRLF, a lone LF and a lone CR each become one escaped `\n`; treating CR and LF apart would
  // give two for the CRLF after `d`.
  EXPECT_EQ(icsEscape("a,b;c\\d\r\ne\nf\rg"), "a\\,b\\;c\\\\d\\ne\\nf\\ng");
}

TEST(IcsText, FoldsLongLinesWithoutSplittingCharacters) {
  std::string chinese;
  for (int i = 0; i < 200; ++i) chinese += "会议记录";  // three octets each
  // 600 octets are exactly 200 characters of three octets, so the cut itself splits none.
  const std::string line = "DESCRIPTION:" + chinese.substr(0, 600) + "👩‍👩‍👧";  // ends in a joined emoji
  const std::string folded = icsFold(line);
  const auto lines = physicalLines(folded);
  // The line has 12 + 600 + 18 = 630 octets, and 630 / 75 is 8.4, so nine pieces is the least
  // possible.
  ASSERT_GT(lines.size(), 8u);
  std::string rejoined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The limit counts octets, not characters, and includes the leading space of a continuation
    // line.
    EXPECT_LE(lines[i].size(), 75u) << i;
    if (i > 0) {
      ASSERT_EQ(lines[i][0], ' ');
      rejoined += lines[i].substr(1);
    } else {
      rejoined += lines[i];
    }
  }
  EXPECT_EQ(rejoined, line);
  // Every piece is whole UTF-8 and the family emoji is not cut apart.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Index 0 is the folding space, so index 1 is the first octet of content; the bit pattern
    // 10xxxxxx there would mean a character was cut.
    EXPECT_NE(static_cast<unsigned char>(lines[i][1]) & 0xC0, 0x80) << i;
  }
  EXPECT_NE(lines.back().find("👩‍👩‍👧"), std::string::npos);
  // 75 octets still fit on one line; the 76th forces a second.
  EXPECT_EQ(icsFold(std::string(75, 'x')), std::string(75, 'x'));
  EXPECT_EQ(physicalLines(icsFold(std::string(76, 'x'))).size(), 2u);
}

TEST(IcsText, AlarmDurations) {
  EXPECT_EQ(icsDuration(15), "-PT15M");
  EXPECT_EQ(icsDuration(0), "-PT0M");
  // A negative lead means after the start, so the minus sign goes.
  EXPECT_EQ(icsDuration(-10), "PT10M");
}

struct EventBlock : ::testing::Test {
  test::ZoneScope zone{"Europe/Berlin"};
};

TEST_F(EventBlock, AllDayEventsEndTheNextDayAndAlarmsUseBothTriggerForms) {
  Event e;
  e.itemId = "ITEM";
  e.title = "Off, sick";
  e.allDay = true;
  e.start = *parseDate("2024-03-10");
  // The event covers one day, its end being the last day itself; DTEND is exclusive in iCalendar,
  // hence 20240311 below.
  e.end = e.start;
  e.availability = Availability::free;
  e.status = EventStatus::canceled;
  // The first alarm is relative, -900 seconds giving 15 minutes before; the second has a fixed
  // moment and needs the DATE-TIME form.
  e.alarms = {Alarm{std::nullopt, -900}, Alarm{*parseDate("2024-03-09T18:00:00Z"), 0}};
  const auto lines = vevent(e, true, "20240101T000000Z");
  const std::vector<std::string> expected = {
      "BEGIN:VEVENT", "UID:ITEM", "DTSTAMP:20240101T000000Z", "DTSTART;VALUE=DATE:20240310",
      "DTEND;VALUE=DATE:20240311", "SUMMARY:Off\\, sick", "TRANSP:TRANSPARENT", "STATUS:CANCELLED",
      "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Off\\, sick", "TRIGGER:-PT15M", "END:VALARM",
      "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Off\\, sick", "TRIGGER;VALUE=DATE-TIME:20240309T180000Z",
      "END:VALARM", "END:VEVENT"};
  EXPECT_EQ(lines, expected);
}

TEST_F(EventBlock, OccurrencesOfASeriesCarryTheirOwnUid) {
  Event e;
  e.itemId = "ITEM";
  e.externalId = "uid@example.com";
  e.start = *parseDate("2024-03-10T09:00:00+01:00");
  e.end = *e.start + std::chrono::hours(1);
  e.rules = {RecurrenceRule{}};
  e.rules[0].frequency = Frequency::weekly;
  auto lines = vevent(e, false, "S");
  // Exported singly, the occurrence adds its UTC start to the UID: 09:00+01:00 becomes 080000Z.
  EXPECT_EQ(lines[1], "UID:uid@example.com-20240310T080000Z");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("RRULE"); }), 0);
  lines = vevent(e, true, "S");
  EXPECT_EQ(lines[1], "UID:uid@example.com");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "RRULE:FREQ=WEEKLY"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DTSTART:20240310T080000Z"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SUMMARY:"), lines.end());
}

}  // namespace
}  // namespace mirl
