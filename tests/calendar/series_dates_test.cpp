// Series that name dates of their own (RDATE: dates, times, periods), overrides found by the
// instant their RECURRENCE-ID names whatever its form, overrides of an occurrence and all
// later ones (RANGE=THISANDFUTURE), and changes to such series.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "bridge/dates.h"
#include "calendar/event_export.h"
#include "calendar/event_fetch.h"
#include "calendar/event_rows.h"
#include "event_fixture.h"
#include "recurring_ical_events.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using test::OccurrenceParts;

// The parsed value is dereferenced unchecked, so the text must be one that parseDate accepts. Text
// without an offset is read in the zone the fixture sets: "2024-04-03T14:00" saved as a start
// comes back as 14:00+02:00 in Paris.
Instant at(const char* text) { return *parseDate(text); }

// The UID is fixed, so several of these blocks in one file form one item: a series and the
// overrides of its occurrences. The lines given must end with CRLF, because END:VEVENT is appended
// directly after them.
std::string vevent(const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:dated\r\nDTSTAMP:20240101T000000Z\r\n" + lines + "END:VEVENT\r\n";
}

// The zone holds for the life of the fixture, and the expected texts depend on it: Paris is +01:00
// in the January cases and +02:00 in those from April to August.
struct SeriesDates : test::StoreFixture {
  test::ZoneScope zone{"Europe/Paris"};

  // Sorting by start lets the tests compare by position whatever order the store returns.
  // Occurrences with equal starts would have no fixed order, so the test data avoids them. The
  // limit of 100000 is far above the 3000 occurrences of the largest series here.
  std::vector<Event> window(const char* from, const char* to) {
    auto found = store.events(at(from), at(to), std::nullopt, 100000);
    std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
    return found;
  }

  // All-day occurrences appear as a bare day and timed ones with time and offset, so one expected
  // list can hold both kinds, such as "2024-01-03T09:00:00+01:00" followed by "2024-01-10".
  std::vector<std::string> starts(const char* from, const char* to) {
    std::vector<std::string> texts;
    for (const Event& e : window(from, to)) texts.push_back(e.allDay ? *isoDay(e.start) : localDateTimeText(*e.start));
    return texts;
  }

  // Empties the calendar folder between the cases of a table; otherwise occurrences from the
  // previous case's files would be counted in the next. The folder is made again because the case
  // then writes into it.
  void fresh() {
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  // Drops the corpus subfolder, so "khal/event_dt_rd.ics" lands as "event_dt_rd.ics" directly in
  // the calendar folder. copy_file throws when the target already exists, so a repeated name needs
  // fresh() before it.
  fs::path copyCorpus(const std::string& name) {
    const fs::path target = folder / fs::path(name).filename();
    fs::copy_file(fs::path(MIRL_CORPUS_DIR) / name, target);
    return target;
  }
};

// The two lists run in parallel. An empty list of ends means they are not checked; otherwise it
// needs one entry for each start, since both are read with the same index.
struct DatesCase {
  const char* name;
  std::string body;  // between BEGIN:VCALENDAR and END:VCALENDAR
  std::vector<const char*> starts;
  std::vector<const char*> ends;  // of the same occurrences, where the case says
};

// The occurrences are the union of DTSTART, the rule's starts and the RDATEs, less the EXDATEs,
// and an instant named by more than one source counts once. An occurrence takes the length of
// DTSTART to DTEND unless a PERIOD value brings its own end.
TEST_F(SeriesDates, EveryRdateIsAnOccurrenceOnceAndExdateTakesThemOut) {
  // 03:30 in New York on 10 April is 07:30 UTC, so 09:30 in Paris. In the case with a rule, UNTIL
  // 07:00 UTC is 09:00 in Paris, so the rule gives 1, 8 and 15 April; the RDATEs of the 8th and
  // 15th coincide with those, the 17th is added and the 19th is taken out again by EXDATE, which
  // leaves four. An empty RDATE adds nothing, and one before DTSTART simply comes first.
  const std::vector<DatesCase> cases = {
      {"dates alone, DTSTART among them",
       vevent("DTSTART;VALUE=DATE:20240812\r\nDTEND;VALUE=DATE:20240813\r\n"
              "RDATE;VALUE=DATE:20240812,20240813\r\nRDATE;VALUE=DATE:20240815\r\n"),
       {"2024-08-12", "2024-08-13", "2024-08-15"}, {}},
      {"times in another zone, several on a line",
       vevent("DTSTART;TZID=Europe/Paris:20240409T093000\r\nDTEND;TZID=Europe/Paris:20240409T103000\r\n"
              "RDATE;TZID=America/New_York:20240410T033000,20240411T033000\r\nRDATE:20240412T073000Z\r\n"),
       {"2024-04-09T09:30:00+02:00", "2024-04-10T09:30:00+02:00", "2024-04-11T09:30:00+02:00",
        "2024-04-12T09:30:00+02:00"},
       {"2024-04-09T10:30:00+02:00", "2024-04-10T10:30:00+02:00", "2024-04-11T10:30:00+02:00",
        "2024-04-12T10:30:00+02:00"}},
      {"periods with an end and with a duration: each its own end",
       vevent("DTSTART;TZID=Europe/Paris:20240409T090000\r\nDTEND;TZID=Europe/Paris:20240409T100000\r\n"
              "RDATE;VALUE=PERIOD;TZID=Europe/Paris:20240410T120000/20240410T150000,20240411T080000/PT30M\r\n"),
       {"2024-04-09T09:00:00+02:00", "2024-04-10T12:00:00+02:00", "2024-04-11T08:00:00+02:00"},
       {"2024-04-09T10:00:00+02:00", "2024-04-10T15:00:00+02:00", "2024-04-11T08:30:00+02:00"}},
      {"with a rule: one on a start of the rule, one on its UNTIL, one after, one taken out",
       vevent("DTSTART;TZID=Europe/Paris:20240401T090000\r\nDTEND;TZID=Europe/Paris:20240401T100000\r\n"
              "RRULE:FREQ=WEEKLY;UNTIL=20240415T070000Z\r\n"
              "RDATE;TZID=Europe/Paris:20240408T090000,20240415T090000,20240417T090000,20240419T090000\r\n"
              "EXDATE;TZID=Europe/Paris:20240419T090000\r\n"),
       {"2024-04-01T09:00:00+02:00", "2024-04-08T09:00:00+02:00", "2024-04-15T09:00:00+02:00",
        "2024-04-17T09:00:00+02:00"},
       {}},
      {"an RDATE before DTSTART, an empty one",
       vevent("DTSTART:20240405T090000Z\r\nDURATION:PT1H\r\nRDATE:20240403T090000Z\r\nRDATE:\r\n"),
       {"2024-04-03T11:00:00+02:00", "2024-04-05T11:00:00+02:00"}, {"2024-04-03T12:00:00+02:00", "2024-04-05T12:00:00+02:00"}},
  };
  for (const DatesCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    writeItem("dated.ics", c.body);
    const auto found = window("2024-03-01", "2024-09-01");
    // Fatal, because the loop below indexes the expected starts by the number of occurrences
    // found.
    ASSERT_EQ(found.size(), c.starts.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].allDay ? *isoDay(found[i].start) : localDateTimeText(*found[i].start), c.starts[i]) << i;
      // Ends are compared as local date-times whatever the kind of event, so the all-day case
      // leaves its list empty.
      if (!c.ends.empty()) {
        EXPECT_EQ(localDateTimeText(*found[i].end), c.ends[i]) << i;
      }
      // A series counts as recurring even with no RRULE, as in the first three cases, where the
      // dates come from RDATE alone.
      EXPECT_TRUE(isRecurring(found[i])) << i;
      // None of these occurrences is moved by an override, so the start the series gave it and its
      // actual start are the same instant.
      EXPECT_EQ(found[i].occurrenceDate, found[i].start) << i;
    }
  }
}

// The series runs for 3000 days from 1 January 2020, so its last date is 18 March 2028. DTSTART is
// also the first RDATE and must not be counted twice, or the full window would hold 3001.
TEST_F(SeriesDates, AWindowFindsItsDatesAmongThousands) {
  std::string dates;
  for (int day = 0; day < 3000; ++day) {
    // Stepping by local days keeps each value at a local midnight across the changes to and from
    // summer time. Without its dashes, "2020-01-01" becomes the "20200101" that iCalendar writes.
    std::string text = *isoDay(addLocalDays(at("2020-01-01"), day));
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    // Dates are joined by commas, 300 to a property, which makes ten RDATE lines. Day 0 opens the
    // first; days 300, 600 and so on first end the line before with CRLF. The last line gets its
    // CRLF where the event is put together.
    dates += (day % 300 == 0 ? (day > 0 ? "\r\nRDATE;VALUE=DATE:" : "RDATE;VALUE=DATE:") : ",") + text;
  }
  writeItem("daily.ics", vevent("DTSTART;VALUE=DATE:20200101\r\nDTEND;VALUE=DATE:20200102\r\n" + dates + "\r\n"));
  // The end of the window is exclusive: 12 June is one of the series' dates and starts exactly at
  // the end, so two days are found and not three.
  EXPECT_EQ(starts("2023-06-10", "2023-06-12"), (std::vector<std::string>{"2023-06-10", "2023-06-11"}));
  EXPECT_EQ(window("2020-01-01", "2030-01-01").size(), 3000u);
  EXPECT_TRUE(window("2028-03-20", "2029-01-01").empty());  // after the last of them
}

// Each case names the second of three daily occurrences in a different form. If the form kept the
// override from matching, the occurrence of 2 January would stay and the moved one would be added,
// giving four starts instead of three.
TEST_F(SeriesDates, ARecurrenceIdFindsItsOccurrenceWhateverItsForm) {
  struct IdCase {
    const char* name;
    std::string series;
    std::string recurrenceId;
    std::vector<const char*> starts;
  };
  const std::string allDay = "DTSTART;VALUE=DATE:20240101\r\nDTEND;VALUE=DATE:20240102\r\nRRULE:FREQ=DAILY;COUNT=3\r\n";
  const std::string timed = "DTSTART;TZID=Europe/Paris:20240101T090000\r\nDTEND;TZID=Europe/Paris:20240101T100000\r\n"
                            "RRULE:FREQ=DAILY;COUNT=3\r\n";
  // 03:00 in New York on 2 January is 08:00 UTC, the series' 09:00 in Paris. For the all-day
  // series, midnight in New York is 06:00 in Paris and midnight UTC is 01:00, so neither equals
  // the local midnight at which the occurrence starts, and yet both must find 2 January. A bare
  // date must find the 09:00 occurrence of that day.
  const std::vector<IdCase> cases = {
      {"all-day series, midnight in a zone far west", allDay, "RECURRENCE-ID;TZID=America/New_York:20240102T000000\r\n",
       {"2024-01-01", "2024-01-03", "2024-01-10"}},
      {"all-day series, midnight in UTC", allDay, "RECURRENCE-ID:20240102T000000Z\r\n",
       {"2024-01-01", "2024-01-03", "2024-01-10"}},
      {"timed series, the instant in UTC", timed, "RECURRENCE-ID:20240102T080000Z\r\n",
       {"2024-01-01T09:00:00+01:00", "2024-01-03T09:00:00+01:00", "2024-01-10"}},
      {"timed series, the instant in another zone", timed, "RECURRENCE-ID;TZID=America/New_York:20240102T030000\r\n",
       {"2024-01-01T09:00:00+01:00", "2024-01-03T09:00:00+01:00", "2024-01-10"}},
      {"timed series, a date", timed, "RECURRENCE-ID;VALUE=DATE:20240102\r\n",
       {"2024-01-01T09:00:00+01:00", "2024-01-03T09:00:00+01:00", "2024-01-10"}},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // The override is all-day even where the series is timed, so the moved occurrence is listed as
    // the plain day 2024-01-10 in all five cases.
    writeItem("moved.ics", vevent(c.series + "SUMMARY:Series\r\n") +
                               vevent(c.recurrenceId + "DTSTART;VALUE=DATE:20240110\r\nDTEND;VALUE=DATE:20240111\r\n"
                                                       "SUMMARY:Moved\r\n"));
    EXPECT_EQ(starts("2023-12-01", "2024-02-01"), std::vector<std::string>(c.starts.begin(), c.starts.end()));
    // The moved occurrence is changed where it is, not added beside it.
    const std::vector<Event> found = window("2024-01-05", "2024-02-01");
    ASSERT_EQ(found.size(), 1u);
    Event moved = found[0];
    // The occurrence keeps the start the series gave it, local midnight or 09:00, not the instant
    // as the RECURRENCE-ID wrote it and not the new day. A save needs it to know which occurrence
    // is meant.
    EXPECT_EQ(moved.occurrenceDate, c.series == allDay ? at("2024-01-02") : at("2024-01-02T09:00"));
    moved.title = "Moved again";
    store.saveEvent(moved, Span::thisEvent);
    const std::string text = test::readText(folder / "moved.ics");
    // The first and the last position are equal when the name does not occur twice, so this rules
    // out a second override written beside the first.
    EXPECT_EQ(text.find("RECURRENCE-ID"), text.rfind("RECURRENCE-ID")) << text;
    // Still 1, 3 and 10 January: the save has neither brought back the occurrence of the 2nd nor
    // duplicated the moved one.
    EXPECT_EQ(window("2023-12-01", "2024-02-01").size(), 3u);
    EXPECT_EQ(window("2024-01-05", "2024-02-01").at(0).title, "Moved again");
  }
}

struct LaterCase {
  const char* name;
  std::string body;
  std::vector<const char*> occurrences;  // start, end, title
};

// The override gives later occurrences three things: its shift from the start it names, its length
// and its title. Later starts are shifted from where the series puts them, so a second override of
// this kind replaces the first and does not add to it.
TEST_F(SeriesDates, AnOverrideOfThisAndFutureChangesEveryLaterOccurrence) {
  const std::string series = vevent(
      "DTSTART;TZID=Europe/Paris:20240101T090000\r\nDTEND;TZID=Europe/Paris:20240101T100000\r\n"
      "RRULE:FREQ=DAILY;COUNT=6\r\nSUMMARY:Series\r\n");
  // Moves 09:00 to 11:00 and shortens the hour to 30 minutes. The fourth occurrence, due on 4
  // January at 09:00, therefore runs from 11:00 to 11:30.
  const std::string later = vevent(
      "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Paris:20240103T090000\r\n"
      "DTSTART;TZID=Europe/Paris:20240103T110000\r\nDTEND;TZID=Europe/Paris:20240103T113000\r\nSUMMARY:Changed\r\n");
  // In the second case the last override names 08:00 UTC, 09:00 in Paris, and starts at 08:00: an
  // hour earlier, two hours long. 6 January then runs from 08:00 to 10:00, counted from the
  // series' 09:00 and not from the 11:00 of the earlier change. The single override counts for the
  // 4th alone. In the all-day case 8 January moves to the 10th, so the 15th becomes the 17th and
  // the RDATE of the 20th the 22nd, each now two days long.
  const std::vector<LaterCase> cases = {
      {"alone",
       series + later,
       {"2024-01-01T09:00:00+01:00 2024-01-01T10:00:00+01:00 Series",
        "2024-01-02T09:00:00+01:00 2024-01-02T10:00:00+01:00 Series",
        "2024-01-03T11:00:00+01:00 2024-01-03T11:30:00+01:00 Changed",
        "2024-01-04T11:00:00+01:00 2024-01-04T11:30:00+01:00 Changed",
        "2024-01-05T11:00:00+01:00 2024-01-05T11:30:00+01:00 Changed",
        "2024-01-06T11:00:00+01:00 2024-01-06T11:30:00+01:00 Changed"}},
      {"with a single override after it and a later change taking over",
       series + later +
           vevent("RECURRENCE-ID;TZID=Europe/Paris:20240104T090000\r\n"
                  "DTSTART;TZID=Europe/Paris:20240104T150000\r\nDTEND;TZID=Europe/Paris:20240104T160000\r\nSUMMARY:Single\r\n") +
           vevent("RECURRENCE-ID;RANGE=THISANDFUTURE:20240105T080000Z\r\n"
                  "DTSTART;TZID=Europe/Paris:20240105T080000\r\nDTEND;TZID=Europe/Paris:20240105T100000\r\nSUMMARY:Last\r\n"),
       {"2024-01-01T09:00:00+01:00 2024-01-01T10:00:00+01:00 Series",
        "2024-01-02T09:00:00+01:00 2024-01-02T10:00:00+01:00 Series",
        "2024-01-03T11:00:00+01:00 2024-01-03T11:30:00+01:00 Changed",
        "2024-01-04T15:00:00+01:00 2024-01-04T16:00:00+01:00 Single",
        "2024-01-05T08:00:00+01:00 2024-01-05T10:00:00+01:00 Last",
        "2024-01-06T08:00:00+01:00 2024-01-06T10:00:00+01:00 Last"}},
      {"all-day, moved two days later, over an RDATE too",
       vevent("DTSTART;VALUE=DATE:20240101\r\nDTEND;VALUE=DATE:20240102\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
              "RDATE;VALUE=DATE:20240120\r\nSUMMARY:Weekly\r\n") +
           vevent("RECURRENCE-ID;RANGE=THISANDFUTURE;VALUE=DATE:20240108\r\n"
                  "DTSTART;VALUE=DATE:20240110\r\nDTEND;VALUE=DATE:20240112\r\nSUMMARY:Later\r\n"),
       {"2024-01-01 2024-01-02 Weekly", "2024-01-10 2024-01-12 Later", "2024-01-17 2024-01-19 Later",
        "2024-01-22 2024-01-24 Later"}},
  };
  for (const LaterCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    writeItem("later.ics", c.body);
    std::vector<std::string> found;
    for (const Event& e : window("2023-12-01", "2024-02-01")) {
      // For an all-day event this is the day after its last, the same day DTEND names, so an event
      // of 10 and 11 January reads "2024-01-10 2024-01-12".
      const Instant end = event_items::exclusiveEnd(e);
      found.push_back(e.allDay ? *isoDay(e.start) + " " + *isoDay(end) + " " + e.title
                               : localDateTimeText(*e.start) + " " + localDateTimeText(end) + " " + e.title);
    }
    EXPECT_EQ(found, std::vector<std::string>(c.occurrences.begin(), c.occurrences.end()));
  }
  // A window that holds only a shifted occurrence, not where it was first scheduled.
  fresh();
  writeItem("later.ics", series + later);
  // On 6 January the series itself would run from 09:00 to 10:00, before this window opens at
  // 10:30; the shift puts the occurrence at 11:00. A search that picked occurrences by their
  // unshifted time would miss it.
  EXPECT_EQ(starts("2024-01-06T10:30", "2024-01-06T12:00"), std::vector<std::string>{"2024-01-06T11:00:00+01:00"});
}

// One occurrence changed or removed alone where an override of it and every later one stands:
// the later ones keep what that override gave them.
TEST_F(SeriesDates, AnOverrideOfThisAndFutureChangedForItsOccurrenceAloneLeavesTheLaterOnes) {
  // Six daily occurrences from 1 January: the first two as the series has them, those from the 3rd
  // on shifted to 11:00 and retitled, and the 5th with an override of its own. X-KEEP stands in
  // the range override alone, so finding it later shows that those lines survived.
  const std::string body =
      vevent("DTSTART;TZID=Europe/Paris:20240101T090000\r\nDTEND;TZID=Europe/Paris:20240101T100000\r\n"
             "RRULE:FREQ=DAILY;COUNT=6\r\nSUMMARY:Series\r\n") +
      vevent("RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Paris:20240103T090000\r\n"
             "DTSTART;TZID=Europe/Paris:20240103T110000\r\nDTEND;TZID=Europe/Paris:20240103T113000\r\n"
             "SUMMARY:Changed\r\nX-KEEP:carried\r\n") +
      vevent("RECURRENCE-ID;TZID=Europe/Paris:20240105T090000\r\n"
             "DTSTART;TZID=Europe/Paris:20240105T150000\r\nDTEND;TZID=Europe/Paris:20240105T160000\r\nSUMMARY:Single\r\n");
  // Reads the store anew at each call, so it is called after the change and shows what was
  // written.
  const auto listed = [this] {
    std::vector<std::string> found;
    for (const Event& e : window("2023-12-01", "2024-02-01")) {
      found.push_back(localDateTimeText(*e.start) + " " + localDateTimeText(*e.end) + " " + e.title);
    }
    return found;
  };
  // These rows must come out the same in both cases, including the 5th, whose own override still
  // goes before the one for all later occurrences.
  const std::vector<std::string> later = {"2024-01-04T11:00:00+01:00 2024-01-04T11:30:00+01:00 Changed",
                                          "2024-01-05T15:00:00+01:00 2024-01-05T16:00:00+01:00 Single",
                                          "2024-01-06T11:00:00+01:00 2024-01-06T11:30:00+01:00 Changed"};
  const std::vector<std::string> before = {"2024-01-01T09:00:00+01:00 2024-01-01T10:00:00+01:00 Series",
                                           "2024-01-02T09:00:00+01:00 2024-01-02T10:00:00+01:00 Series"};
  // The third list holds the rows expected for 3 January after the change; it is empty when that
  // occurrence is removed.
  struct Case {
    const char* name;
    bool remove;
    std::vector<std::string> third;
  };
  const std::vector<Case> cases = {
      {"retitled", false, {"2024-01-03T11:00:00+01:00 2024-01-03T11:30:00+01:00 T3 only"}},
      {"removed", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    const fs::path file = writeItem("later.ics", body);
    Event third = window("2024-01-03", "2024-01-04").at(0);
    // The range override supplies this occurrence, so the change that follows falls on the very
    // one the override is anchored to.
    ASSERT_EQ(third.title, "Changed");
    if (c.remove) {
      store.removeEvent(third, Span::thisEvent);
    } else {
      third.title = "T3 only";
      store.saveEvent(third, Span::thisEvent);
    }
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), c.third.begin(), c.third.end());
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(listed(), expected) << test::readText(file);
    // The later occurrences still take their time and title from the range override, so its lines
    // have to stay in the file although its own occurrence was changed or removed.
    EXPECT_NE(test::readText(file).find("X-KEEP:carried"), std::string::npos);
  }
}

// The changes of a series of an RRULE and RDATEs: one occurrence, this and later ones, the
// whole series moved; what a change does not touch stays as written.
struct DatedSeries : SeriesDates {
  // Five occurrences in April 2024: the rule gives the Mondays 1 and 8, the RDATEs the Wednesdays
  // 3 and 10, and the period Friday 12 from 09:00 to 12:00 in Paris. The period lasts three hours
  // and the others one, which shows whether a change keeps each length.
  const std::string lines =
      "DTSTART;TZID=Europe/Paris:20240401T090000\r\nDTEND;TZID=Europe/Paris:20240401T100000\r\n"
      "RRULE:FREQ=WEEKLY;COUNT=2\r\n"
      "RDATE;TZID=Europe/Paris:20240403T090000,20240410T090000\r\n"
      "RDATE;VALUE=PERIOD:20240412T070000Z/20240412T100000Z\r\n"
      "X-KEEP-ME;X-P=1:left as it is\r\nSUMMARY:Dated\r\n";
  // Written while the fixture is constructed, so each test starts with this file in place. Members
  // are initialised in the order they are declared: the text has to stay above the file.
  fs::path file = writeItem("dated.ics", vevent(lines));

  // Matches the exact start and not just the day. A gtest ASSERT cannot be used in a function that
  // returns a value, so a miss is recorded as a failure and the test goes on with an empty event.
  Event occurrenceAt(const char* start) {
    for (const Event& e : window("2024-03-01", "2024-05-01")) {
      if (e.start == at(start)) return e;
    }
    ADD_FAILURE() << "no occurrence at " << start;
    return {};
  }
};

TEST_F(DatedSeries, OneRdateOccurrenceChangedOrRemoved) {
  Event third = occurrenceAt("2024-04-08T09:00");
  EXPECT_EQ(starts("2024-03-01", "2024-05-01"),
            (std::vector<std::string>{"2024-04-01T09:00:00+02:00", "2024-04-03T09:00:00+02:00", "2024-04-08T09:00:00+02:00",
                                      "2024-04-10T09:00:00+02:00", "2024-04-12T09:00:00+02:00"}));
  Event wednesday = occurrenceAt("2024-04-03T09:00");
  wednesday.title = "Moved";
  wednesday.start = at("2024-04-03T14:00");
  wednesday.end = at("2024-04-03T15:00");
  store.saveEvent(wednesday, Span::thisEvent);
  // The 12th comes from the PERIOD value, so this removes an occurrence that the rule does not
  // produce.
  store.removeEvent(occurrenceAt("2024-04-12T09:00"), Span::thisEvent);
  EXPECT_EQ(starts("2024-03-01", "2024-05-01"),
            (std::vector<std::string>{"2024-04-01T09:00:00+02:00", "2024-04-03T14:00:00+02:00", "2024-04-08T09:00:00+02:00",
                                      "2024-04-10T09:00:00+02:00"}));
  const std::string text = test::readText(file);
  // The RDATE lines stay exactly as written although one of their dates was moved and another
  // removed, so both changes have to be recorded beside them and not by editing the lists.
  for (const char* kept : {"RDATE;TZID=Europe/Paris:20240403T090000,20240410T090000\r\n", "X-KEEP-ME;X-P=1:left as it is\r\n",
                           "RDATE;VALUE=PERIOD:20240412T070000Z/20240412T100000Z\r\n"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << text;
  }
  EXPECT_EQ(third.title, "Dated");
}

// The series is cut at 10 April. The old item keeps the 1st, 3rd and 8th; the new one takes the
// 10th and the 12th with the new title, and Friday's period still lasts three hours.
TEST_F(DatedSeries, ThisAndLaterOnesSplitTheDatesAtTheOccurrence) {
  Event fourth = occurrenceAt("2024-04-10T09:00");
  fourth.title = "Later";
  const Event rest = store.saveEvent(fourth, Span::futureEvents);
  // The occurrences from the cut on become an item of their own, and the returned event is the one
  // that belongs to it.
  EXPECT_NE(rest.itemId, fourth.itemId);
  std::vector<std::string> found;
  for (const Event& e : window("2024-03-01", "2024-05-01")) {
    found.push_back(localDateTimeText(*e.start) + " " + localDateTimeText(*e.end) + " " + e.title);
  }
  EXPECT_EQ(found, (std::vector<std::string>{
                       "2024-04-01T09:00:00+02:00 2024-04-01T10:00:00+02:00 Dated",
                       "2024-04-03T09:00:00+02:00 2024-04-03T10:00:00+02:00 Dated",
                       "2024-04-08T09:00:00+02:00 2024-04-08T10:00:00+02:00 Dated",
                       "2024-04-10T09:00:00+02:00 2024-04-10T10:00:00+02:00 Later",
                       "2024-04-12T09:00:00+02:00 2024-04-12T12:00:00+02:00 Later",
                   }));
  const std::string text = test::readText(file);
  // Dates from the cut on must leave the old file, or both items would list them.
  EXPECT_EQ(text.find("20240410T090000"), std::string::npos) << text;
  EXPECT_EQ(text.find("20240412T070000Z"), std::string::npos) << text;
  EXPECT_NE(text.find("X-KEEP-ME;X-P=1:left as it is\r\n"), std::string::npos) << text;

  store.removeEvent(occurrenceAt("2024-04-03T09:00"), Span::futureEvents);
  // Cutting again at the 3rd leaves the first occurrence. The window ends on the 9th to keep out
  // the item split off before, which begins on the 10th.
  EXPECT_EQ(starts("2024-03-01", "2024-04-09"), std::vector<std::string>{"2024-04-01T09:00:00+02:00"});
}

// This and later occurrences changed from an RDATE's occurrence: the rest keeps its rule's own
// starts (Mondays, from the series' anchor) and its RDATEs as RDATEs, a period's length with them.
TEST_F(SeriesDates, ThisAndLaterOnesFromAnRdateKeepTheRulesOwnStarts) {
  struct Case {
    const char* name;
    const char* rdate;
    std::vector<std::string> expected;  // start end title
    int laterHours = 0;                 // the occurrence moved by that many hours, keeping its length
  };
  // The rule gives Mondays 3, 10 and 17 June, and the RDATE adds Wednesday 5. After a cut at
  // Wednesday the rest must still fall on the 10th and 17th, not on Wednesdays counted from the
  // 5th. Moved an hour, the period runs from 10:00 to 13:00 and the Mondays from 10:00 to 11:00:
  // all shift alike, each with its own length, while 3 June stays.
  const std::vector<Case> cases = {
      {"a period, moved an hour later", "RDATE;VALUE=PERIOD:20240605T070000Z/20240605T100000Z",
       {"2024-06-03T09:00:00+02:00 2024-06-03T10:00:00+02:00 Weekly",
        "2024-06-05T10:00:00+02:00 2024-06-05T13:00:00+02:00 Renamed",
        "2024-06-10T10:00:00+02:00 2024-06-10T11:00:00+02:00 Renamed",
        "2024-06-17T10:00:00+02:00 2024-06-17T11:00:00+02:00 Renamed"},
       1},
      {"a date-time", "RDATE;TZID=Europe/Paris:20240605T090000",
       {"2024-06-03T09:00:00+02:00 2024-06-03T10:00:00+02:00 Weekly",
        "2024-06-05T09:00:00+02:00 2024-06-05T10:00:00+02:00 Renamed",
        "2024-06-10T09:00:00+02:00 2024-06-10T10:00:00+02:00 Renamed",
        "2024-06-17T09:00:00+02:00 2024-06-17T10:00:00+02:00 Renamed"}},
      {"a period", "RDATE;VALUE=PERIOD:20240605T070000Z/20240605T100000Z",
       {"2024-06-03T09:00:00+02:00 2024-06-03T10:00:00+02:00 Weekly",
        "2024-06-05T09:00:00+02:00 2024-06-05T12:00:00+02:00 Renamed",
        "2024-06-10T09:00:00+02:00 2024-06-10T10:00:00+02:00 Renamed",
        "2024-06-17T09:00:00+02:00 2024-06-17T10:00:00+02:00 Renamed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    writeItem("weekly.ics", vevent(std::string("DTSTART;TZID=Europe/Paris:20240603T090000\r\n"
                                               "DTEND;TZID=Europe/Paris:20240603T100000\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n") +
                                   c.rdate + "\r\nSUMMARY:Weekly\r\n"));
    Event wednesday = window("2024-06-05", "2024-06-06").at(0);
    wednesday.title = "Renamed";
    *wednesday.start += std::chrono::hours(c.laterHours);
    *wednesday.end += std::chrono::hours(c.laterHours);
    const Event saved = store.saveEvent(wednesday, Span::futureEvents);
    // The returned event is the occurrence that was edited, although the first start of the rule
    // in the rest is the Monday after it.
    EXPECT_EQ(saved.start, wednesday.start);
    EXPECT_EQ(saved.title, "Renamed");
    std::vector<std::string> found;
    for (const Event& e : window("2024-06-01", "2024-07-01")) {
      found.push_back(localDateTimeText(*e.start) + " " + localDateTimeText(*e.end) + " " + e.title);
    }
    EXPECT_EQ(found, c.expected);
  }
}

// A change for this and later occurrences made at the first one covers the whole series. The shift
// of two hours reaches the rule's starts, the plain RDATEs and the period, which goes from
// 09:00-12:00 to 11:00-14:00 and so keeps its three hours.
TEST_F(DatedSeries, MovingTheWholeSeriesMovesItsDates) {
  Event first = occurrenceAt("2024-04-01T09:00");
  first.start = at("2024-04-01T11:00");
  first.end = at("2024-04-01T12:00");
  store.saveEvent(first, Span::futureEvents);
  std::vector<std::string> found;
  for (const Event& e : window("2024-03-01", "2024-05-01")) {
    found.push_back(localDateTimeText(*e.start) + " " + localDateTimeText(*e.end));
  }
  EXPECT_EQ(found, (std::vector<std::string>{
                       "2024-04-01T11:00:00+02:00 2024-04-01T12:00:00+02:00",
                       "2024-04-03T11:00:00+02:00 2024-04-03T12:00:00+02:00",
                       "2024-04-08T11:00:00+02:00 2024-04-08T12:00:00+02:00",
                       "2024-04-10T11:00:00+02:00 2024-04-10T12:00:00+02:00",
                       "2024-04-12T11:00:00+02:00 2024-04-12T14:00:00+02:00",
                   }));
  EXPECT_NE(test::readText(file).find("X-KEEP-ME;X-P=1:left as it is\r\n"), std::string::npos);
}

// With no rule there is no UNTIL or COUNT to shorten, so removing the rest has to work on the
// dates themselves.
TEST_F(SeriesDates, ASeriesOfDatesAloneChangesOneOccurrenceOrTheRest) {
  writeItem("dates.ics", vevent("DTSTART;VALUE=DATE:20240812\r\nDTEND;VALUE=DATE:20240813\r\n"
                                "RDATE;VALUE=DATE:20240814,20240816,20240818\r\nSUMMARY:Fair\r\n"));
  std::vector<Event> found = window("2024-08-01", "2024-09-01");
  ASSERT_EQ(found.size(), 4u);
  // Each occurrence has an id of its own that finds it again.
  std::set<std::string> ids;
  for (const Event& e : found) ids.insert(eventIdOf(e));
  EXPECT_EQ(ids.size(), 4u);
  // An id leads back to its own occurrence, here 16 August, and not to the start of the series.
  EXPECT_EQ(resolveEvent(store, eventIdOf(found[2])).start, found[2].start);
  Event second = found[1];
  second.title = "Fair, second day";
  store.saveEvent(second, Span::thisEvent);
  // The list is read again after the save. The last occurrence, 18 August, is the one removed, so
  // "this and later" takes away just that day and leaves the 12th, 14th and 16th.
  store.removeEvent(window("2024-08-01", "2024-09-01").at(3), Span::futureEvents);
  found = window("2024-08-01", "2024-09-01");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[1].title, "Fair, second day");
  EXPECT_EQ(*isoDay(found[2].start), "2024-08-16");
  EXPECT_TRUE(isRecurring(found[0]));
}

// Each date is written as an event with a UID of its own: the series' UID and the start in UTC. 12
// August begins at midnight in Paris, which is 22:00 UTC on the 11th, hence
// "dated-20240811T220000Z".
TEST_F(SeriesDates, ASeriesOfDatesAloneIsExportedOccurrenceByOccurrence) {
  writeItem("dates.ics", vevent("DTSTART;VALUE=DATE:20240812\r\nDTEND;VALUE=DATE:20240813\r\n"
                                "RDATE;VALUE=DATE:20240814,20240816\r\nSUMMARY:Fair\r\n"));
  const std::string ics = exportICS(store, window("2024-08-01", "2024-09-01"), false)["ics"].get<std::string>();
  for (const char* line : {"UID:dated-20240811T220000Z\r\n", "UID:dated-20240813T220000Z\r\n", "UID:dated-20240815T220000Z\r\n",
                           "DTSTART;VALUE=DATE:20240816\r\n"}) {
    EXPECT_NE(ics.find(line), std::string::npos) << line << ics;
  }
}

#ifdef MIRL_RECURRING_ICAL_EVENTS
// Other readers' files of these kinds, and our own, read as python3-recurring-ical-events reads
// them. It keeps RANGE=THISANDFUTURE to the one occurrence and stops at any PERIOD value, so
// files of those kinds are not among them.
TEST_F(SeriesDates, OccurrencesAgreeWithRecurringIcalEvents) {
  const std::vector<std::string> corpus = {
      "khal/event_dt_rd.ics", "khal/event_dt_two_rd.ics", "khal/event_d_rdate.ics", "khal/event_rdate_no_value.ics"};
  for (const std::string& name : corpus) {
    SCOPED_TRACE(name);
    fresh();
    const fs::path file = copyCorpus(name);
    const auto ours = test::occurrenceTexts(window("1990-01-01", "2030-01-01"), OccurrenceParts::startEndTitle);
    // Two empty lists would agree as well, so a file that yields nothing must not pass as a match.
    EXPECT_FALSE(ours.empty());
    // The reference reader gets the same range as our window, 1990 to 2030; if the two differed,
    // an endless series would give lists of different length.
    EXPECT_EQ(ours, test::theirOccurrences(file, home.path(), "1990, 1, 1", "2030, 1, 1", OccurrenceParts::startEndTitle));
  }
  // The second body gives 1, 8, 12 and 15 April: the RDATE of the 8th repeats a start of the rule,
  // 07:00 UTC on the 12th is 09:00 in Paris, and EXDATE cancels the RDATE of the 17th.
  const std::vector<std::string> own = {
      vevent("DTSTART;VALUE=DATE:20240101\r\nDTEND;VALUE=DATE:20240102\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:S\r\n") +
          vevent("RECURRENCE-ID;TZID=America/New_York:20240102T000000\r\nDTSTART;VALUE=DATE:20240110\r\n"
                 "DTEND;VALUE=DATE:20240111\r\nSUMMARY:M\r\n"),
      vevent("DTSTART;TZID=Europe/Paris:20240401T090000\r\nDTEND;TZID=Europe/Paris:20240401T100000\r\n"
             "RRULE:FREQ=WEEKLY;UNTIL=20240415T070000Z\r\nRDATE;TZID=Europe/Paris:20240408T090000,20240417T090000\r\n"
             "RDATE:20240412T070000Z\r\nEXDATE;TZID=Europe/Paris:20240417T090000\r\nSUMMARY:R\r\n"),
  };
  for (const std::string& body : own) {
    SCOPED_TRACE(body);
    fresh();
    const fs::path file = writeItem("own.ics", body);
    const auto ours = test::occurrenceTexts(window("2023-01-01", "2025-01-01"), OccurrenceParts::startEndTitle);
    EXPECT_EQ(ours, test::theirOccurrences(file, home.path(), "2023, 1, 1", "2025, 1, 1", OccurrenceParts::startEndTitle));
  }
}
#endif

}  // namespace
}  // namespace mirl
