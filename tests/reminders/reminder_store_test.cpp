// The reminder half of the vdir store: what a VTODO file holds after a save, fetches and moves.
#include <gtest/gtest.h>

#include "reminder_fixture.h"

namespace mirl {
namespace {

using test::readText;
using test::writeText;

// Saves, fetches, moves and removes reminders through the store, then checks what the store reads
// back and the text left on disk. The tests share the fixture's store, folder and reminders list,
// and the .ics files carry the state from one step to the next. Some files come from the store's
// own saves; others are written by hand, as another program might. A date built here takes its
// hour and its instant separately, so the caller must pass two values for the same moment in that
// zone.
DateComponents timed(int hour, const char* zone, Instant instant) {
  DateComponents d;
  d.year = 2024;
  d.month = 5;
  d.day = 1;
  d.hasTime = true;
  d.hour = hour;
  d.timeZone = zone;
  d.instant = instant;
  return d;
}

struct ReminderStore : test::ReminderFixture {
  // Needs a saved reminder whose file bears its item id; export.ics below is read by path instead.
  std::string fileOf(const Reminder& r) { return readText(folderOf(r.calendarId) / (r.itemId + ".ics")); }
};

TEST_F(ReminderStore, EveryFieldSurvivesTheFile) {
  Reminder r;
  r.calendarId = reminders.id;
  r.title = "Everything";
  // Line break, semicolon and commas are characters that iCalendar text has to escape, so an
  // escape missed on either side would change the notes.
  r.notes = "line one\nline two; with, commas";
  r.url = "https://example.org/x?a=1";
  r.priority = 5;
  const Instant due = utcInstant({2024, 5, 1, 7, 0, 0});  // 09:00 in Berlin
  r.due = timed(9, "Europe/Berlin", due);
  DateComponents start;
  start.year = 2024;
  start.month = 4;
  start.day = 28;
  start.instant = fromLocal({2024, 4, 28});
  r.start = start;
  r.completed = true;
  r.completionDate = utcInstant({2024, 5, 2, 1, 2, 3});
  ReminderAlarm absolute;
  absolute.absolute = due;
  ReminderAlarm relative;
  relative.relativeSeconds = -900;
  // Carries no time of its own. A VALARM must still have a TRIGGER, so the file is expected to
  // hold the 1976 date-time for it, and reading must not turn that into an absolute alarm.
  ReminderAlarm place;
  place.location = AlarmLocation{"Home, sweet: home", 31.2, 121.5, 150};
  place.proximity = Proximity::enter;
  r.alarms = {absolute, relative, place};
  RecurrenceRule rule;
  rule.frequency = Frequency::weekly;
  rule.interval = 2;
  rule.count = 4;
  rule.firstDayOfWeek = 2;  // Monday, as a rule without WKST reads
  r.rules = {rule};

  const Reminder saved = store.saveReminder(r);
  ASSERT_FALSE(saved.itemId.empty());
  const auto read = store.reminderWithItemId(saved.itemId);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->title, r.title);
  EXPECT_EQ(read->notes, r.notes);
  EXPECT_EQ(read->url, r.url);
  EXPECT_EQ(read->priority, 5);
  ASSERT_TRUE(read->due && read->start);
  EXPECT_EQ(*read->due, *r.due);
  EXPECT_EQ(*read->start, *r.start);
  EXPECT_TRUE(read->completed);
  EXPECT_EQ(read->completionDate, r.completionDate);
  ASSERT_EQ(read->alarms.size(), 3u);
  EXPECT_EQ(read->alarms[0], absolute);
  EXPECT_EQ(read->alarms[1].relativeSeconds, -900);
  ASSERT_TRUE(read->alarms[2].location);
  EXPECT_EQ(read->alarms[2].location->title, "Home, sweet: home");
  EXPECT_EQ(read->alarms[2].location->latitude, 31.2);
  EXPECT_EQ(read->alarms[2].location->longitude, 121.5);
  EXPECT_EQ(read->alarms[2].location->radius, 150);
  EXPECT_EQ(read->alarms[2].proximity, Proximity::enter);
  EXPECT_FALSE(read->alarms[2].absolute);
  EXPECT_EQ(read->rules, r.rules);
  EXPECT_TRUE(read->created && read->modified);

  const std::string file = fileOf(saved);
  // Each piece is searched for on its own, so their order is free. TZID with a colon matches the
  // zone definition, since the due line spells it with an equals sign.
  for (const char* line : {"DUE;TZID=Europe/Berlin:20240501T090000", "DTSTART;VALUE=DATE:20240428",
                           "STATUS:COMPLETED", "PERCENT-COMPLETE:100", "COMPLETED:20240502T010203Z",
                           "PRIORITY:5", "RRULE:FREQ=WEEKLY;COUNT=4;INTERVAL=2", "TRIGGER;RELATED=END:-PT15M",
                           "X-APPLE-PROXIMITY:ARRIVE", "TRIGGER;VALUE=DATE-TIME:19760401T005545Z",
                           "TZID:Europe/Berlin"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
  }
  EXPECT_NE(file.find("X-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-APPLE-RADIUS=150;"), std::string::npos) << file;
  EXPECT_NE(file.find("geo:31.200000,121.500000"), std::string::npos) << file;

  // Reopened: the completion goes entirely.
  Reminder reopened = *read;
  reopened.completed = false;
  reopened.completionDate.reset();
  store.saveReminder(reopened);
  const std::string after = fileOf(saved);
  // The colon matters: it finds the completion date property and not the value in
  // STATUS:COMPLETED, which the NEEDS-ACTION check covers.
  EXPECT_EQ(after.find("COMPLETED:"), std::string::npos);
  EXPECT_EQ(after.find("PERCENT-COMPLETE"), std::string::npos);
  EXPECT_NE(after.find("STATUS:NEEDS-ACTION"), std::string::npos);
  EXPECT_FALSE(store.reminderWithItemId(saved.itemId)->completed);
}

// A trigger without RELATED counts from DTSTART: 08:00 plus 10 minutes is 08:10, which is 50
// minutes before the 09:00 due time, so the reminder must report -3000 seconds.
TEST_F(ReminderStore, AnOffsetFromTheStartCountsFromTheDueDate) {
  // Written by another client: 10 minutes after a start that is an hour before the due time.
  writeTodo("00000000-0000-0000-0000-000000000001",
            "SUMMARY:x\r\nDTSTART:20240501T080000Z\r\nDUE:20240501T090000Z\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:PT10M\r\nEND:VALARM\r\n");
  auto r = store.reminderWithItemId("00000000-0000-0000-0000-000000000001");
  ASSERT_TRUE(r && r->alarms.size() == 1);
  EXPECT_EQ(r->alarms[0].relativeSeconds, -3000);
  // The due date moves: the alarm stays 50 minutes before it.
  r->due->hour = 10;
  // The hour and the instant describe one moment and have to move together. Were the trigger still
  // counted from the 08:00 start, the alarm would now read as -6600 seconds, 110 minutes before
  // 10:00.
  r->due->instant += std::chrono::hours(1);
  store.saveReminder(*r);
  r = store.reminderWithItemId("00000000-0000-0000-0000-000000000001");
  ASSERT_TRUE(r && r->alarms.size() == 1);
  EXPECT_EQ(r->alarms[0].relativeSeconds, -3000);
}

TEST_F(ReminderStore, FetchesByStatusAndList) {
  const Calendar work = store.createCalendar({EntityType::reminder, "Work", std::nullopt, reminders.source->id});
  writeTodo("00000000-0000-0000-0000-000000000001", "SUMMARY:open\r\n");
  // A COMPLETED date is enough to count as done, even with no STATUS line.
  writeTodo("00000000-0000-0000-0000-000000000002", "SUMMARY:done\r\nCOMPLETED:20240101T000000Z\r\n");
  writeTodo("00000000-0000-0000-0000-000000000003", "SUMMARY:work\r\n", folderOf(work.id));
  // Text that does not parse, an event and a name starting with a dot: none may show up in a fetch
  // or make it throw.
  writeText(folder / "broken.ics", "BEGIN:VCALENDAR\r\nthis is not iCalendar");
  writeText(folder / "event.ics", test::icsWith("VEVENT", "e1"));
  writeText(folder / ".hidden.ics", test::icsWith("VTODO", "h1"));
  // Sorted, so the checks do not depend on the order of a fetch. No list of ids means every list,
  // an empty one means none.
  const auto titles = [&](ReminderStatus status, std::optional<std::vector<std::string>> ids = std::nullopt) {
    std::vector<std::string> out;
    for (const Reminder& r : store.reminders(status, ids)) out.push_back(r.title);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(titles(ReminderStatus::incomplete), (std::vector<std::string>{"open", "work"}));
  EXPECT_EQ(titles(ReminderStatus::completed), std::vector<std::string>{"done"});
  EXPECT_EQ(titles(ReminderStatus::all, std::vector<std::string>{reminders.id}), (std::vector<std::string>{"done", "open"}));
  EXPECT_EQ(titles(ReminderStatus::all, std::vector<std::string>{}), std::vector<std::string>{});
  // Both bounds stay 366 days inside the limits of Instant, which leaves room to shift them
  // without overflow.
  EXPECT_TRUE(store.events(Instant::min() + std::chrono::hours(24 * 366), Instant::max() - std::chrono::hours(24 * 366),
                           std::nullopt, 100)
                  .empty());
}

TEST_F(ReminderStore, MovesAndRefusals) {
  const Calendar work = store.createCalendar({EntityType::reminder, "Work", std::nullopt, reminders.source->id});
  Reminder r;
  r.calendarId = reminders.id;
  r.title = "move me";
  Reminder saved = store.saveReminder(r);
  // A move is an ordinary save with another calendarId. The id must survive it, and no copy may
  // stay behind in the old list.
  saved.calendarId = work.id;
  const Reminder moved = store.saveReminder(saved);
  EXPECT_EQ(moved.itemId, saved.itemId);
  EXPECT_EQ(store.reminderWithItemId(saved.itemId)->calendarId, work.id);
  EXPECT_EQ(store.reminders(ReminderStatus::all, std::nullopt).size(), 1u);

  const Calendar events = store.calendars(EntityType::event).at(0);
  Reminder wrong;
  wrong.calendarId = events.id;
  EXPECT_THROW(store.saveReminder(wrong), StoreRefusal);
  Reminder gone = moved;
  // A non-empty id that matches no file is refused, whereas the empty id of a new reminder makes
  // the store create one.
  gone.itemId = "00000000-0000-0000-0000-00000000FFFF";
  EXPECT_THROW(store.saveReminder(gone), StoreRefusal);
  EXPECT_THROW(store.removeReminder(gone), StoreRefusal);
  store.removeReminder(moved);
  EXPECT_TRUE(store.reminders(ReminderStatus::all, std::nullopt).empty());

  // In a file of several to-dos only the one it shows changes, moves or goes, line by line.
  const auto shared = folder / "export.ics";
  const std::string head = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//test//EN\n";
  const std::string second = "BEGIN:VTODO\nUID:t2\nSUMMARY:two\nX-SOMETHING;P=\"a b\":c\nEND:VTODO\n";
  test::writeText(shared, head + "BEGIN:VTODO\nUID:t1\nSUMMARY:one\nCATEGORIES:FAMILY,FINANCE\nEND:VTODO\n" +
                              second + "END:VCALENDAR\n");
  Reminder first = store.reminders(ReminderStatus::all, std::nullopt).at(0);
  first.title = "renamed";
  store.saveReminder(first);
  const std::string renamed = test::readText(shared);
  // The new summary has to stand where the old one stood, with CATEGORIES still behind it. The
  // search ends there, so properties added further down are allowed.
  EXPECT_NE(renamed.find("BEGIN:VTODO\nUID:t1\nSUMMARY:renamed\nCATEGORIES:FAMILY,FINANCE\n"), std::string::npos)
      << renamed;
  EXPECT_EQ(renamed.find('\r'), std::string::npos) << "the file's own line ends";
  EXPECT_NE(renamed.find(second + "END:VCALENDAR\n"), std::string::npos) << renamed;
  first = store.reminders(ReminderStatus::all, std::nullopt).at(0);
  first.calendarId = work.id;
  store.saveReminder(first);
  EXPECT_EQ(test::readText(shared), head + second + "END:VCALENDAR\n");
  // The moved to-do keeps the file name export.ics in the new folder, not one made from its id.
  EXPECT_NE(test::readText(folderOf(work.id) / "export.ics").find("SUMMARY:renamed"), std::string::npos);
  // Cleared away so that the next fetch can only find to-dos of the shared file.
  std::filesystem::remove(folderOf(work.id) / "export.ics");
  test::writeText(shared, head + "BEGIN:VTODO\nUID:t1\nSUMMARY:one\nEND:VTODO\n" + second + "END:VCALENDAR\n");
  store.removeReminder(store.reminders(ReminderStatus::all, std::nullopt).at(0));
  EXPECT_EQ(test::readText(shared), head + second + "END:VCALENDAR\n");
  // With t1 gone the file shows t2. Removing the last to-do deletes the file instead of leaving an
  // empty calendar.
  store.removeReminder(store.reminders(ReminderStatus::all, std::nullopt).at(0));
  EXPECT_FALSE(std::filesystem::exists(shared));

  // Copies of one file name in two lists: the change reaches the copy it was read from.
  const std::string uid = "5F0E2A7C-0000-4000-8000-000000000002";
  const auto home = writeTodo(uid, "SUMMARY:home copy\r\n");
  const auto office = writeTodo(uid, "SUMMARY:work copy\r\n", folderOf(work.id));
  // Both copies have the same file name and UID, so only the list tells them apart. Fetching from
  // Work alone gives a reminder with that calendarId.
  Reminder copy = store.reminders(ReminderStatus::all, std::vector{work.id}).at(0);
  copy.title = "work copy, renamed";
  store.saveReminder(copy);
  EXPECT_NE(test::readText(office).find("work copy\\, renamed"), std::string::npos) << test::readText(office);
  store.removeReminder(store.reminders(ReminderStatus::all, std::vector{work.id}).at(0));
  EXPECT_FALSE(std::filesystem::exists(office));
  EXPECT_NE(test::readText(home).find("SUMMARY:home copy"), std::string::npos);
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

struct ReminderStoreRereads : test::ReminderFixture {};

TEST_F(ReminderStoreRereads, EveryFetchSeesTheFilesAndTheZoneAsTheyAreNow) {
  const auto path = writeTodo("00000000-0000-0000-0000-000000000001", "SUMMARY:aaaa\r\nDUE;VALUE=DATE:20240501\r\n");
  writeTodo("00000000-0000-0000-0000-000000000002", "SUMMARY:gone\r\n");
  ASSERT_EQ(store.reminders(ReminderStatus::all, std::nullopt).size(), 2u);
  // Rewritten in place by another program, to the same size.
  std::string text = test::readText(path);
  // Four letters replace four, so the file size gives no hint of the change; a fetch that went by
  // size alone would still answer aaaa.
  text.replace(text.find("aaaa"), 4, "bbbb");
  test::writeText(path, text);
  std::filesystem::remove(folder / "00000000-0000-0000-0000-000000000002.ics");
  auto all = store.reminders(ReminderStatus::all, std::nullopt);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].title, "bbbb");
  EXPECT_EQ(localDateTimeText(all[0].due->instant), "2024-05-01T00:00:00+08:00");
  // A day is due at the local midnight of the zone the machine has now.
  test::ZoneScope berlin("Europe/Berlin");
  all = store.reminders(ReminderStatus::all, std::nullopt);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(localDateTimeText(all[0].due->instant), "2024-05-01T00:00:00+02:00");
}

}  // namespace
}  // namespace mirl
