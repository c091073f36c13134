// Series whose RDATE or EXDATE lines list hundreds of values, as calendar exports and CalDAV
// servers write them for series with many added or cancelled occurrences: every value counts
// when listing, an edit that leaves the list alone leaves its line as written, and one that
// rewrites the list keeps every value it did not mean to drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "bridge/dates.h"
#include "event_fixture.h"
#include "recurring_ical_events.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

constexpr int listed = 600;  // values on the one long line

// Every series here starts on 1 January 2020 at 09:00 in Paris and lasts an hour.
const std::string firstHour =
    "DTSTART;TZID=Europe/Paris:20200101T090000\r\nDTEND;TZID=Europe/Paris:20200101T100000\r\n";

// The VEVENT of such a series with `lines` (its rule and dates).
std::string seriesWith(const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:long\r\nDTSTAMP:20200101T000000Z\r\n" + firstHour + lines +
         "SUMMARY:Daily\r\nEND:VEVENT\r\n";
}

// The calendar day `offset` days after 1 January 2020, as "2020-01-01" or, compact, "20200101".
std::string dayText(int offset, bool compact = false) {
  const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::year{2020} / 1 / 1} +
                                        std::chrono::days{offset}};
  char text[16];
  std::snprintf(text, sizeof text, compact ? "%04d%02u%02u" : "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

Instant wallTime(int offset, const char* clock) { return *parseDate((dayText(offset) + "T" + clock).c_str()); }

// One line of `name` holding the time 09:00 in Paris of every day `days` gives.
std::string longLine(const char* name, const std::vector<int>& days) {
  std::string line = std::string(name) + ";TZID=Europe/Paris:";
  for (std::size_t i = 0; i < days.size(); ++i) line += (i > 0 ? "," : "") + dayText(days[i], true) + "T090000";
  return line + "\r\n";
}

std::vector<int> daysWhere(int count, const std::function<bool(int)>& keep) {
  std::vector<int> days;
  for (int day = 0; day < count; ++day) {
    if (keep(day)) days.push_back(day);
  }
  return days;
}

std::vector<int> without(std::vector<int> days, int day) {
  days.erase(std::find(days.begin(), days.end(), day));
  return days;
}

struct LongDateLists : test::StoreFixture {
  test::ZoneScope zone{"Europe/Paris"};

  std::vector<Event> all() {
    auto found = store.events(*parseDate("2019-01-01"), *parseDate("2024-01-01"), std::nullopt, 100000);
    std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
    return found;
  }

  std::vector<std::string> starts() {
    std::vector<std::string> texts;
    for (const Event& e : all()) texts.push_back(localDateTimeText(*e.start));
    return texts;
  }

  Event occurrenceOn(int day) {
    const Instant start = wallTime(day, "09:00");
    for (const Event& e : all()) {
      if (e.start == start) return e;
    }
    ADD_FAILURE() << "no occurrence on " << dayText(day);
    return {};
  }

  void rename(int day, const char* title) {
    Event e = occurrenceOn(day);
    e.title = title;
    store.saveEvent(e, Span::futureEvents);
  }

  void moveAnHourLater() {
    Event e = occurrenceOn(0);
    *e.start += std::chrono::hours(1);
    *e.end += std::chrono::hours(1);
    store.saveEvent(e, Span::futureEvents);
  }

  // The texts of the item files of the calendar, together.
  std::string folderText() const {
    std::string text;
    for (const auto& entry : fs::directory_iterator(folder)) text += test::readText(entry.path());
    return text;
  }
};

std::vector<std::string> startsOn(const std::vector<int>& days, const char* clock = "09:00") {
  std::vector<std::string> texts;
  for (const int day : days) texts.push_back(localDateTimeText(wallTime(day, clock)));
  return texts;
}

struct ListEdit {
  const char* name;
  std::function<void(LongDateLists&)> edit;
  std::vector<int> days;  // the occurrences after the edit, at 09:00 unless `clock` says otherwise
  bool lineKept;          // the long line is in the file byte for byte afterwards
  const char* clock = "09:00";
};

void runEdits(LongDateLists& f, const std::string& rule, const std::string& line, const std::vector<int>& before,
              const std::vector<ListEdit>& edits) {
  for (const ListEdit& c : edits) {
    SCOPED_TRACE(c.name);
    fs::remove_all(f.folder);
    fs::create_directories(f.folder);
    f.writeItem("long.ics", seriesWith(rule + line));
    ASSERT_EQ(f.starts(), startsOn(before));
    c.edit(f);
    EXPECT_EQ(f.starts(), startsOn(c.days, c.clock));
    EXPECT_EQ(f.folderText().find(line) != std::string::npos, c.lineKept);
  }
}

TEST_F(LongDateLists, EveryValueOfALongExdateLineTakesOutItsOccurrence) {
  // A daily series of 1300 days, the odd days of its first 1200 cancelled on one line.
  const std::string rule = "RRULE:FREQ=DAILY;COUNT=1300\r\n";
  const std::vector<int> cancelled = daysWhere(2 * listed, [](int day) { return day % 2 == 1; });
  ASSERT_EQ(cancelled.size(), static_cast<std::size_t>(listed));
  const auto held = [&](int count) {
    return daysWhere(count, [&](int day) { return !std::binary_search(cancelled.begin(), cancelled.end(), day); });
  };
  const std::vector<int> before = held(1300);
  runEdits(*this, rule, longLine("EXDATE", cancelled), before,
           {
               {"the whole series renamed", [](LongDateLists& f) { f.rename(0, "Renamed"); }, before, true},
               {"one more occurrence removed",
                [](LongDateLists& f) { f.store.removeEvent(f.occurrenceOn(1250), Span::thisEvent); },
                without(before, 1250), false},
               {"one occurrence changed",
                [](LongDateLists& f) {
                  Event e = f.occurrenceOn(1100);
                  e.title = "Once";
                  f.store.saveEvent(e, Span::thisEvent);
                },
                before, true},
               {"the series moved an hour later", [](LongDateLists& f) { f.moveAnHourLater(); }, before, false,
                "10:00"},
               {"this and later ones renamed", [](LongDateLists& f) { f.rename(600, "Later"); }, before, false},
               {"this and later ones removed",
                [](LongDateLists& f) { f.store.removeEvent(f.occurrenceOn(1100), Span::futureEvents); }, held(1100),
                false},
           });
}

TEST_F(LongDateLists, EveryValueOfALongRdateLineAddsAnOccurrence) {
  // An occurrence on each of the 600 days after the start, all on one line.
  const std::vector<int> added = daysWhere(listed + 1, [](int day) { return day > 0; });
  const std::vector<int> before = daysWhere(listed + 1, [](int) { return true; });
  runEdits(*this, "", longLine("RDATE", added), before,
           {
               {"the whole series renamed", [](LongDateLists& f) { f.rename(0, "Renamed"); }, before, true},
               {"one occurrence removed",
                [](LongDateLists& f) { f.store.removeEvent(f.occurrenceOn(550), Span::thisEvent); },
                without(before, 550), true},
               {"the series moved an hour later", [](LongDateLists& f) { f.moveAnHourLater(); }, before, false,
                "10:00"},
               {"this and later ones renamed", [](LongDateLists& f) { f.rename(300, "Later"); }, before, false},
               {"this and later ones removed",
                [](LongDateLists& f) { f.store.removeEvent(f.occurrenceOn(560), Span::futureEvents); },
                daysWhere(560, [](int) { return true; }), false},
           });
}

TEST_F(LongDateLists, ThisAndLaterOnesTakeTheirShareOfTheList) {
  const std::vector<int> cancelled = daysWhere(2 * listed, [](int day) { return day % 2 == 1; });
  writeItem("long.ics", seriesWith("RRULE:FREQ=DAILY;COUNT=1300\r\n" + longLine("EXDATE", cancelled)));
  rename(600, "Later");
  const std::vector<Event> found = all();
  std::vector<std::string> texts;
  for (const Event& e : found) {
    texts.push_back(localDateTimeText(*e.start));
    EXPECT_EQ(e.title, *e.start < wallTime(600, "00:00") ? "Daily" : "Later") << texts.back();
  }
  EXPECT_EQ(texts, startsOn(daysWhere(1300, [](int day) { return day % 2 == 0 || day >= 2 * listed; })));
  // Each cancelled day is written once, in the file of the part of the series it belongs to.
  const std::string text = folderText();
  for (const int day : cancelled) {
    const std::string value = dayText(day, true) + "T090000";
    EXPECT_EQ(text.find(value), text.rfind(value)) << value;
    EXPECT_NE(text.find(value), std::string::npos) << value;
  }
}

TEST_F(LongDateLists, AValueNoneCanReadCostsOnlyItself) {
  struct ValueCase {
    const char* name;
    const char* line;
    std::vector<int> days;
  };
  const std::vector<ValueCase> cases = {
      {"a word among times", "EXDATE;TZID=Europe/Paris:20200102T090000,garbage,20200104T090000\r\n", {0, 2, 4}},
      {"empty values and blanks", "EXDATE;TZID=Europe/Paris:,20200102T090000,, 20200104T090000 ,\r\n", {0, 2, 4}},
      {"a quoted zone name with a comma", "RDATE;TZID=\"Europe/Paris,x\":20200110T090000,garbage,20200111T090000\r\n",
       {0, 1, 2, 3, 4, 9, 10}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeItem("bad.ics", seriesWith(std::string("RRULE:FREQ=DAILY;COUNT=5\r\n") + c.line));
    EXPECT_EQ(starts(), startsOn(c.days));
  }
}

#ifdef MIRL_RECURRING_ICAL_EVENTS
// python3-recurring-ical-events reads every value of a line: the long lists as written, and as
// a removal of one more occurrence rewrites them, list what it lists.
TEST_F(LongDateLists, OccurrencesAgreeWithRecurringIcalEvents) {
  const std::vector<std::string> bodies = {
      "RRULE:FREQ=DAILY;COUNT=1300\r\n" + longLine("EXDATE", daysWhere(2 * listed, [](int day) { return day % 2 == 1; })),
      longLine("RDATE", daysWhere(listed + 1, [](int day) { return day > 0; })),
  };
  for (const std::string& body : bodies) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = writeItem("long.ics", seriesWith(body));
    const auto agree = [&] {
      const auto ours = test::occurrenceTexts(all(), test::OccurrenceParts::startEndTitle);
      EXPECT_EQ(ours, test::theirOccurrences(file, home.path(), "2019, 1, 1", "2024, 1, 1",
                                             test::OccurrenceParts::startEndTitle));
    };
    agree();
    store.removeEvent(occurrenceOn(550), Span::thisEvent);
    agree();
  }
}

// A file DAVx5 wrote: its EXDATE line of nine values is folded in the middle of the last one.
// Each of them takes out its occurrence, as written, after one occurrence is changed (which
// leaves the line as it was) and after one more is removed.
TEST_F(LongDateLists, ARealFileOfADateListAgreesWithRecurringIcalEvents) {
  const fs::path file = folder / "issue_20_exdate_ignored.ics";
  fs::copy_file(fs::path(MIRL_DATE_LISTS_DIR) / file.filename(), file);
  const std::string written = test::readText(file);
  const auto agree = [&] {
    const auto ours = test::occurrenceTexts(all(), test::OccurrenceParts::startEndTitle);
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, test::theirOccurrences(file, home.path(), "2019, 1, 1", "2024, 1, 1",
                                           test::OccurrenceParts::startEndTitle));
  };
  agree();
  const std::vector<Event> found = all();
  ASSERT_GE(found.size(), 2u);
  Event second = found[1];
  second.title = "Renamed";
  store.saveEvent(second, Span::thisEvent);
  agree();
  const std::string line = written.substr(written.find("EXDATE:"), written.find("CLASS:") - written.find("EXDATE:"));
  EXPECT_NE(test::readText(file).find(line), std::string::npos) << line;
  store.removeEvent(all().at(2), Span::thisEvent);
  agree();
}
#endif

}  // namespace
}  // namespace mirl
