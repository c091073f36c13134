// The recurrence examples of the iCalendar standard (RFC 5545, 3.8.5.3), expanded by the store.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "platform/linux/calendar_store/ical_values.h"

namespace mirl {
namespace {

// Turns each table row into a one-event file in New York time, lets the store expand it from
// dtstart to windowEnd, and compares the starts found with the row's list. Both directions go
// through the two wall time helpers: table text becomes an instant for the query, and each found
// instant becomes text again. The fixture sets Tokyo as the local zone, so an expansion in local
// time would not match. Files are removed after each row, since the rows' windows overlap.
struct Example {
  const char* name;
  const char* dtstart;  // New York wall time
  const char* rule;     // RRULE value, and any EXDATE line after a newline
  const char* windowEnd;  // New York wall time; the window starts at dtstart
  std::vector<const char*> expected;  // all occurrences, or the first ones when `total` is set
  // Zero means that `expected` is complete and its size is the count. Otherwise this is the full
  // count: daily from September 2 to December 23 gives 29 + 31 + 30 + 23 = 113.
  std::size_t total = 0;
  // Checked only when set. It pins the far end of a series whose middle is not listed.
  const char* last = nullptr;
};

// Rules without COUNT or UNTIL are ended by the window: every other day from September 2 stops at
// the 10th, because the window closes at midnight before the 12th at 09:00. UNTIL is in UTC:
// 19971224T000000Z is December 23, 19:00 in New York, so the 23rd is the last day. The two
// week-start rows differ only in WKST: with MO, Sunday August 10 belongs to the same week as
// Tuesday the 5th; with SU it opens the skipped week, so the next date is the 17th.
const std::vector<Example> examples = {
    {"daily for 10", "19970902T090000", "FREQ=DAILY;COUNT=10", "19980101T000000",
     {"19970902T090000", "19970903T090000", "19970904T090000", "19970905T090000", "19970906T090000",
      "19970907T090000", "19970908T090000", "19970909T090000", "19970910T090000", "19970911T090000"}},
    {"daily until December 24", "19970902T090000", "FREQ=DAILY;UNTIL=19971224T000000Z", "19990101T000000",
     {"19970902T090000", "19970903T090000"}, 113, "19971223T090000"},
    {"every other day", "19970902T090000", "FREQ=DAILY;INTERVAL=2", "19970912T000000",
     {"19970902T090000", "19970904T090000", "19970906T090000", "19970908T090000", "19970910T090000"}},
    {"every 10 days, 5 times", "19970902T090000", "FREQ=DAILY;INTERVAL=10;COUNT=5", "19980101T000000",
     {"19970902T090000", "19970912T090000", "19970922T090000", "19971002T090000", "19971012T090000"}},
    {"every day in January for 3 years", "19980101T090000",
     "FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA", "20010101T000000",
     {"19980101T090000", "19980102T090000"}, 93, "20000131T090000"},
    {"weekly for 10, across the end of summer time", "19970902T090000", "FREQ=WEEKLY;COUNT=10", "19980101T000000",
     {"19970902T090000", "19970909T090000", "19970916T090000", "19970923T090000", "19970930T090000",
      "19971007T090000", "19971014T090000", "19971021T090000", "19971028T090000", "19971104T090000"}},
    {"Tuesday and Thursday for five weeks", "19970902T090000", "FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH",
     "19980101T000000",
     {"19970902T090000", "19970904T090000", "19970909T090000", "19970911T090000", "19970916T090000",
      "19970918T090000", "19970923T090000", "19970925T090000", "19970930T090000", "19971002T090000"}},
    {"every other week on Monday, Wednesday and Friday", "19970901T090000",
     "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR", "19980101T000000",
     {"19970901T090000", "19970903T090000", "19970905T090000", "19970915T090000"}, 25, "19971222T090000"},
    {"first Friday for 10 months", "19970905T090000", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR", "19990101T000000",
     {"19970905T090000", "19971003T090000", "19971107T090000", "19971205T090000", "19980102T090000",
      "19980206T090000", "19980306T090000", "19980403T090000", "19980501T090000", "19980605T090000"}},
    {"second-to-last Monday for 6 months", "19970922T090000", "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO", "19990101T000000",
     {"19970922T090000", "19971020T090000", "19971117T090000", "19971222T090000", "19980119T090000",
      "19980216T090000"}},
    {"third-to-last day of the month", "19970928T090000", "FREQ=MONTHLY;BYMONTHDAY=-3", "19980301T000000",
     {"19970928T090000", "19971029T090000", "19971128T090000", "19971229T090000", "19980129T090000",
      "19980226T090000"}},
    {"2nd and 15th for 10", "19970902T090000", "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15", "19990101T000000",
     {"19970902T090000", "19970915T090000", "19971002T090000", "19971015T090000", "19971102T090000",
      "19971115T090000", "19971202T090000", "19971215T090000", "19980102T090000", "19980115T090000"}},
    {"every 18 months on the 10th to 15th", "19970910T090000", "FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15",
     "20010101T000000",
     {"19970910T090000", "19970911T090000", "19970912T090000", "19970913T090000", "19970914T090000",
      "19970915T090000", "19990310T090000", "19990311T090000", "19990312T090000", "19990313T090000"}},
    {"June and July for 10", "19970610T090000", "FREQ=YEARLY;COUNT=10;BYMONTH=6,7", "20030101T000000",
     {"19970610T090000", "19970710T090000", "19980610T090000", "19980710T090000", "19990610T090000",
      "19990710T090000", "20000610T090000", "20000710T090000", "20010610T090000", "20010710T090000"}},
    {"every 3rd year on days 1, 100 and 200", "19970101T090000", "FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200",
     "20100101T000000",
     {"19970101T090000", "19970410T090000", "19970719T090000", "20000101T090000", "20000409T090000",
      "20000718T090000", "20030101T090000", "20030410T090000", "20030719T090000", "20060101T090000"}},
    {"every 20th Monday of the year", "19970519T090000", "FREQ=YEARLY;BYDAY=20MO", "20000101T000000",
     {"19970519T090000", "19980518T090000", "19990517T090000"}},
    {"Monday of week 20", "19970512T090000", "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO", "20000101T000000",
     {"19970512T090000", "19980511T090000", "19990517T090000"}},
    {"Friday the 13th, first date excluded", "19970902T090000",
     "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13\r\nEXDATE;TZID=America/New_York:19970902T090000", "20010101T000000",
     {"19980213T090000", "19980313T090000", "19981113T090000", "19990813T090000", "20001013T090000"}},
    {"US presidential election day", "19961105T090000",
     "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8", "20050101T000000",
     {"19961105T090000", "20001107T090000", "20041102T090000"}},
    {"third of Tuesday, Wednesday, Thursday for 3 months", "19970904T090000",
     "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", "19990101T000000",
     {"19970904T090000", "19971007T090000", "19971106T090000"}},
    {"second-to-last weekday of the month", "19970929T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2",
     "19980401T000000",
     {"19970929T090000", "19971030T090000", "19971127T090000", "19971230T090000", "19980129T090000",
      "19980226T090000", "19980330T090000"}},
    {"week starting Monday", "19970805T090000", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO",
     "19980101T000000", {"19970805T090000", "19970810T090000", "19970819T090000", "19970824T090000"}},
    {"week starting Sunday", "19970805T090000", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
     "19980101T000000", {"19970805T090000", "19970817T090000", "19970819T090000", "19970831T090000"}},
    {"invalid dates are skipped", "20070115T090000", "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5", "20080101T000000",
     {"20070115T090000", "20070130T090000", "20070215T090000", "20070315T090000", "20070330T090000"}},
};

// The zone the examples are written in, different from the machine's.
icaltimezone* newYork() { return ical::zoneNamed("America/New_York"); }

// Writes the digits in the table's own form, without a zone mark, so plain string comparison
// works: 13:00Z on September 2, 1997 gives "19970902T090000". After the clocks go back, the same
// 09:00 comes from 14:00Z.
std::string wallText(Instant instant) {
  const icaltimetype t = ical::timeIn(instant, ical::TimeForm{false, newYork(), false, "America/New_York"});
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// The reverse of wallText, for table text without a trailing Z.
Instant wallInstant(const char* text) {
  icaltimetype t = icaltime_from_string(text);
  // Assigning the zone does not convert: the digits 09:00 stay 09:00 and are now read as New York
  // time.
  t.zone = newYork();
  return ical::instantOf(t);
}

// The zone is a member, so it is in place before the test body runs and is destroyed after it.
struct RecurrenceExamples : test::StoreFixture {
  test::ZoneScope zone{"Asia/Tokyo"};
};

TEST_F(RecurrenceExamples, EachRuleGivesItsStatedOccurrences) {
  // Both helpers depend on this zone, so a failed lookup ends the test here instead of showing up
  // as wrong times in each row.
  ASSERT_NE(newYork(), nullptr);
  int n = 0;
  for (const Example& example : examples) {
    SCOPED_TRACE(example.name);
    // The running number keeps file names apart, and the same name serves as the UID.
    const std::string name = "example-" + std::to_string(n++) + ".ics";
    std::string rule = example.rule;
    std::string extra;
    // Only the "Friday the 13th" row has a second line. The part cut off keeps its leading CRLF,
    // so appending it right after the RRULE value puts EXDATE on a line of its own. For the other
    // rows `extra` stays empty.
    if (const auto split = rule.find("\r\n"); split != std::string::npos) {
      extra = rule.substr(split) ;
      // Must follow the copy above, since shortening the rule discards the tail.
      rule.resize(split);
    }
    const auto path = writeItem(name, std::string("BEGIN:VEVENT\r\nUID:") + name +
                                          "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + example.name +
                                          "\r\nDTSTART;TZID=America/New_York:" + example.dtstart +
                                          "\r\nDURATION:PT1H\r\nRRULE:" + rule + extra + "\r\nEND:VEVENT\r\n");
    std::vector<Event> found =
        store.events(wallInstant(example.dtstart), wallInstant(example.windowEnd), std::vector{calendar.id}, 100000);
    // The table is in time order, so the events are sorted before they are compared by position.
    // Each one must have a start, because it is dereferenced.
    std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
    std::vector<std::string> starts;
    for (const Event& e : found) {
      starts.push_back(wallText(*e.start));
      // Each file has a DURATION of one hour and no DTEND, so each occurrence must get its end
      // from its own start, also after the change from summer time.
      EXPECT_EQ(*e.end - *e.start, std::chrono::hours(1));
      // No file moves a single occurrence, so the date that identifies it in the series equals its
      // actual start.
      EXPECT_EQ(e.occurrenceDate, e.start);
    }
    const std::size_t total = example.total != 0 ? example.total : example.expected.size();
    // Fatal on purpose: the indexing and `back()` below need this many entries.
    ASSERT_EQ(starts.size(), total);
    for (std::size_t i = 0; i < example.expected.size(); ++i) EXPECT_EQ(starts[i], example.expected[i]) << i;
    if (example.last != nullptr) {
      EXPECT_EQ(starts.back(), example.last);
    }
    // Left in place, the event would also be found by later rows, many of which cover the same
    // months of 1997.
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace mirl
