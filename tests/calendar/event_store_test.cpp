// Events in the vdir store: reading foreign files, saving and removing with both spans, moving,
// unreadable files, and concurrent saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "bridge/dates.h"
#include "platform/linux/calendar_store/event_items.h"
#include "event_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// The text has to be one parseDate accepts, since the result is dereferenced directly. Text
// without an offset is read on the local clock, so the same literal gives another instant under
// another ZoneScope; text ending in Z does not move.
Instant at(const char* text) { return *parseDate(text); }

// Local times and offsets expected below hold because the zone is pinned to Berlin for the whole
// test. The base class is constructed before this member, so its own setup runs before the zone is
// set.
struct EventStoreTest : test::StoreFixture {
  test::ZoneScope zone{"Europe/Berlin"};

  // Asks for every calendar (nullopt), with a limit far above what these tests create, so nothing
  // is cut. The sort is needed because the store answers file by file, not by time. Events with
  // equal starts may come out in either order, so tests that index the result need distinct
  // starts.
  std::vector<Event> window(const char* from, const char* to) {
    auto found = store.events(at(from), at(to), std::nullopt, 100000);
    std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
    return found;
  }

  // Saves a series of Mondays at 09:00 from 4 March 2024 and returns the stored event, whose
  // itemId names its file. A count of 5 or more crosses the change to summer time on 31 March:
  // weekly(6) gives 4, 11, 18 and 25 March, then 1 and 8 April.
  Event weekly(int count) {
    Event e;
    e.calendarId = calendar.id;
    e.title = "Standup";
    e.start = at("2024-03-04T09:00");
    e.end = at("2024-03-04T09:15");
    RecurrenceRule rule;
    rule.frequency = Frequency::weekly;
    rule.count = count;
    e.rules = {rule};
    return store.saveEvent(e, Span::thisEvent);
  }

  // Counts files in the fixture's own calendar only; for another calendar, call event_items_in
  // with its folder.
  std::size_t itemCount() const { return event_items_in(folder); }
  static std::size_t event_items_in(const fs::path& f) {
    std::size_t n = 0;
    // The comparison adds 1 for an .ics file and 0 for anything else, so other files kept in the
    // folder do not count.
    for (const auto& entry : fs::directory_iterator(f)) n += entry.path().extension() == ".ics";
    return n;
  }
};

TEST_F(EventStoreTest, NewTimedEventsKeepTheirWallClockTimeAcrossSummerTime) {
  const Event saved = weekly(6);
  EXPECT_EQ(saved.timeZone, "Europe/Berlin");
  const auto found = window("2024-03-01", "2024-05-01");
  ASSERT_EQ(found.size(), 6u);
  // The clocks go forward between these two occurrences. The wall time stays 09:00 while the
  // instant moves from 08:00 to 07:00 UTC.
  EXPECT_EQ(localDateTimeText(*found[3].start), "2024-03-25T09:00:00+01:00");
  EXPECT_EQ(localDateTimeText(*found[4].start), "2024-04-01T09:00:00+02:00");
  EXPECT_EQ(*found[4].end - *found[4].start, std::chrono::minutes(15));
  const std::string text = test::readText(folder / (saved.itemId + ".ics"));
  // The start must be written with its zone. Stored as 08:00 UTC, a weekly rule would repeat at
  // that instant and show 10:00 in Berlin from April on.
  EXPECT_NE(text.find("DTSTART;TZID=Europe/Berlin:20240304T090000"), std::string::npos) << text;
  EXPECT_NE(text.find("BEGIN:VTIMEZONE"), std::string::npos);
}

TEST_F(EventStoreTest, AnOccurrenceMovedWithSpanThisLeavesTheSeriesWithItsPeopleAndLines) {
  const Calendar other = store.createCalendar({EntityType::event, "Work", std::nullopt, calendar.source->id});
  // A daily series on 4, 5 and 6 March at 09:00, whose second occurrence has its own VEVENT at
  // 09:30. X-KEEP stands only in the series and X-DETACHED only in the changed occurrence, which
  // shows later from which of the two a copy was made.
  const fs::path series = writeItem("khal-series.ics",
      "BEGIN:VEVENT\r\nUID:series@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
      "DTSTART;TZID=Europe/Berlin:20240304T090000\r\nDTEND;TZID=Europe/Berlin:20240304T100000\r\n"
      "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Review\r\nCATEGORIES:work\r\nX-KEEP:me\r\n"
      "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.org\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:series@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
      "RECURRENCE-ID;TZID=Europe/Berlin:20240305T090000\r\nDTSTART;TZID=Europe/Berlin:20240305T093000\r\n"
      "DTEND;TZID=Europe/Berlin:20240305T103000\r\nSUMMARY:Review (late)\r\nCATEGORIES:work\r\nX-DETACHED:yes\r\n"
      "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.org\r\nEND:VEVENT\r\n");
  // The detached second occurrence leaves as its own VEVENT has it, the third as the series has it.
  for (const int day : {1, 2}) {
    // Reads again on each pass because the previous save rewrote the series file. The index still
    // fits after the first move: the moved event keeps its start on 5 March and the window covers
    // both calendars, so 6 March stays at position 2.
    Event occurrence = window("2024-03-01", "2024-03-10").at(static_cast<std::size_t>(day));
    occurrence.calendarId = other.id;
    const Event moved = store.saveEvent(occurrence, Span::thisEvent);
    EXPECT_EQ(moved.calendarId, other.id);
    // Once moved, the occurrence is an ordinary single event. It needs a new UID because the
    // series it left still exists under the old one.
    EXPECT_TRUE(moved.rules.empty());
    EXPECT_FALSE(moved.detached);
    EXPECT_NE(moved.externalId, "series@example.org");
    const std::string text = test::readText(folderOf(other.id) / (moved.itemId + ".ics"));
    // Framed as its old file was: khal names system zones without defining them, and so does the copy.
    for (const char* line : {"ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.org", "CATEGORIES:work",
                             day == 1 ? "X-DETACHED:yes" : "X-KEEP:me", "DTSTART;TZID=Europe/Berlin:"}) {
      EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    for (const char* gone : {"RRULE:FREQ=DAILY", "RECURRENCE-ID", "EXDATE", "series@example.org"}) {
      EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in\n" << text;
    }
  }
  const std::string left = test::readText(series);
  // The exclusion names the slot the rule generates, 09:00, not the 09:30 at which the changed
  // occurrence took place. With 09:30 the rule would produce 5 March again in the old calendar.
  EXPECT_NE(left.find("EXDATE;TZID=Europe/Berlin:20240305T090000"), std::string::npos) << left;
  EXPECT_NE(left.find("EXDATE;TZID=Europe/Berlin:20240306T090000"), std::string::npos) << left;
  EXPECT_EQ(left.find("RECURRENCE-ID"), std::string::npos) << left;
  std::vector<std::string> titles;
  for (const Event& e : window("2024-03-01", "2024-03-10")) titles.push_back(e.title + "@" + e.calendarId);
  // Sorted by start: 4 March stays behind, while 5 March at 09:30 and 6 March now belong to the
  // other calendar. An occurrence left in both places would show up as an extra entry.
  EXPECT_EQ(titles, (std::vector<std::string>{"Review@" + calendar.id, "Review (late)@" + other.id, "Review@" + other.id}));
}

TEST_F(EventStoreTest, SpanThisChangesOneOccurrenceOnly) {
  weekly(4);
  auto found = window("2024-03-01", "2024-04-01");
  // This is 18 March at 09:00; the lines below put it on the 19th at 11:00, still before the
  // fourth occurrence, so its index stays 2.
  Event third = found.at(2);
  third.title = "Standup (moved)";
  third.start = at("2024-03-19T11:00");
  third.end = at("2024-03-19T11:30");
  const Event saved = store.saveEvent(third, Span::thisEvent);
  EXPECT_TRUE(saved.detached);
  // The occurrence keeps the slot it had in the rule, not its new start. That date ties the
  // changed VEVENT to the series and stops the rule from also producing 18 March at 09:00.
  EXPECT_EQ(saved.occurrenceDate, at("2024-03-18T09:00"));
  found = window("2024-03-01", "2024-04-01");
  ASSERT_EQ(found.size(), 4u);
  std::vector<std::string> titles;
  for (const Event& e : found) titles.push_back(e.title + " " + localDateTimeText(*e.start));
  EXPECT_EQ(titles, (std::vector<std::string>{"Standup 2024-03-04T09:00:00+01:00", "Standup 2024-03-11T09:00:00+01:00",
                                              "Standup (moved) 2024-03-19T11:00:00+01:00",
                                              "Standup 2024-03-25T09:00:00+01:00"}));
  EXPECT_TRUE(found[2].detached);
  // A detached occurrence still reports the rules of its series, so empty rules mean a single
  // event and detached alone tells this case apart.
  EXPECT_FALSE(found[2].rules.empty());
  // Changing it again replaces the same detached occurrence instead of adding another.
  Event again = found[2];
  again.title = "Standup (moved twice)";
  store.saveEvent(again, Span::thisEvent);
  EXPECT_EQ(window("2024-03-01", "2024-04-01").size(), 4u);
  // The series and its changed occurrence share one file; saving a single occurrence must not
  // create a second one.
  EXPECT_EQ(itemCount(), 1u);
}

TEST_F(EventStoreTest, SpanFutureSplitsTheSeriesAndKeepsTheCount) {
  weekly(6);
  auto found = window("2024-03-01", "2024-05-01");
  Event fourth = found.at(3);
  fourth.title = "Planning";
  // Both ends move by an hour so that the duration stays 15 minutes. The shift applies to the
  // fourth occurrence, 25 March, and through the span to those after it.
  fourth.start = *fourth.start + std::chrono::hours(1);
  fourth.end = *fourth.end + std::chrono::hours(1);
  const Event rest = store.saveEvent(fourth, Span::futureEvents);
  EXPECT_NE(rest.itemId, fourth.itemId);
  // The count is divided at the split: three of six occurrences lie before 25 March, so the new
  // series gets 6 - 3 = 3. Copying the old count would give nine events in total.
  EXPECT_EQ(rest.rules.at(0).count, 3);
  found = window("2024-03-01", "2024-05-01");
  ASSERT_EQ(found.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(found[i].title, "Standup");
    EXPECT_EQ(toLocal(*found[i].start).civil.hour, 9);
  }
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(found[i].title, "Planning");
    // Compared as a local hour because the new series crosses the change to summer time: 25 March
    // is 10:00 at +01:00, while 1 and 8 April are 10:00 at +02:00.
    EXPECT_EQ(toLocal(*found[i].start).civil.hour, 10);
    EXPECT_EQ(found[i].itemId, rest.itemId);
  }
  EXPECT_EQ(itemCount(), 2u);
}

TEST_F(EventStoreTest, SpanFutureOnAnOpenSeriesEndsItTheDayBefore) {
  Event e;
  e.calendarId = calendar.id;
  e.title = "Gym";
  e.allDay = true;
  e.start = at("2024-03-01");
  // For an all-day event the end is the last day itself, so equal start and end mean one day.
  // exclusiveEnd turns that into the following midnight, 2 March.
  e.end = e.start;
  // A default rule repeats daily without count or end date, so the window from 1 March up to, but
  // not including, 11 March holds ten days.
  e.rules = {RecurrenceRule{}};
  store.saveEvent(e, Span::thisEvent);
  auto found = window("2024-03-01", "2024-03-11");
  ASSERT_EQ(found.size(), 10u);
  EXPECT_EQ(event_items::exclusiveEnd(found[0]), at("2024-03-02"));
  Event sixth = found[5];
  sixth.title = "Swim";
  store.saveEvent(sixth, Span::futureEvents);
  // The split falls on 6 March: the old series must end on the 5th and the new one begin on the
  // 6th. Ten events again means that the day of the split is neither doubled nor lost.
  found = window("2024-03-01", "2024-03-11");
  ASSERT_EQ(found.size(), 10u);
  EXPECT_EQ(found[4].title, "Gym");
  EXPECT_EQ(found[5].title, "Swim");
  EXPECT_EQ(found[9].title, "Swim");
}

TEST_F(EventStoreTest, RemovingOneOccurrenceOrTheRest) {
  const Event series = weekly(5);
  auto found = window("2024-03-01", "2024-05-01");
  // Of 4, 11, 18 and 25 March and 1 April this takes out the 11th. The rule stays as it is and an
  // EXDATE hides the slot, so the later dates do not shift.
  store.removeEvent(found[1], Span::thisEvent);
  found = window("2024-03-01", "2024-05-01");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[1].start, at("2024-03-18T09:00"));
  EXPECT_NE(test::readText(folder / (series.itemId + ".ics")).find("EXDATE;TZID=Europe/Berlin:20240311T090000"),
            std::string::npos);
  // After the fresh read, index 2 is 25 March, so this also removes 1 April and leaves the 4th and
  // the 18th.
  store.removeEvent(found[2], Span::futureEvents);
  found = window("2024-03-01", "2024-05-01");
  ASSERT_EQ(found.size(), 2u);
  // Removing from the first occurrence onwards leaves nothing of the series, so the file itself
  // must go instead of staying behind empty.
  store.removeEvent(found[0], Span::futureEvents);
  EXPECT_TRUE(window("2024-03-01", "2024-05-01").empty());
  EXPECT_EQ(itemCount(), 0u);
}

TEST_F(EventStoreTest, ForeignFilesKeepWhatTheStoreDoesNotModel) {
  const fs::path file = writeItem("khal-made.ics",
                                  "BEGIN:VEVENT\r\nUID:abc@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
                                  "DTSTART:20240305T100000Z\r\nDTEND:20240305T110000Z\r\nSUMMARY:Review\r\n"
                                  "CATEGORIES:work\r\nX-CUSTOM:keep me\r\nDESCRIPTION:\r\n"
                                  "ORGANIZER;CN=Boss:mailto:boss@example.org\r\n"
                                  "ATTENDEE;CN=Me;PARTSTAT=DECLINED:mailto:ME@example.org\r\n"
                                  "END:VEVENT\r\n");
  // Puts an owner in front of the other account fields by replacing the opening brace. This relies
  // on the file starting with that brace and having at least one field after the added comma. The
  // text is read completely before writeText replaces the file.
  test::writeText(root / folder.parent_path().filename() / ".mirl-account.json",
                  test::readText(root / folder.parent_path().filename() / ".mirl-account.json")
                      .replace(0, 1, "{\"owner\":\"mailto:me@example.org\","));
  auto found = window("2024-03-01", "2024-04-01");
  ASSERT_EQ(found.size(), 1u);
  Event e = found[0];
  EXPECT_EQ(e.externalId, "abc@example.org");
  // The identifier of a file with a foreign name is not that name, so callers must take it from
  // the event and not derive it from the path.
  EXPECT_NE(e.itemId, "khal-made");
  ASSERT_TRUE(store.eventWithItemId(e.itemId));
  EXPECT_EQ(store.eventWithItemId(e.itemId)->title, "Review");
  ASSERT_EQ(e.attendees.size(), 1u);
  // The owner is written in lower case and the attendee partly in capitals, so this holds only if
  // addresses are compared without regard to case.
  EXPECT_TRUE(e.attendees[0].isCurrentUser);
  EXPECT_EQ(e.attendees[0].status, ParticipantStatus::declined);
  EXPECT_EQ(e.organizer->name, "Boss");
  e.title = "Review, again";
  store.saveEvent(e, Span::thisEvent);
  const std::string text = test::readText(file);
  // The start must stay in UTC as it was, although the local zone is Berlin. The comma in the new
  // title is escaped because a bare comma separates values in iCalendar text.
  for (const char* kept : {"CATEGORIES:work", "X-CUSTOM:keep me", "PARTSTAT=DECLINED", "UID:abc@example.org",
                           "DTSTART:20240305T100000Z", "SUMMARY:Review\\, again"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
  // The DESCRIPTION line above has no value, which makes libical add an X-LIC-ERROR property while
  // parsing. Such notes must not be written into the user's file.
  EXPECT_EQ(text.find("X-LIC-ERROR"), std::string::npos) << "libical's notes on what it could not read\n" << text;
}

TEST_F(EventStoreTest, FilesThatAreNotICalendarAreSkippedAndLeftAlone) {
  weekly(1);
  const std::string junk = "this is not a calendar\n\0\x01 BEGIN:VEVENT";
  const fs::path bad = folder / "broken.ics";
  test::writeText(bad, junk);
  // This file breaks off inside an event. The next one is a complete calendar that holds a to-do,
  // so it parses but has no event to show.
  test::writeText(folder / "truncated.ics", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:2024");
  test::writeText(folder / "todo.ics", test::icsWith("VTODO", "todo-1"));
  const auto found = window("2024-03-01", "2024-04-01");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "Standup");
  EXPECT_EQ(test::readText(bad), junk);
  // Looks up the identifier this path would have, so the broken file must be absent from single
  // lookups as well as from windows.
  EXPECT_FALSE(store.eventWithItemId(event_items::itemIdFor(calendar.id, bad)));
}

TEST_F(EventStoreTest, EveryReadSeesFilesChangedByOtherPrograms) {
  const auto text = [](const char* title, const char* day) {
    // The title and the day are parameters so that two versions can have equal length: "Before"
    // and "Behind" have six letters each, and the days two digits.
    return std::string("BEGIN:VEVENT\r\nUID:same\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:202403") + day +
           "T100000Z\r\nSUMMARY:" + title + "\r\nEND:VEVENT\r\n";
  };
  const fs::path file = writeItem("other.ics", text("Before", "05"));
  ASSERT_EQ(window("2024-03-01", "2024-04-01").at(0).title, "Before");
  // Rewritten in place with content of the same length, as an editor might.
  { std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + text("Behind", "06") + "END:VCALENDAR\r\n"; }
  auto found = window("2024-03-01", "2024-04-01");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "Behind");
  EXPECT_EQ(found[0].start, at("2024-03-06T10:00:00Z"));
  fs::remove(file);
  EXPECT_TRUE(window("2024-03-01", "2024-04-01").empty());
}

TEST_F(EventStoreTest, MovingToAnotherCalendarMovesTheFile) {
  const Calendar other = store.createCalendar({EntityType::event, "Work", std::nullopt, calendar.source->id});
  Event e = weekly(2);
  e.calendarId = other.id;
  e.title = "Moved";
  // The event is the series as saved, so the span covers it from its first occurrence: the whole
  // file changes folder, and nothing is split off or left behind.
  const Event saved = store.saveEvent(e, Span::futureEvents);
  EXPECT_EQ(saved.calendarId, other.id);
  EXPECT_EQ(itemCount(), 0u);
  EXPECT_EQ(event_items_in(folderOf(other.id)), 1u);
  EXPECT_EQ(store.events(at("2024-03-01"), at("2024-04-01"), std::vector{other.id}, 10).size(), 2u);
}

TEST_F(EventStoreTest, AMovedForeignFileAnswersWithItsNewIdAndOverwritesNothing) {
  const Calendar other = store.createCalendar({EntityType::event, "Work", std::nullopt, calendar.source->id});
  const auto item = [](const char* uid, const char* title) {
    return std::string("BEGIN:VEVENT\r\nUID:") + uid + "\r\nDTSTAMP:20240101T000000Z\r\n"
           "DTSTART:20240305T100000Z\r\nDTEND:20240305T110000Z\r\nSUMMARY:" + title + "\r\nEND:VEVENT\r\n";
  };
  const fs::path original = writeItem("khal-made.ics", item("a@example.org", "Review"));
  Event e = window("2024-03-01", "2024-04-01").at(0);
  e.calendarId = other.id;

  const fs::path occupied = folderOf(other.id) / "khal-made.ics";
  const std::string resident = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" +
                               item("b@example.org", "Resident") + "END:VCALENDAR\r\n";
  test::writeText(occupied, resident);
  const std::string before = test::readText(original);
  // A file of the same name already sits in the target folder. The save must refuse before it
  // touches either side, which the two comparisons after it check byte for byte.
  EXPECT_THROW(store.saveEvent(e, Span::thisEvent), StoreRefusal);
  EXPECT_EQ(test::readText(occupied), resident);
  EXPECT_EQ(test::readText(original), before);

  fs::remove(occupied);
  // The same event can be saved again because the refused attempt left its file in place.
  const Event moved = store.saveEvent(e, Span::thisEvent);
  EXPECT_NE(moved.itemId, e.itemId) << "the identifier of a foreign file follows its calendar";
  // The lookup takes an eventId as well as an itemId. The old identifier must stop answering,
  // since its file is no longer in the first calendar.
  ASSERT_TRUE(store.eventWithItemId(moved.eventId));
  EXPECT_EQ(store.eventWithItemId(moved.eventId)->title, "Review");
  EXPECT_EQ(store.eventWithItemId(moved.eventId)->calendarId, other.id);
  EXPECT_FALSE(store.eventWithItemId(e.itemId));
}

TEST_F(EventStoreTest, ConcurrentSavesOfDifferentEventsLoseNone) {
  constexpr int count = 24;
  std::vector<Event> made;
  for (int i = 0; i < count; ++i) {
    Event e;
    e.calendarId = calendar.id;
    e.title = "Event " + std::to_string(i);
    e.start = at("2024-03-04T09:00") + std::chrono::hours(i);
    e.end = *e.start + std::chrono::minutes(30);
    made.push_back(store.saveEvent(e, Span::thisEvent));
  }
  {
    // The jthreads join when the vector is destroyed at the end of this block, so every save has
    // finished before the window is read below.
    std::vector<std::jthread> writers;
    for (int i = 0; i < count; ++i) {
      // Each thread has a store of its own and only reads the shared vector, copying its element
      // before changing it. No store object is shared, so the saves have to get along through the
      // folder.
      writers.emplace_back([this, &made, i] {
        VdirEventStore own(root);  // as another process would
        Event e = made[static_cast<std::size_t>(i)];
        e.title += " changed";
        own.saveEvent(e, Span::thisEvent);
      });
    }
  }
  const auto found = window("2024-03-01", "2024-04-01");
  ASSERT_EQ(found.size(), static_cast<std::size_t>(count));
  // The size check above catches a lost file; this one catches an event whose change was
  // overwritten by an older state.
  for (const Event& e : found) EXPECT_TRUE(e.title.ends_with(" changed")) << e.title;
}

// Days and floating times are on the machine's clock: after it changes zone, a store that
// read the file before gives what a fresh one gives.
TEST_F(EventStoreTest, AZoneChangeMovesNoDayAndKeepsExclusions) {
  // The rule gives 1, 8 and 15 April. The excluded 8th still uses up one of the three, so two
  // trips remain. DTEND is the day after the last one, so each trip lasts two days.
  writeItem("trip.ics",
            "BEGIN:VEVENT\r\nUID:trip\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240401\r\n"
            "DTEND;VALUE=DATE:20240403\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\nEXDATE;VALUE=DATE:20240408\r\n"
            "SUMMARY:Trip\r\nEND:VEVENT\r\n");
  writeItem("lunch.ics",
            "BEGIN:VEVENT\r\nUID:lunch\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240320T120000\r\n"
            "DTEND:20240320T133000\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\n");
  const auto rows = [this] {
    std::vector<std::string> out;
    // The bounds are given in UTC so that the window covers the same instants before and after the
    // zone changes.
    for (const Event& e : store.events(at("2024-03-01T00:00:00Z"), at("2024-05-01T00:00:00Z"), std::nullopt, 100)) {
      out.push_back(e.title + " " + localDateTimeText(*e.start) + " " + localDateTimeText(*e.end));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // Called only for its effect on the store: whatever it keeps from the files now dates from
  // before the zone change.
  rows();  // parsed under Berlin's clock
  test::ZoneScope newYork("America/New_York");
  // This store first reads the files under New York's clock, which makes it the measure for the
  // older one.
  VdirEventStore fresh(root);
  std::vector<std::string> expected;
  for (const Event& e : fresh.events(at("2024-03-01T00:00:00Z"), at("2024-05-01T00:00:00Z"), std::nullopt, 100)) {
    expected.push_back(e.title + " " + localDateTimeText(*e.start) + " " + localDateTimeText(*e.end));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows(), expected);
  // Fixed texts as well, since both stores could agree on a wrong answer. The floating lunch stays
  // at 12:00, now at -04:00, and a trip's end is midnight of its last day, 2 April, not the
  // exclusive 3 April of the file.
  EXPECT_EQ(expected, (std::vector<std::string>{"Lunch 2024-03-20T12:00:00-04:00 2024-03-20T13:30:00-04:00",
                                                "Trip 2024-04-01T00:00:00-04:00 2024-04-02T00:00:00-04:00",
                                                "Trip 2024-04-15T00:00:00-04:00 2024-04-16T00:00:00-04:00"}));
}

// On the day the clocks go forward 02:30 does not exist; the next day's occurrence is at 02:30
// again, so its exclusion and its changed occurrence still apply.
TEST_F(EventStoreTest, AStartInTheSkippedHourDoesNotShiftTheNextOccurrences) {
  // UNTIL is 00:30 UTC on 2 April, which is 02:30 in Berlin, so the rule still includes that day
  // and only the EXDATE removes it. If the skipped hour shifted later occurrences to 03:30,
  // neither the exclusion nor the RECURRENCE-ID would match any more.
  writeItem("pill.ics",
            "BEGIN:VEVENT\r\nUID:pill\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20240330T023000\r\n"
            "DTEND;TZID=Europe/Berlin:20240330T024500\r\nRRULE:FREQ=DAILY;UNTIL=20240402T003000Z\r\n"
            "EXDATE;TZID=Europe/Berlin:20240402T023000\r\nSUMMARY:Pill\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:pill\r\nDTSTAMP:20240101T000000Z\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240401T023000\r\n"
            "DTSTART;TZID=Europe/Berlin:20240401T060000\r\nDTEND;TZID=Europe/Berlin:20240401T061500\r\n"
            "SUMMARY:Pill later\r\nEND:VEVENT\r\n");
  std::vector<std::string> starts;
  for (const Event& e : window("2024-03-28", "2024-04-05")) starts.push_back(localDateTimeText(*e.start) + " " + e.title);
  // On 31 March the missing 02:30 becomes 03:30 at +02:00. The next day is the changed occurrence
  // at 06:00, and 2 April is excluded.
  EXPECT_EQ(starts, (std::vector<std::string>{"2024-03-30T02:30:00+01:00 Pill", "2024-03-31T03:30:00+02:00 Pill",
                                              "2024-04-01T06:00:00+02:00 Pill later"}));
}

TEST_F(EventStoreTest, AlarmsCountFromTheRealEndAndPlaceholdersAreNoAlarms) {
  writeItem("day.ics",
            "BEGIN:VEVENT\r\nUID:day\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240410\r\n"
            "DTEND;VALUE=DATE:20240411\r\nSUMMARY:Day\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT1H\r\nEND:VALARM\r\n"
            "BEGIN:VALARM\r\nACTION:NONE\r\nTRIGGER;VALUE=DATE-TIME:19760401T005545Z\r\nEND:VALARM\r\n"
            "END:VEVENT\r\n");
  writeItem("long.ics",
            "BEGIN:VEVENT\r\nUID:long\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20240330T120000\r\n"
            "DURATION:P1DT1H\r\nSUMMARY:Long\r\nEND:VEVENT\r\n");
  const auto found = window("2024-03-01", "2024-05-01");
  ASSERT_EQ(found.size(), 2u);
  // P1DT1H from 30 March 12:00 first goes to 12:00 the next day, then adds an hour. Counted as 25
  // elapsed hours it would end at 14:00, because the night is an hour short.
  EXPECT_EQ(localDateTimeText(*found[0].end), "2024-03-31T13:00:00+02:00") << "a day of the calendar, then an hour";
  ASSERT_EQ(found[1].alarms.size(), 1u);
  // The end is midnight after 10 April. One hour before it is 23:00, which is 23 hours after the
  // start. Counting from the inclusive last day would put the alarm before the event. The alarm
  // with ACTION:NONE is dropped.
  EXPECT_EQ(found[1].alarms[0].relativeSeconds, 23 * 3600.0);
}

// An export copied into a calendar holds many items in one file: changing, moving or removing
// the one it shows touches only that item's lines; the file goes with its last event.
TEST_F(EventStoreTest, AnItemOfAFileOfSeveralItemsChangesAlone) {
  // The offset is spelled with seconds in one place and without in the other. The comparisons
  // below are by exact text, so the zone has to be carried over as written and not generated anew.
  const std::string zone =
      "BEGIN:VTIMEZONE\r\nTZID:Custom/Zone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+010000\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  const std::string second = "BEGIN:VEVENT\r\nUID:two\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240306T100000Z\r\n"
                             "SUMMARY:Second\r\nEND:VEVENT\r\n";
  const std::string task = "BEGIN:VTODO\r\nUID:three\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Task\r\nEND:VTODO\r\n";
  const fs::path file = writeItem("export.ics",
                                  zone + "BEGIN:VEVENT\r\nUID:one\r\nDTSTAMP:20240101T000000Z\r\n"
                                         "DTSTART;TZID=Custom/Zone:20240305T100000\r\nSUMMARY:First\r\n"
                                         "CATEGORIES:FAMILY,FINANCE\r\nEND:VEVENT\r\n" + second + task);
  Event first = window("2024-03-01", "2024-04-01").at(0);
  first.title = "Renamed";
  store.saveEvent(first, Span::thisEvent);
  const std::string renamed = test::readText(file);
  EXPECT_EQ(renamed.find("SUMMARY:First"), std::string::npos) << renamed;
  EXPECT_NE(renamed.find(zone + "BEGIN:VEVENT\r\nUID:one\r\n"), std::string::npos) << renamed;
  // The new title takes the place of the old line, and the comma between the two categories stays
  // unescaped; escaped, it would make them one value.
  EXPECT_NE(renamed.find("SUMMARY:Renamed\r\nCATEGORIES:FAMILY,FINANCE\r\n"), std::string::npos) << renamed;
  EXPECT_NE(renamed.find(second + task + "END:VCALENDAR\r\n"), std::string::npos) << renamed;

  // Moved: the event and the zone it names make a file of their own; the rest stays as it was.
  const Calendar work = store.createCalendar({EntityType::event, "Work", std::nullopt, calendar.source->id});
  // Reads the event again, since the save above changed the file it came from.
  first = window("2024-03-01", "2024-04-01").at(0);
  ASSERT_EQ(first.title, "Renamed");
  first.calendarId = work.id;
  store.saveEvent(first, Span::thisEvent);
  const std::string moved = test::readText(folderOf(work.id) / "export.ics");
  EXPECT_NE(moved.find(zone + "BEGIN:VEVENT\r\nUID:one\r\n"), std::string::npos) << moved;
  EXPECT_EQ(moved.find("UID:two"), std::string::npos) << moved;
  EXPECT_EQ(moved.find("VTODO"), std::string::npos) << moved;
  // The zone stays although the remaining event is in UTC and no longer needs it: a move takes out
  // the event's own lines and nothing else.
  EXPECT_EQ(test::readText(file),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + zone + second + task + "END:VCALENDAR\r\n");

  // Removed: the second event leaves; the to-do keeps the file.
  const auto left = store.events(at("2024-03-01"), at("2024-04-01"), std::vector{calendar.id}, 10);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].title, "Second");
  store.removeEvent(left[0], Span::thisEvent);
  EXPECT_EQ(test::readText(file),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + zone + task + "END:VCALENDAR\r\n");
  EXPECT_TRUE(store.events(at("2024-03-01"), at("2024-04-01"), std::vector{calendar.id}, 10).empty());
}

TEST_F(EventStoreTest, AZoneOnlyTheFileDefinesIsKeptWhenTheSeriesChanges) {
  writeItem("outlook.ics",
            "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
            "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
            "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
            "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
            "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
            "BEGIN:VEVENT\r\nUID:outlook-1\r\nDTSTAMP:20240101T000000Z\r\n"
            "DTSTART;TZID=W. Europe Standard Time:20240305T090000\r\n"
            "DTEND;TZID=W. Europe Standard Time:20240305T100000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
            "SUMMARY:Sync\r\nEND:VEVENT\r\n");
  // Of the six Tuesdays from 5 March to 9 April this is the 19th. Saving from there on splits the
  // file into a series of two and one of four, and both need the zone definition.
  Event third = window("2024-03-01", "2024-05-01").at(2);
  third.title = "Sync (renamed)";
  store.saveEvent(third, Span::futureEvents);
  Event first = window("2024-03-01", "2024-05-01").at(0);
  first.start = at("2024-03-05T10:00");
  first.end = at("2024-03-05T11:00");
  // Starting at its first occurrence, this changes all that is left of the old series, 5 and 12
  // March, and must not reach the four that were split off.
  store.saveEvent(first, Span::futureEvents);
  std::vector<std::string> times;
  // Sixteen characters keep the date, hour and minute and drop seconds and offset, so one list
  // fits both sides of the summer time change.
  for (const Event& e : window("2024-03-01", "2024-05-01")) times.push_back(localDateTimeText(*e.start).substr(0, 16));
  EXPECT_EQ(times, (std::vector<std::string>{"2024-03-05T10:00", "2024-03-12T10:00", "2024-03-19T09:00",
                                             "2024-03-26T09:00", "2024-04-02T09:00", "2024-04-09T09:00"}));
  // Read as Europe/Berlin, still written under the Windows name.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".ics") continue;
    const std::string text = test::readText(entry.path());
    EXPECT_EQ(text.find("TZID=Europe/Berlin"), std::string::npos) << text;
    EXPECT_NE(text.find("DTSTART;TZID=W. Europe Standard Time:"), std::string::npos) << text;
  }
}

// File name and UID are the same in both folders, so neither tells the copies apart; a save or
// removal has to go by the calendar the event was read from.
TEST_F(EventStoreTest, CopiesOfOneFileNameInTwoCalendarsAreChangedWhereTheyWereFound) {
  const Calendar work = store.createCalendar({EntityType::event, "Work", std::nullopt, calendar.source->id});
  const std::string name = "5F0E2A7C-0000-4000-8000-000000000001.ics";
  const auto item = [](const char* day, const char* title) {
    return std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:shared\r\n"
                       "DTSTAMP:20240101T000000Z\r\nDTSTART:202405") + day + "T080000Z\r\nSUMMARY:" + title +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  };
  test::writeText(folder / name, item("10", "Private"));
  test::writeText(folderOf(work.id) / name, item("12", "Work"));
  for (const std::string& id : {calendar.id, work.id}) {
    Event e = store.events(at("2024-05-01"), at("2024-06-01"), std::vector{id}, 10).at(0);
    e.title += " renamed";
    EXPECT_EQ(store.saveEvent(e, Span::thisEvent).calendarId, id);
  }
  EXPECT_NE(test::readText(folder / name).find("SUMMARY:Private renamed"), std::string::npos);
  EXPECT_NE(test::readText(folderOf(work.id) / name).find("SUMMARY:Work renamed"), std::string::npos);
  store.removeEvent(store.events(at("2024-05-01"), at("2024-06-01"), std::vector{work.id}, 10).at(0), Span::thisEvent);
  EXPECT_FALSE(fs::exists(folderOf(work.id) / name));
  EXPECT_TRUE(fs::exists(folder / name));
}

TEST_F(EventStoreTest, AWindowOverManyFilesListsWhatOnePassGivesCutAtTheLimit) {
  // Enough files for several threads, each file a short daily series, so that the cut falls
  // inside some file's occurrences.
  constexpr int files = 1300;
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "e%04d.ics", i);
    char start[32];
    // Days run from 1 to 20, hours from 8 to 17, so order by name differs from order by time: item
    // 20 starts on 1 April at 08:20, before item 1 on the 2nd. The zero-padded names keep name
    // order equal to number order.
    std::snprintf(start, sizeof start, "202404%02dT%02d%02d00", 1 + i % 20, 8 + i % 10, i % 60);
    writeItem(name, "BEGIN:VEVENT\r\nUID:many-" + std::to_string(i) + "\r\nDTSTAMP:20240101T000000Z\r\n" +
                        "DTSTART;TZID=Europe/Berlin:" + start + "\r\nDURATION:PT30M\r\nRRULE:FREQ=DAILY;COUNT=3\r\n" +
                        "SUMMARY:Item " + std::to_string(i) + "\r\nEND:VEVENT\r\n");
  }
  // Asks the store directly, because window() would sort by start and hide the order under test.
  const auto all = store.events(at("2024-03-01"), at("2024-06-01"), std::nullopt, 100000);
  ASSERT_EQ(all.size(), 3u * files);
  // The store's order: file by file in name order, each file's occurrences in turn.
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].title, "Item " + std::to_string(i / 3)) << i;
    if (i % 3 != 0) {
      // Exact hours are right here, since all occurrences fall in April or later, after the clocks
      // have changed.
      EXPECT_EQ(*all[i].start - *all[i - 1].start, std::chrono::hours(24)) << i;
    }
  }
  // With three occurrences per file these cut inside a file: 1000 = 3 * 333 + 1 stops after the
  // first occurrence of item 333, 2000 after the second of item 666, and 3899 one short of the
  // full 3900.
  for (const std::size_t limit : {1u, 1000u, 2000u, 3899u}) {
    const auto cut = store.events(at("2024-03-01"), at("2024-06-01"), std::nullopt, limit);
    ASSERT_EQ(cut.size(), limit);
    for (std::size_t i = 0; i < limit; ++i) {
      EXPECT_EQ(cut[i].itemId, all[i].itemId) << limit << " " << i;
      EXPECT_EQ(cut[i].start, all[i].start) << limit << " " << i;
    }
  }
}

TEST_F(EventStoreTest, TheSecondShowingOfAWallTimeIsKeptWhenTheClocksGoBack) {
  // Both instants read 02:30 on 27 October in Berlin, an hour apart. A local time with only a zone
  // name cannot tell them apart, so the file must hold more than that for at least one of them.
  for (const char* start : {"2024-10-27T00:30:00Z", "2024-10-27T01:30:00Z"}) {  // 02:30 CEST, then CET
    Event e;
    e.calendarId = calendar.id;
    e.title = start;
    e.start = at(start);
    e.end = *e.start + std::chrono::minutes(15);
    const Event saved = store.saveEvent(e, Span::thisEvent);
    // Reads the event back from the store and compares instants, because a comparison of wall
    // times would pass even if the second 02:30 had turned into the first.
    const auto again = store.eventWithItemId(saved.itemId);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->start, e.start) << start;
    EXPECT_EQ(again->end, e.end) << start;
  }
}

}  // namespace
}  // namespace mirl
