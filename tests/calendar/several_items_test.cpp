// Files that hold several items (exports, khal's and python-icalendar's test files): each UID
// is an item of its own, with its own identifier and detached occurrences, and a change of one
// leaves every line of the others as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "bridge/dates.h"
#include "platform/linux/calendar_store/event_items.h"
#include "event_fixture.h"
#include "helper_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// Fails on text that parseDate rejects, since the result is dereferenced unchecked. Days without a
// zone are read in the local one, Berlin in the fixture below.
Instant at(const char* text) { return *parseDate(text); }

// Has to match, byte for byte, what writeItem puts before a body: the tests write files with
// writeItem and then compare their beginning with this text.
const std::string header = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
const std::string footer = "END:VCALENDAR\r\n";
// The first item: a weekly series of four with its second occurrence moved.
const std::string first =
    "BEGIN:VEVENT\r\nUID:first@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
    "DTSTART;TZID=Europe/Berlin:20240304T090000\r\nDTEND;TZID=Europe/Berlin:20240304T093000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Standup\r\nX-KEEP:first\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:first@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20240311T090000\r\n"
    "DTSTART;TZID=Europe/Berlin:20240311T100000\r\nDTEND;TZID=Europe/Berlin:20240311T103000\r\n"
    "SUMMARY:Standup (late)\r\nEND:VEVENT\r\n";
// The second: its detached occurrence comes before its series, as some exports write them.
const std::string secondMoved =
    "BEGIN:VEVENT\r\nUID:second@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
    "RECURRENCE-ID:20240306T140000Z\r\nDTSTART:20240306T150000Z\r\nDTEND:20240306T160000Z\r\n"
    "SUMMARY:Review (moved)\r\nEND:VEVENT\r\n";
// Runs on 5, 6 and 7 March at 14:00 UTC, 15:00 in Berlin; the detached block above replaces the
// 6th with 15:00 UTC, listed as 16:00. The X-KEEP line shows whether a rewrite of this item keeps
// properties that the tests never set.
const std::string secondSeries =
    "BEGIN:VEVENT\r\nUID:second@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
    "DTSTART:20240305T140000Z\r\nDTEND:20240305T150000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"
    "SUMMARY:Review\r\nX-KEEP:second\r\nEND:VEVENT\r\n";
// A to-do among events: it must not be listed as an event, and a change of an event must leave it
// in the file.
const std::string task = "BEGIN:VTODO\r\nUID:task@example.org\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Task\r\nEND:VTODO\r\n";

// The path is empty until a test sets it, and both ids and the text are derived from it, so they
// can be asked for after that. Berlin stays at +01:00 for all the March dates used here, as summer
// time begins on 31 March 2024.
struct SeveralItemsTest : test::StoreFixture {
  test::ZoneScope zone{"Europe/Berlin"};
  fs::path file;

  // The default range, March 2024, holds all occurrences of both series. No calendar is given, so
  // events moved to another calendar are found as well.
  std::vector<Event> window(const char* from = "2024-03-01", const char* to = "2024-04-01") {
    auto found = store.events(at(from), at(to), std::nullopt, 1000);
    std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
    return found;
  }
  // "title start" of every occurrence of the item, by start.
  std::vector<std::string> occurrencesOf(const std::string& itemId) {
    // Rows follow the order of window() and are limited to its default month.
    std::vector<std::string> rows;
    for (const Event& e : window()) {
      if (e.itemId == itemId) rows.push_back(e.title + " " + localDateTimeText(*e.start));
    }
    return rows;
  }
  // The first item goes by the id made from the calendar and the file's path alone; items after it
  // need their UID as well.
  std::string firstId() const { return event_items::itemIdFor(calendar.id, file); }
  std::string secondId() const {
    return event_items::otherItemIdFor(calendar.id, file, event_items::ItemKey{"second@example.org"});
  }
  // Counts from 0 by start, so for the second item 0 is 5 March, 1 the moved one of the 6th and 2
  // the 7th. An index past the end throws, which fails the test.
  Event occurrence(const std::string& itemId, std::size_t n) {
    std::vector<Event> found;
    for (Event& e : window()) {
      if (e.itemId == itemId) found.push_back(std::move(e));
    }
    return found.at(n);
  }
  // Read from disk at each call, so it shows the file as the last change left it.
  std::string text() const { return test::readText(file); }
};

TEST_F(SeveralItemsTest, EachUidIsListedWithItsOwnIdAndOccurrences) {
  // The second item's detached occurrence stands before its series here, so blocks must be joined
  // by UID and not by their order in the file.
  file = writeItem("export.ics", first + secondMoved + secondSeries + task);
  EXPECT_NE(firstId(), secondId());
  const std::vector<std::string> firstRows{"Standup 2024-03-04T09:00:00+01:00", "Standup (late) 2024-03-11T10:00:00+01:00",
                                           "Standup 2024-03-18T09:00:00+01:00", "Standup 2024-03-25T09:00:00+01:00"};
  const std::vector<std::string> secondRows{"Review 2024-03-05T15:00:00+01:00", "Review (moved) 2024-03-06T16:00:00+01:00",
                                            "Review 2024-03-07T15:00:00+01:00"};
  EXPECT_EQ(occurrencesOf(firstId()), firstRows);
  EXPECT_EQ(occurrencesOf(secondId()), secondRows);
  // Four occurrences of the first item and three of the second; the to-do adds none.
  EXPECT_EQ(window().size(), 7u);
  // The same ids on every read, also by a store that has not read the file before.
  VdirEventStore fresh(root);
  std::set<std::string> ids;
  // This store shares the folder but none of the other's memory, so equal ids can only come from
  // what is on disk.
  for (const Event& e : fresh.events(at("2024-03-01"), at("2024-04-01"), std::nullopt, 1000)) ids.insert(e.itemId);
  EXPECT_EQ(ids, (std::set<std::string>{firstId(), secondId()}));
  // Each id finds its own series.
  for (VdirEventStore* s : {&store, &fresh}) {
    const auto one = s->eventWithItemId(firstId());
    const auto two = s->eventWithItemId(secondId());
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->title, "Standup");
    // The first block of this UID in the file is the moved occurrence, titled "Review (moved)",
    // yet the id must lead to the series.
    EXPECT_EQ(two->title, "Review");
    EXPECT_EQ(two->itemId, secondId());
    EXPECT_EQ(two->externalId, "second@example.org");
  }
}

// Two copies of one UID, neither a detached occurrence: the one with the higher SEQUENCE is the
// event (RFC 5546), with equal SEQUENCE the one stamped later, wherever it stands in the file.
TEST_F(SeveralItemsTest, OfTwoCopiesOfOneEventTheLaterEditIsTheEvent) {
  // An empty sequence leaves the SEQUENCE line out altogether. The alarm is 30 minutes before for
  // a title that begins with N and 10 otherwise, so it tells which copy an event was read from.
  const auto copy = [](const char* sequence, const char* stamp, const char* day, const char* title) {
    return std::string("BEGIN:VEVENT\r\nUID:copy@example.org\r\n") + (*sequence ? "SEQUENCE:" : "") + sequence +
           (*sequence ? "\r\n" : "") + "DTSTAMP:" + stamp + "\r\nDTSTART;VALUE=DATE:" + day +
           "\r\nSUMMARY:" + title + "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
           "TRIGGER:-PT" + (title[0] == 'N' ? "30" : "10") + "M\r\nEND:VALARM\r\nEND:VEVENT\r\n";
  };
  const auto fixture = [](const std::string& name) { return test::readText(fs::path(MIRL_DUPLICATE_COPIES_DIR) / name); };
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> listed;  // "title day", by start
  };
  // The second case sets the two rules against each other: the old copy was stamped a day later, 2
  // June, but has SEQUENCE 1 against 2 and loses. The first four cases put the winner in both
  // positions, so picking simply the first or the last copy fails one of them.
  const std::vector<Case> cases = {
      {"higher sequence second", header + copy("1", "20240601T000000Z", "20240701", "Old") +
                                     copy("2", "20240601T000000Z", "20240702", "New") + footer,
       {"New 2024-07-02"}},
      {"higher sequence first", header + copy("2", "20240601T000000Z", "20240702", "New") +
                                    copy("1", "20240602T000000Z", "20240701", "Old") + footer,
       {"New 2024-07-02"}},
      {"equal sequence, later stamp second", header + copy("", "20240601T000000Z", "20240701", "Old") +
                                                 copy("", "20240602T000000Z", "20240702", "New") + footer,
       {"New 2024-07-02"}},
      {"equal sequence, later stamp first", header + copy("3", "20240602T000000Z", "20240702", "New") +
                                                copy("3", "20240601T000000Z", "20240701", "Old") + footer,
       {"New 2024-07-02"}},
      // python-recurring-ical-events' files: the series edited as a whole by later copies.
      {"issue_148_ignored_exdate", fixture("issue_148_ignored_exdate.ics"),
       {"test123 - edited 2024-07-01", "test123 - edited 2024-07-29"}},
      {"issue_148_exdate_and_rdate_updated", fixture("issue_148_exdate_and_rdate_updated.ics"),
       {"test123 - edited 2024-07-01", "test123 - edited 2024-07-15", "test123 - edited 2024-07-30"}},
      {"issue_148_edge_case_1", fixture("issue_148_edge_case_1.ics"), {"test123 2024-07-01", "test123 2024-07-29"}},
      {"issue_148_edge_case_2", fixture("issue_148_edge_case_2.ics"),
       {"test123 2024-07-01", "test123 - edited event!!!! 2024-07-02", "test123 2024-07-29"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / "copies.ics";
    // Each case overwrites the same path, so the store has to notice new content under a name it
    // has read before.
    test::writeText(path, c.text);
    std::vector<std::string> listed;
    for (const Event& e : window("2024-06-01", "2024-09-01")) listed.push_back(e.title + " " + *isoDay(e.start));
    EXPECT_EQ(listed, c.listed);
  }
  // The event as read and changed is that copy, with its alarm; the change keeps it the current one.
  file = folder / "copies.ics";
  // In this text the current copy comes first in the file and the outdated one second.
  test::writeText(file, cases[1].text);
  const auto read = store.eventWithItemId(firstId());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, "New");
  ASSERT_EQ(read->alarms.size(), 1u);
  // -PT30M in seconds. The outdated copy's alarm would give -600.
  EXPECT_EQ(read->alarms[0].relativeSeconds, -1800);
  Event changed = *read;
  changed.title = "Renamed";
  store.saveEvent(changed, Span::thisEvent);
  std::vector<std::string> listed;
  for (const Event& e : window("2024-06-01", "2024-09-01")) listed.push_back(e.title + " " + *isoDay(e.start));
  // One row shows that the renamed copy still outranks the old one: the save must not leave it
  // with a lower SEQUENCE or an earlier stamp of the same SEQUENCE.
  EXPECT_EQ(listed, std::vector<std::string>{"Renamed 2024-07-02"});
  // The outdated copy is not listed, but the change leaves it in the file.
  EXPECT_NE(text().find("SUMMARY:Old"), std::string::npos);
}

// Every change of the second item leaves the first one's lines, and the to-do's, byte for byte.
TEST_F(SeveralItemsTest, ChangesOfTheSecondItemLeaveTheFirstAsItWas) {
  // The change gets the test as an argument because the table's lambdas capture nothing; through
  // it they reach the store and the ids of the file written for their case.
  struct Case {
    const char* name;
    std::function<void(SeveralItemsTest&)> change;
    std::vector<std::string> secondRows;  // the second item's occurrences after it (in this calendar)
  };
  const std::vector<Case> cases{
      {"title of the series",
       [](SeveralItemsTest& t) {
         // Read by item id, this is the series itself, so the change covers all of it. The
         // occurrence of 6 March keeps its title because its own block carries a SUMMARY.
         Event e = *t.store.eventWithItemId(t.secondId());
         e.title = "Retro";
         t.store.saveEvent(e, Span::futureEvents);
       },
       {"Retro 2024-03-05T15:00:00+01:00", "Review (moved) 2024-03-06T16:00:00+01:00", "Retro 2024-03-07T15:00:00+01:00"}},
      {"one occurrence",
       [](SeveralItemsTest& t) {
         Event e = t.occurrence(t.secondId(), 2);
         e.title = "Review (last)";
         t.store.saveEvent(e, Span::thisEvent);
       },
       {"Review 2024-03-05T15:00:00+01:00", "Review (moved) 2024-03-06T16:00:00+01:00",
        "Review (last) 2024-03-07T15:00:00+01:00"}},
      {"this and future occurrences",
       [](SeveralItemsTest& t) {
         // The cut falls on 7 March, the last occurrence. The part split off has another id, which
         // is why the second item's rows end with the 6th.
         Event e = t.occurrence(t.secondId(), 2);
         e.title = "Review (new)";
         const Event rest = t.store.saveEvent(e, Span::futureEvents);
         EXPECT_NE(rest.itemId, t.secondId());
       },
       {"Review 2024-03-05T15:00:00+01:00", "Review (moved) 2024-03-06T16:00:00+01:00"}},
      {"one occurrence to another calendar",
       [](SeveralItemsTest& t) {
         const Calendar work = t.store.createCalendar({EntityType::event, "Work", std::nullopt, t.calendar.source->id});
         // Moving a single occurrence takes it out of the series here, so the 7th is missing from
         // the rows, while its copy in the other calendar keeps the title.
         Event e = t.occurrence(t.secondId(), 2);
         e.calendarId = work.id;
         const Event moved = t.store.saveEvent(e, Span::thisEvent);
         EXPECT_EQ(moved.calendarId, work.id);
         EXPECT_EQ(moved.title, "Review");
       },
       {"Review 2024-03-05T15:00:00+01:00", "Review (moved) 2024-03-06T16:00:00+01:00"}},
      {"one occurrence removed",
       [](SeveralItemsTest& t) { t.store.removeEvent(t.occurrence(t.secondId(), 0), Span::thisEvent); },
       {"Review (moved) 2024-03-06T16:00:00+01:00", "Review 2024-03-07T15:00:00+01:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file = writeItem("export.ics", first + secondMoved + secondSeries + task);
    // Read before the change, to compare the first item's title with afterwards.
    const Event before = *store.eventWithItemId(firstId());
    c.change(*this);
    const std::string after = text();
    // Compares the beginning of the file exactly, so even a reordered or refolded line of the
    // first item would show.
    EXPECT_EQ(after.substr(0, header.size() + first.size()), header + first) << after;
    // The to-do must still be the last block, directly before the end of the calendar.
    EXPECT_NE(after.find(task + footer), std::string::npos) << after;
    EXPECT_EQ(occurrencesOf(secondId()), c.secondRows);
    EXPECT_EQ(occurrencesOf(firstId()).size(), 4u);
    EXPECT_EQ(store.eventWithItemId(firstId())->title, before.title);
    // Further files that a case left in this folder go, so the next case begins with export.ics
    // alone.
    for (const fs::path& f : event_items::itemFiles(folder)) {
      if (f != file) fs::remove(f);
    }
  }
}

// No to-do in this file: once the second item is gone, what remains must be exactly the header,
// the first item and the footer.
TEST_F(SeveralItemsTest, TheSecondItemMovesAndGoesAloneAndTheFileWithTheLast) {
  file = writeItem("export.ics", first + secondMoved + secondSeries);
  const Calendar work = store.createCalendar({EntityType::event, "Work", std::nullopt, calendar.source->id});
  Event e = *store.eventWithItemId(secondId());
  e.calendarId = work.id;
  // The event is the whole series, so its detached occurrence goes along, and the new item has the
  // same three occurrences.
  const Event moved = store.saveEvent(e, Span::futureEvents);
  EXPECT_EQ(text(), header + first + footer);
  // It leaves under a name of its own, so no id of the old file comes back in the new calendar.
  const fs::path movedFile = folderOf(work.id) / (moved.itemId + ".ics");
  ASSERT_TRUE(fs::exists(movedFile)) << moved.itemId;
  const std::string movedText = test::readText(movedFile);
  // The blocks keep their order in the new file, the detached occurrence still ahead of its series
  // and unchanged.
  EXPECT_EQ(movedText.substr(0, header.size() + secondMoved.size()), header + secondMoved) << movedText;
  EXPECT_NE(movedText.find("SUMMARY:Review\r\nX-KEEP:second\r\n"), std::string::npos) << movedText;
  EXPECT_EQ(movedText.find("first@example.org"), std::string::npos) << movedText;
  EXPECT_NE(moved.itemId, firstId());
  EXPECT_EQ(moved.calendarId, work.id);
  EXPECT_EQ(store.eventWithItemId(moved.itemId)->title, "Review");
  // The old id must not fall back to the item that stays in the file.
  EXPECT_FALSE(store.eventWithItemId(secondId()));
  EXPECT_EQ(occurrencesOf(moved.itemId).size(), 3u);

  // Removed: the second goes alone, and the file with the last.
  file = writeItem("export.ics", first + secondMoved + secondSeries);
  store.removeEvent(*store.eventWithItemId(secondId()), Span::futureEvents);
  EXPECT_EQ(text(), header + first + footer);
  EXPECT_EQ(occurrencesOf(firstId()).size(), 4u);
  store.removeEvent(*store.eventWithItemId(firstId()), Span::futureEvents);
  // A file without items is deleted and not left behind as an empty calendar.
  EXPECT_FALSE(fs::exists(file));
}

// When the file's first item goes, the next one comes first and is listed under the file's id;
// the id it was given before still finds it, for a change as for a read.
TEST_F(SeveralItemsTest, TheSecondItemKeepsItsIdWhenTheFirstGoes) {
  // Removing the first item must not touch the bytes of the second, which then stands directly
  // after the header.
  file = writeItem("export.ics", first + secondMoved + secondSeries);
  store.removeEvent(*store.eventWithItemId(firstId()), Span::futureEvents);
  EXPECT_EQ(text(), header + secondMoved + secondSeries + footer);
  EXPECT_EQ(occurrencesOf(firstId()).size(), 3u);
  // Both ids now name the same series: the file's own, and the one made from the UID. A caller
  // that stored the second id before the removal can go on using it.
  for (const std::string& id : {firstId(), secondId()}) {
    SCOPED_TRACE(id);
    const auto found = store.eventWithItemId(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Review");
  }
  Event e = *store.eventWithItemId(secondId());
  e.title = "Review renamed";
  store.saveEvent(e, Span::futureEvents);
  // The new title is written in place of the old, with the X-KEEP line still right after it; the
  // detached occurrence stays as it was, byte for byte.
  EXPECT_NE(text().find("SUMMARY:Review renamed\r\nX-KEEP:second\r\n"), std::string::npos) << text();
  EXPECT_NE(text().find(secondMoved), std::string::npos) << text();
  store.removeEvent(*store.eventWithItemId(secondId()), Span::futureEvents);
  EXPECT_FALSE(fs::exists(file));

  // To-dos alike.
  const Calendar list = store.calendars(EntityType::reminder).at(0);
  const fs::path todos = folderOf(list.id) / "todos.ics";
  test::writeText(todos, header + task + "BEGIN:VTODO\r\nUID:call@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
                                "SUMMARY:Call Ann\r\nEND:VTODO\r\n" + footer);
  // Made while the to-do is still second in the file. Removing the first by the file's id then
  // puts it first, and this id has to go on finding it.
  const std::string callId = event_items::otherItemIdFor(list.id, todos, event_items::ItemKey{"call@example.org"});
  store.removeReminder(*store.reminderWithItemId(event_items::itemIdFor(list.id, todos)));
  const auto call = store.reminderWithItemId(callId);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->title, "Call Ann");
}

TEST_F(SeveralItemsTest, EventsWithoutUidAreItemsOfTheirOwn) {
  // Takes a day of two digits, which is set into a date in March 2024, and writes no UID line.
  // Nothing but position and content tells such events apart.
  const auto single = [](const char* day, const char* title) {
    return std::string("BEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:202403") + day + "T080000Z\r\nSUMMARY:" +
           title + "\r\nEND:VEVENT\r\n";
  };
  file = writeItem("nouid.ics", single("10", "One") + single("11", "Two") + secondSeries + single("12", "Three"));
  std::map<std::string, std::string> titleOf;
  // The three occurrences of the series share a title and an item id, so they fall into one entry:
  // four titles for One, Two, Three and Review.
  for (const Event& e : window()) titleOf[e.title] = e.itemId;
  ASSERT_EQ(titleOf.size(), 4u);
  // Being first in the file counts here too: that event gets the file's id, with or without a UID.
  EXPECT_EQ(titleOf["One"], firstId());
  std::set<std::string> ids;
  for (const auto& [title, id] : titleOf) ids.insert(id);
  EXPECT_EQ(ids.size(), 4u);
  Event two = *store.eventWithItemId(titleOf["Two"]);
  EXPECT_EQ(two.title, "Two");
  two.title = "Two (renamed)";
  store.saveEvent(two, Span::thisEvent);
  // The id taken before still finds the event after its title changed, so a caller can go on using
  // it.
  EXPECT_EQ(store.eventWithItemId(titleOf["Two"])->title, "Two (renamed)");
  store.removeEvent(*store.eventWithItemId(titleOf["Three"]), Span::thisEvent);
  const std::string after = text();
  EXPECT_EQ(after.find("SUMMARY:Three"), std::string::npos) << after;
  EXPECT_NE(after.find(header + single("10", "One")), std::string::npos) << after;
  // "Three" stood between the series and the footer. With its lines gone the two must meet, with
  // no remnant between them.
  EXPECT_NE(after.find(secondSeries + footer), std::string::npos) << after;
  // Moved to another calendar, a UID-less event takes only its own lines.
  const Calendar work = store.createCalendar({EntityType::event, "Work", std::nullopt, calendar.source->id});
  Event one = *store.eventWithItemId(titleOf["One"]);
  one.calendarId = work.id;
  const Event moved = store.saveEvent(one, Span::thisEvent);
  EXPECT_EQ(moved.title, "One");
  // The title alone tells the events apart in the text, so its absence shows that the block left
  // the old file.
  EXPECT_EQ(text().find("SUMMARY:One"), std::string::npos);
  const auto left = window();
  EXPECT_EQ(left.size(), 5u);  // One moved, Two, and the three of the series
}

// khal's test file: the second UID's detached occurrence comes first, and the file's first
// series (another UID) is the item the file's id has always named.
TEST_F(SeveralItemsTest, KhalsFileOfTwoUidsListsBothSeries) {
  // The file keeps its corpus name because the ids are made from the path; both are worked out
  // from this same variable below.
  file = folder / "mult_uids_and_recuid_no_order.ics";
  fs::copy_file(fs::path(MIRL_CORPUS_DIR) / "khal" / "mult_uids_and_recuid_no_order.ics", file);
  const auto found = store.events(at("2013-01-01"), at("2015-01-01"), std::nullopt, 1000);
  std::map<std::string, std::vector<std::string>> starts;
  // Sixteen characters keep the date, hour and minute and drop the seconds and the offset, as in
  // "2014-06-30T07:00". Texts of this form sort by time, which the sort below relies on.
  for (const Event& e : found) starts[e.itemId].push_back(localDateTimeText(*e.start).substr(0, 16));
  for (auto& [id, list] : starts) std::sort(list.begin(), list.end());
  ASSERT_EQ(starts.size(), 2u);
  const std::string other =
      event_items::otherItemIdFor(calendar.id, file, event_items::ItemKey{"event_rrule_recurrence_id"});
  EXPECT_EQ(starts[firstId()].size(), 6u);  // monthly every two months, six times, from 2013-03-01
  // Six weekly starts at 07:00, of which the second, 7 July, is the detached occurrence at 09:00.
  // It must replace the start at 07:00 that day and not be listed beside it.
  EXPECT_EQ(starts[other], (std::vector<std::string>{"2014-06-30T07:00", "2014-07-07T09:00", "2014-07-14T07:00",
                                                     "2014-07-21T07:00", "2014-07-28T07:00", "2014-08-04T07:00"}));
  EXPECT_EQ(store.eventWithItemId(firstId())->externalId, "date123");
  EXPECT_EQ(store.eventWithItemId(other)->externalId, "event_rrule_recurrence_id");
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

// Reminder lists take exports too: each to-do UID is a reminder of its own.
TEST_F(SeveralItemsTest, EachToDoUidIsAReminderOfItsOwn) {
  // The fixture's first reminder list; the file is written straight into its folder, as if another
  // program had put it there.
  const Calendar list = store.calendars(EntityType::reminder).at(0);
  const fs::path lists = folderOf(list.id);
  const std::string buy = "BEGIN:VTODO\r\nUID:buy@example.org\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Buy milk\r\n"
                          "X-KEEP:buy\r\nEND:VTODO\r\n";
  const std::string call = "BEGIN:VTODO\r\nUID:call@example.org\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Call Ann\r\n"
                           "END:VTODO\r\n";
  // Has no UID and stands last, so both of the things a simple lookup might use, a UID and the
  // file's id, are unavailable to it.
  const std::string nameless = "BEGIN:VTODO\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Water plants\r\nEND:VTODO\r\n";
  const fs::path todos = lists / "todos.ics";
  test::writeText(todos, header + buy + call + nameless + footer);
  std::map<std::string, std::string> idOf;
  for (const Reminder& r : store.reminders(ReminderStatus::all, std::nullopt)) idOf[r.title] = r.itemId;
  ASSERT_EQ(idOf.size(), 3u);
  // As with events, the first to-do goes by the file's id.
  EXPECT_EQ(idOf["Buy milk"], event_items::itemIdFor(list.id, todos));
  EXPECT_EQ(std::set<std::string>({idOf["Buy milk"], idOf["Call Ann"], idOf["Water plants"]}).size(), 3u);

  Reminder r = *store.reminderWithItemId(idOf["Call Ann"]);
  EXPECT_EQ(r.title, "Call Ann");
  r.title = "Call Ann back";
  // A rename keeps the id, and the save returns it, so the id from the first listing is used again
  // further down.
  EXPECT_EQ(store.saveReminder(r).itemId, idOf["Call Ann"]);
  const std::string renamed = test::readText(todos);
  EXPECT_EQ(renamed.substr(0, header.size() + buy.size()), header + buy) << renamed;
  // The to-do after the changed one stays whole and last, directly before the footer.
  EXPECT_NE(renamed.find(nameless + footer), std::string::npos) << renamed;
  EXPECT_EQ(store.reminderWithItemId(idOf["Call Ann"])->title, "Call Ann back");

  // The UID-less one moves alone to another list, under a name of its own.
  const Calendar other = store.createCalendar({EntityType::reminder, "Errands", std::nullopt, list.source->id});
  Reminder plants = *store.reminderWithItemId(idOf["Water plants"]);
  plants.calendarId = other.id;
  const Reminder moved = store.saveReminder(plants);
  EXPECT_EQ(moved.title, "Water plants");
  EXPECT_EQ(moved.calendarId, other.id);
  // As for events, the file in the new list is named after the new item id.
  EXPECT_TRUE(fs::exists(folderOf(other.id) / (moved.itemId + ".ics")));
  EXPECT_EQ(test::readText(todos).find("Water plants"), std::string::npos);
  EXPECT_EQ(test::readText(todos).substr(0, header.size() + buy.size()), header + buy);

  store.removeReminder(*store.reminderWithItemId(idOf["Call Ann"]));
  // "Water plants" was moved away and "Call Ann" removed, so the first to-do alone remains,
  // exactly as it was written.
  EXPECT_EQ(test::readText(todos), header + buy + footer);
  // The removed to-do's id must not lead to the one that remains.
  EXPECT_FALSE(store.reminderWithItemId(idOf["Call Ann"]));
  // Limited to the original list, since the moved reminder still exists in the other one.
  EXPECT_EQ(store.reminders(ReminderStatus::all, std::vector{list.id}).size(), 1u);
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

struct SeveralItemsMethods : test::CalendarHelperTest {
  // gtest runs this before each test body, so the grant is in place before the helper gets its
  // first request.
  void SetUp() override { test::grantCalendars(data); }
};

// Through the helper: the second UID's occurrences have ids of their own that get and update
// find, and a change of one leaves the first item's lines as they were.
TEST_F(SeveralItemsMethods, OccurrenceIdsOfTheSecondUidResolve) {
  const nlohmann::json calendars = result("calendar.calendars.list");
  const fs::path file = test::calendarFolder(tree, calendars["calendars"].at(0)["id"]) / "export.ics";
  // Written directly to the folder, not through the helper, so the helper first meets both items
  // when it lists the events.
  test::writeText(file, header + first + secondMoved + secondSeries + footer);
  // Asks the helper anew at each call. Rows with the same title and start would fall into one
  // entry, so a count of 7 means seven distinct occurrences, four of the first item and three of
  // the second.
  const auto rows = [&] {
    std::map<std::string, std::string> byTitle;  // title and start -> event id
    const nlohmann::json listed = result("calendar.events.list", {{"start", "2024-03-01"}, {"end", "2024-03-31"}});
    for (const auto& row : listed["events"]) {
      byTitle[row["title"].get<std::string>() + " " + row["start"].get<std::string>()] = row["event_id"];
    }
    return byTitle;
  };
  const auto before = rows();
  ASSERT_EQ(before.size(), 7u);
  const std::string last = before.at("Review 2024-03-07T15:00:00+01:00");
  const std::string standup = before.at("Standup 2024-03-18T09:00:00+01:00");
  // An event id names the item before its last '@' and the occurrence after it. The search runs
  // from the end so that an '@' within the first part would not cut it short. The two UIDs must
  // differ in that first part.
  EXPECT_NE(last.substr(0, last.rfind('@')), standup.substr(0, standup.rfind('@')));
  EXPECT_EQ(result("calendar.events.get", {{"event_id", last}})["title"], "Review");
  const auto moved = before.at("Review (moved) 2024-03-06T16:00:00+01:00");
  // The detached occurrence belongs to the same item as its series, although it stands as a
  // separate block in the file.
  EXPECT_EQ(moved.substr(0, moved.rfind('@')), last.substr(0, last.rfind('@')));
  result("calendar.events.update", {{"event_id", last}, {"title", "Review (last)"}, {"span", "this"}});
  const auto after = rows();
  EXPECT_EQ(after.size(), 7u);
  // The new title is found at the old start, the old title is gone from it and the total is still
  // 7, so the occurrence was changed in place and not copied.
  EXPECT_EQ(after.count("Review (last) 2024-03-07T15:00:00+01:00"), 1u);
  EXPECT_EQ(after.count("Review 2024-03-07T15:00:00+01:00"), 0u);
  EXPECT_EQ(test::readText(file).substr(0, header.size() + first.size()), header + first);
}

}  // namespace
}  // namespace mirl
