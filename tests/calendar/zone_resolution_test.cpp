// Which zone an event's times are read in: the system's zone of the TZID, a Windows zone name's
// IANA zone, the file's own VTIMEZONE, the calendar's X-WR-TIMEZONE, else floating; and edits
// that keep the file's spelling of the zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "bridge/dates.h"
#include "event_fixture.h"
#include "platform/linux/calendar_store/ical_values.h"
#include "recurring_ical_events.h"
#include "shell_command.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// The parse result is dereferenced unchecked, so the text must be one parseDate accepts. A text
// with no offset, such as "2024-01-01", is read on the machine's clock, which the fixture sets to
// New York.
Instant at(const char* text) { return *parseDate(text); }

// A zone whose clocks never change, at +05:00: nobody's real zone of these names.
std::string fixedZone(const std::string& tzid) {
  // The one STANDARD block has the same offset before and after, so 09:00 here is 04:00 UTC in
  // winter and summer alike. A result at +05:00 therefore shows that the file's own definition was
  // used. The tzid goes in as given and has to match the event's TZID parameter exactly.
  return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
         "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\n"
         "END:STANDARD\r\nEND:VTIMEZONE\r\n";
}

std::string event(const std::string& dates) {
  // The dates go in verbatim with SUMMARY right behind them, so the caller must end each property
  // line, including the last, with CRLF.
  return "BEGIN:VEVENT\r\nUID:zoned\r\nDTSTAMP:20240101T000000Z\r\n" + dates + "SUMMARY:Zoned\r\nEND:VEVENT\r\n";
}

// Tests write files into the fixture's folder with writeCalendar and read them back through
// window. The cases of one test share a store, so it must pick up a file that was deleted and
// written again under the same name.
struct ZoneResolution : test::StoreFixture {
  // Far from every zone the files name, so that a time read on this clock shows.
  test::ZoneScope zone{"America/New_York"};

  void writeCalendar(const std::string& name, const std::string& header, const std::string& body) const {
    // The header goes in ahead of the components because iCalendar wants a calendar's own
    // properties, such as X-WR-TIMEZONE, before the first BEGIN of a component.
    test::writeText(folder / name, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + header + body +
                                       "END:VCALENDAR\r\n");
  }

  std::vector<Event> window(const char* from, const char* to) {
    auto found = store.events(at(from), at(to), std::nullopt, 1000);
    // Sorting lets tests compare occurrences by index without relying on the order the store
    // returns. The comparison dereferences start, so it holds only for events that have one.
    std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
    return found;
  }
};

// One file and what reading it must give. The test reads the first occurrence for end, allDay and
// timeZone, so starts needs at least one entry; end belongs to that first occurrence alone.
struct ZoneCase {
  const char* name;
  std::string header;  // the calendar's own properties
  std::string body;
  std::vector<const char*> starts;  // instants, with their offsets
  const char* end;
  const char* timeZone;
};

TEST_F(ZoneResolution, EachTimeIsReadInTheZoneThatWins) {
  // The offsets tell the candidates apart: +05:00 is the file's definition, -04:00 or -05:00 the
  // machine's clock. The London series also crosses the clock change of 31 March 2024, so 09:00 is
  // 09:00 UTC in the first week and 08:00 UTC in the second, while the contradictory definition
  // would give 04:00 UTC both times.
  const std::vector<ZoneCase> cases = {
      {"a Windows name the file does not define",
       "",
       event("DTSTART;TZID=New Zealand Standard Time:20240115T090000\r\n"
             "DTEND;TZID=New Zealand Standard Time:20240115T100000\r\n"),
       {"2024-01-15T09:00:00+13:00"}, "2024-01-15T10:00:00+13:00", "Pacific/Auckland"},
      {"a Windows name over the file's contradictory definition",
       "",
       fixedZone("GMT Standard Time") +
           event("DTSTART;TZID=GMT Standard Time:20240324T090000\r\nDTEND;TZID=GMT Standard Time:20240324T093000\r\n"
                 "RRULE:FREQ=WEEKLY;COUNT=2\r\n"),
       {"2024-03-24T09:00:00+00:00", "2024-03-31T09:00:00+01:00"}, "2024-03-24T09:30:00+00:00", "Europe/London"},
      {"a system zone over the file's contradictory definition of that name",
       "",
       fixedZone("Europe/Berlin") + event("DTSTART;TZID=Europe/Berlin:20240715T090000\r\n"
                                          "DTEND;TZID=Europe/Berlin:20240715T100000\r\n"),
       {"2024-07-15T09:00:00+02:00"}, "2024-07-15T10:00:00+02:00", "Europe/Berlin"},
      {"a TZID over the calendar's zone",
       "X-WR-TIMEZONE:Asia/Tokyo\r\n",
       event("DTSTART;TZID=W. Europe Standard Time:20240715T090000\r\n"
             "DTEND;TZID=W. Europe Standard Time:20240715T100000\r\n"),
       {"2024-07-15T09:00:00+02:00"}, "2024-07-15T10:00:00+02:00", "Europe/Berlin"},
      {"a zone only the file defines",
       "X-WR-TIMEZONE:Asia/Tokyo\r\n",
       fixedZone("Office Time") + event("DTSTART;TZID=Office Time:20240715T090000\r\n"
                                        "DTEND;TZID=Office Time:20240715T100000\r\n"),
       {"2024-07-15T09:00:00+05:00"}, "2024-07-15T10:00:00+05:00", "Office Time"},
      {"an unknown TZID in the calendar's zone",
       "X-WR-TIMEZONE:Europe/Berlin\r\n",
       event("DTSTART;TZID=Nowhere Standard Time:20240715T090000\r\n"
             "DTEND;TZID=Nowhere Standard Time:20240715T100000\r\n"),
       {"2024-07-15T09:00:00+02:00"}, "2024-07-15T10:00:00+02:00", "Europe/Berlin"},
      {"floating times in the calendar's zone",
       "X-WR-TIMEZONE:Europe/Berlin\r\n",
       event("DTSTART:20240715T090000\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=2\r\n"),
       {"2024-07-15T09:00:00+02:00", "2024-07-16T09:00:00+02:00"}, "2024-07-15T10:00:00+02:00", "Europe/Berlin"},
      {"floating times in a calendar whose zone nobody knows",
       "X-WR-TIMEZONE:Atlantis/Capital\r\n",
       event("DTSTART:20240715T090000\r\nDTEND:20240715T100000\r\n"),
       {"2024-07-15T09:00:00-04:00"}, "2024-07-15T10:00:00-04:00", ""},
      {"an unknown TZID with no calendar zone, floating",
       "",
       event("DTSTART;TZID=Nowhere Standard Time:20240715T090000\r\n"
             "DTEND;TZID=Nowhere Standard Time:20240715T100000\r\n"),
       {"2024-07-15T09:00:00-04:00"}, "2024-07-15T10:00:00-04:00", ""},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for each case so that an earlier case's events cannot be counted in
    // this one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeCalendar("zoned.ics", c.header, c.body);
    const auto found = window("2024-01-01", "2025-01-01");
    // This has to be an ASSERT: with a different count, the loop below would index past the end of
    // starts, and found[0] might not exist.
    ASSERT_EQ(found.size(), c.starts.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(localDateTimeText(*found[i].start), localDateTimeText(at(c.starts[i]))) << i;
    }
    EXPECT_EQ(localDateTimeText(*found[0].end), localDateTimeText(at(c.end)));
    EXPECT_FALSE(found[0].allDay);
    // The event reports the zone that was resolved, not the file's spelling: "New Zealand Standard
    // Time" comes back as Pacific/Auckland. "Office Time" keeps its name because only the file
    // defines it.
    EXPECT_EQ(found[0].timeZone, c.timeZone);
  }
}

TEST_F(ZoneResolution, AllDayDatesStayDaysWhateverTheCalendarsZone) {
  // The rule gives 15, 22 and 29 July. The excluded 22nd still uses up one of the three counts, so
  // two occurrences remain and none appears on 5 August.
  writeCalendar("day.ics", "X-WR-TIMEZONE:Pacific/Auckland\r\n",
                event("DTSTART;VALUE=DATE:20240715\r\nDTEND;VALUE=DATE:20240717\r\n"
                      "EXDATE;VALUE=DATE:20240722\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"));
  const auto found = window("2024-07-01", "2024-08-15");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].allDay);
  EXPECT_EQ(found[0].start, at("2024-07-15"));  // this machine's midnight, not Auckland's
  // DTEND is exclusive in the file, so 17 July there means the event covers the 15th and 16th. The
  // store's end is the last day covered.
  EXPECT_EQ(found[0].end, at("2024-07-16"));
  EXPECT_EQ(found[1].start, at("2024-07-29"));
}

TEST_F(ZoneResolution, AMovedStartKeepsTheFilesSpellingOfItsZone) {
  // Each newStart and its written line are the same moment: 11:00 at +13:00 is 110000 in New
  // Zealand. Written on the machine's clock it would be 17:00 on 14 January. The second case has
  // no TZID and must not gain one, since the calendar's zone already gives its meaning.
  struct Spelling {
    const char* header;
    const char* dates;
    const char* newStart;  // the instant the event moves to
    const char* written;   // the DTSTART line that must hold it
  };
  const std::vector<Spelling> cases = {
      {"", "DTSTART;TZID=New Zealand Standard Time:20240115T090000\r\nDTEND;TZID=New Zealand Standard Time:20240115T100000\r\n",
       "2024-01-15T11:00:00+13:00", "DTSTART;TZID=New Zealand Standard Time:20240115T110000\r\n"},
      {"X-WR-TIMEZONE:Europe/Berlin\r\n", "DTSTART:20240715T090000\r\nDTEND:20240715T100000\r\n",
       "2024-07-15T11:00:00+02:00", "DTSTART:20240715T110000\r\n"},
  };
  for (const Spelling& c : cases) {
    SCOPED_TRACE(c.written);
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeCalendar("zoned.ics", c.header, event(c.dates));
    Event e = window("2024-01-01", "2025-01-01").at(0);
    // The length is taken before start changes, so that end can move along with it and the event
    // stays one hour long.
    const auto length = *e.end - *e.start;
    e.start = at(c.newStart);
    e.end = *e.start + length;
    store.saveEvent(e, Span::thisEvent);
    const std::string text = test::readText(folder / "zoned.ics");
    // The searched text runs from the property name to the CRLF, so a DTSTART with an added TZID
    // or a trailing Z does not match.
    EXPECT_NE(text.find(c.written), std::string::npos) << text;
    EXPECT_EQ(text.find("BEGIN:VTIMEZONE"), std::string::npos) << text;
    // The file is read back as well, because the right text would not help if the store then
    // resolved it to another instant.
    const Event again = window("2024-01-01", "2025-01-01").at(0);
    EXPECT_EQ(again.start, at(c.newStart));
    EXPECT_EQ(again.end, *again.start + length);
  }
}

#ifdef MIRL_RECURRING_ICAL_EVENTS
// The same files, read by python3-recurring-ical-events in the same window.
TEST_F(ZoneResolution, OccurrencesAgreeWithRecurringIcalEvents) {
  // The series cross clock changes, where two readers are most likely to differ: London on 31
  // March, Auckland on 7 April and Berlin on 27 October 2024. The last file checks that an all-day
  // date is not shifted by the calendar's zone.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"", fixedZone("GMT Standard Time") +
               event("DTSTART;TZID=GMT Standard Time:20240324T090000\r\nDTEND;TZID=GMT Standard Time:20240324T093000\r\n"
                     "RRULE:FREQ=WEEKLY;COUNT=3\r\n")},
      {"", event("DTSTART;TZID=New Zealand Standard Time:20240401T090000\r\n"
                 "DTEND;TZID=New Zealand Standard Time:20240401T100000\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n")},
      {"X-WR-TIMEZONE:Europe/Berlin\r\n", event("DTSTART:20241020T090000\r\nDTEND:20241020T100000\r\n"
                                                "RRULE:FREQ=WEEKLY;COUNT=3\r\n")},
      {"X-WR-TIMEZONE:Europe/Berlin\r\n", event("DTSTART;VALUE=DATE:20240715\r\nDTEND;VALUE=DATE:20240716\r\n")},
  };
  for (const auto& [header, body] : files) {
    SCOPED_TRACE(body);
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeCalendar("zoned.ics", header, body);
    const auto ours = test::occurrenceTexts(window("2024-01-01", "2025-01-01"), test::OccurrenceParts::start);
    const auto theirs =
        test::theirOccurrences(folder / "zoned.ics", home.path(), "2024, 1, 1", "2025, 1, 1", test::OccurrenceParts::start);
    // Without this check, two empty lists would pass as agreement.
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, theirs);
  }
}
#endif

// Threads reading times in the same system zones at once, each walking the years in its own
// order so that libical works out later years of a zone while others read it: every time
// comes back to the instant it was written from.
TEST(ZoneConversions, ThreadsConvertingAcrossTheYearsAtOnceAgree) {
  const std::vector<std::string> zones{"Europe/Paris", "America/New_York", "Australia/Sydney", "Asia/Tehran"};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The zone list and the counter are shared by reference, and the counter is atomic because all
    // eight threads may add to it. The thread number is copied, since the loop variable changes
    // while threads run.
    threads.emplace_back([&zones, &wrong, t] {
      for (int step = 0; step < 140; ++step) {
        // 37 and 200 share no factor, so the 140 steps visit 140 different years between 1950 and
        // 2149. The thread number shifts the starting point: thread 0 begins with 1950 and 1987,
        // thread 1 with 2051.
        const int year = 1950 + (step * 37 + t * 101) % 200;
        for (const std::string& name : zones) {
          icaltimezone* zone = ical::zoneNamed(name);
          if (zone == nullptr) {
            ++wrong;
            continue;
          }
          // January and July lie on opposite sides of the year, so where a zone keeps summer time
          // both of its offsets are tried.
          for (const int month : {1, 7}) {
            CivilTime noon;
            noon.year = year;
            noon.month = month;
            noon.day = 15;
            noon.hour = 12;
            // Noon is taken as UTC, so the expected instant does not depend on the zone being
            // tested.
            const Instant instant = utcInstant(noon);
            const icaltimetype written = ical::timeIn(instant, ical::TimeForm{false, zone, false, name});
            if (ical::instantOf(written) != instant) ++wrong;
          }
        }
      }
    });
  }
  // All threads must be joined before the counter is read and before the locals they refer to go
  // out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace mirl
