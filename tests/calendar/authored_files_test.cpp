// Files other programs wrote, read as their authors meant them: text as written, rules, durations
// and moved occurrences as the peers that wrote them read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper_fixture.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Puts iCalendar files straight into a calendar's folder, asks the helper to list or get their
// events, and compares the rows with what the text means. The calendarWith and event functions
// build that text, and the fixture finds the folder during SetUp, before a test writes to it.
// Several tests read the file again afterwards, because reading events must leave its bytes as
// they were. The test of created notes goes the other way and lets the helper make the event.
std::string calendarWith(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//authored//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// The given lines must each bring their own CRLF, the last one too, because END:VEVENT is appended
// directly. Components given the same uid belong to one series, which the test of moved
// occurrences relies on.
std::string event(const std::string& uid, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

struct AuthoredFiles : test::CalendarHelperTest {
  void SetUp() override {
    test::grantCalendars(data);
    const json calendars = result("calendar.calendars.list")["calendars"];
    folder = test::calendarFolder(tree, calendars.at(0)["id"]);
  }
  json list(const std::string& start, const std::string& end) {
    // The limit lies far above the number of events any test here expects, so a wrong count is not
    // hidden by a full page.
    return result("calendar.events.list", {{"start", start}, {"end", end}, {"limit", 500}});
  }
  fs::path folder;
};

TEST_F(AuthoredFiles, TextIsReadExactlyAsWritten) {
  struct Case {
    std::string line;  // as in the file
    std::string key;
    std::string shown;  // empty: the key is absent
  };
  // The colon inside the quoted "de:at" does not end the parameters, so the location's value
  // starts after the next one. Escapes are still decoded: the file's backslash-comma becomes a
  // comma and its backslash-n a line feed. Three spaces are a value; only the empty DESCRIPTION
  // leaves the key out.
  const std::vector<Case> cases{
      {"SUMMARY: lead", "title", " lead"},
      {"SUMMARY:trail\t ", "title", "trail\t "},
      {"LOCATION;LANGUAGE=\"de:at\":  Hof  ", "location", "  Hof  "},
      {"DESCRIPTION:a  ", "notes", "a  "},
      {"DESCRIPTION:\tx", "notes", "\tx"},
      {"DESCRIPTION:   ", "notes", "   "},
      {"DESCRIPTION: one\\, two\\n ", "notes", " one, two\n "},
      {"DESCRIPTION:", "notes", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The alarm carries a DESCRIPTION of its own, which must not be taken for the event's notes,
    // least of all where the event's is empty. The filler SUMMARY is left out when the title is
    // under test, so that there is only one.
    const std::string text = calendarWith(
        event("text", "DTSTART:20240501T080000Z\r\n" + std::string(c.key == "title" ? "" : "SUMMARY:t\r\n") +
                          c.line + "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
                          "TRIGGER:-PT5M\r\nEND:VALARM\r\n"));
    // Each case overwrites the same file, so a total of 1 also shows that the previous case's
    // event is gone.
    test::writeText(folder / "text.ics", text);
    const json listed = list("2024-05-01", "2024-05-02");
    ASSERT_EQ(listed["total"], 1) << listed;
    const json got = result("calendar.events.get", {{"event_id", listed["events"][0]["event_id"]}});
    // The listed row and the single event must agree, so both go through the same checks.
    for (const json& row : {listed["events"][0], got}) {
      if (c.shown.empty()) {
        EXPECT_FALSE(row.contains(c.key)) << row;
      } else {
        EXPECT_EQ(row[c.key], c.shown) << row;
      }
    }
    EXPECT_EQ(test::readText(folder / "text.ics"), text);
  }
}

TEST_F(AuthoredFiles, NotesComeBackAsCreated) {
  // White space at either end has to survive both the writing and the reading back, and notes of
  // nothing but spaces are still notes.
  for (const std::string notes : {"a  ", "\tx", "   ", " both "}) {
    SCOPED_TRACE(notes);
    const json made = result("calendar.events.create",
                             {{"title", "Walk"}, {"start", "2024-03-20T07:00"}, {"notes", notes}});
    const json got = result("calendar.events.get", {{"event_id", made["event_id"]}});
    EXPECT_EQ(got["notes"], notes) << got;
  }
}

TEST_F(AuthoredFiles, EscapedSeparatorsInARuleSeparate) {
  struct Case {
    std::string rule;
    int occurrences;
  };
  // In the file each separator has one backslash before it, and the third case mixes escaped and
  // plain ones under a lower-case name. The second starts on Monday 6 May 2024 and falls on 6, 8,
  // 13 and 15 May, which makes 4.
  const std::vector<Case> cases{
      {"RRULE:FREQ=DAILY\\;COUNT=10", 10},
      {"RRULE:FREQ=WEEKLY\\;BYDAY=MO\\,WE\\;COUNT=4", 4},
      {"rrule:FREQ=DAILY\\;INTERVAL=2;COUNT=3", 3},
      {"RRULE:FREQ=DAILY;COUNT=5", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::string text = calendarWith(event("rule", "DTSTART:20240506T080000Z\r\nSUMMARY:rule\r\n" + c.rule + "\r\n"));
    test::writeText(folder / "rule.ics", text);
    // The window runs well past the last occurrence of each rule, so a rule that lost its COUNT
    // would show more rows than expected.
    EXPECT_EQ(list("2024-05-01", "2024-06-30")["total"], c.occurrences);
    EXPECT_EQ(test::readText(folder / "rule.ics"), text);
  }
}

TEST_F(AuthoredFiles, ALengthTooLargeToHoldIsNoLength) {
  struct Case {
    std::string duration;
    std::string end;
  };
  // This is the DTSTART of 08:00 UTC in Berlin's summer time. A length that cannot be used leaves
  // the event listed, with its end equal to this start.
  const std::string start = "2024-05-01T10:00:00+02:00";
  // The length of 1410065407 weeks fits a signed 32-bit integer, so a check against wrapping alone
  // would let it through; the resulting date has to be bounded as well.
  const std::vector<Case> cases{
      {"PT1H30M", "2024-05-01T11:30:00+02:00"},
      {"P1W", "2024-05-08T10:00:00+02:00"},
      {"P999999999999999999W", start},  // libical would wrap it round to 1410065407 weeks
      {"P4294967297W", start},          // and this to one week
      {"P1410065407W", start},          // beyond any calendar
      {"PT99999999999999999999S", start},
      {"-PT1H", start},  // never an end before the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    const std::string text =
        calendarWith(event("long", "DTSTART:20240501T080000Z\r\nSUMMARY:long\r\nDURATION:" + c.duration + "\r\n"));
    test::writeText(folder / "long.ics", text);
    const json listed = list("2024-05-01", "2024-05-02");
    ASSERT_EQ(listed["total"], 1) << listed;
    EXPECT_EQ(listed["events"][0]["start"], start);
    EXPECT_EQ(listed["events"][0]["end"], c.end);
    EXPECT_EQ(test::readText(folder / "long.ics"), text);
  }
}

// Across a change of the clocks a series keeps its wall clock, as python-recurring-ical-events,
// khal, libical and dateutil read it: an hourly rule steps on the wall-clock grid, and a DURATION
// of days (RFC 5545 3.3.6) ends at the same time of day however long the day is.
TEST_F(AuthoredFiles, OccurrencesAcrossAChangeOfTheClocksKeepTheWallClock) {
  struct Case {
    const char* name;
    std::string lines;
    std::string start, end;
    std::vector<std::string> occurrences;  // "start .. end", in the Mac's zone (Berlin)
  };
  // The hourly rule steps 01:00:45, 04:00:45 and so on to 22:00:45 in São Paulo. From 22:00:45 at
  // -02 to 01:00:45 at -03 four real hours pass, hence 01:00:45 and then 05:00:45 in Berlin; the
  // next step is three hours again.
  const std::vector<Case> cases{
      // São Paulo's summer time ended on 16 February 2014 at midnight (-02 to -03).
      {"hourly across the end of summer time",
       "DTSTART;TZID=America/Sao_Paulo:20131207T040045\r\nDURATION:PT1H\r\nRRULE:FREQ=HOURLY;INTERVAL=3\r\n",
       "2014-02-15T22:00:00-02:00", "2014-02-16T05:00:00-03:00",
       {"2014-02-16T01:00:45+01:00 .. 2014-02-16T02:00:45+01:00",
        "2014-02-16T05:00:45+01:00 .. 2014-02-16T06:00:45+01:00",
        "2014-02-16T08:00:45+01:00 .. 2014-02-16T09:00:45+01:00"}},
      {"a day across the start of summer time",
       "DTSTART;TZID=Europe/Berlin:20240330T120000\r\nDURATION:P1D\r\nRRULE:FREQ=DAILY;COUNT=2\r\n",
       "2024-03-30", "2024-04-02",
       {"2024-03-30T12:00:00+01:00 .. 2024-03-31T12:00:00+02:00",
        "2024-03-31T12:00:00+02:00 .. 2024-04-01T12:00:00+02:00"}},
      {"a week and hours from New York",
       "DTSTART;TZID=America/New_York:20241026T090000\r\nDURATION:P1WT2H\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n",
       "2024-10-26", "2024-11-03",
       {"2024-10-26T15:00:00+02:00 .. 2024-11-02T16:00:00+01:00",
        "2024-11-02T14:00:00+01:00 .. 2024-11-09T17:00:00+01:00"}},
  };
  // The P1D case lasts only 23 real hours, noon to noon. For New York, the week is added on that
  // city's clock and then the two hours: 26 October 09:00 gives 2 November 11:00, which is 16:00
  // in Berlin, already on winter time. New York changes a day later, so the second occurrence ends
  // at 17:00.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeText(folder / "series.ics", calendarWith(event("series", c.lines + "SUMMARY:s\r\n")));
    std::vector<std::string> occurrences;
    const json listed = list(c.start, c.end);
    for (const json& row : listed["events"]) {
      occurrences.push_back(row["start"].get<std::string>() + " .. " + row["end"].get<std::string>());
    }
    EXPECT_EQ(occurrences, c.occurrences) << listed;
  }
}

TEST_F(AuthoredFiles, OccurrencesMovedToOneStartAreBothListed) {
  // RECURRENCE-ID names the occurrence being replaced, and DTSTART says where it goes. Both
  // replacements share uid and new start, so only their RECURRENCE-ID tells them apart; merging
  // rows by uid and start would lose one.
  const auto moved = [](const std::string& from) {
    return event("series", "RECURRENCE-ID:" + from + "\r\nDTSTART:20240510T100000Z\r\nDURATION:PT1H\r\nSUMMARY:moved\r\n");
  };
  test::writeText(folder / "series.ics",
                  calendarWith(event("series", "DTSTART:20240501T080000Z\r\nDURATION:PT1H\r\nSUMMARY:daily\r\n"
                                               "RRULE:FREQ=DAILY;COUNT=5\r\n") +
                               moved("20240502T080000Z") + moved("20240503T080000Z")));
  // Over more than a year an event that runs across the end of the first piece is still one.
  test::writeText(folder / "long.ics",
                  calendarWith(event("long", "DTSTART:20241230T080000Z\r\nDTEND:20250102T080000Z\r\nSUMMARY:long\r\n")));
  struct Case {
    std::string start, end;
    std::vector<std::string> titles;
  };
  // Of the five daily occurrences, 1 to 5 May, those of the 2nd and 3rd are moved to 10 May,
  // leaving three "daily" and two "moved". The second window also takes in the event from 30
  // December to 2 January, which must appear once.
  const std::vector<Case> cases{
      {"2024-05-01", "2024-05-11", {"daily", "daily", "daily", "moved", "moved"}},
      {"2024-01-01", "2025-06-01", {"daily", "daily", "daily", "moved", "moved", "long"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " " + c.end);
    std::vector<std::string> titles;
    const json listed = list(c.start, c.end);
    for (const json& row : listed["events"]) titles.push_back(row["title"]);
    // Comparing whole vectors checks the order of the rows as well as their number.
    EXPECT_EQ(titles, c.titles) << listed;
  }
}

}  // namespace
}  // namespace mirl
