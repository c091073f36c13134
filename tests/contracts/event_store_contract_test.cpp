// What the calendar and reminder methods rely on of any calendar store, run against each one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "bridge/dates.h"
#include "eds_rig.h"
#include "event_fixture.h"
#include "fake_event_store.h"
#include "helper_process.h"
#include "platform/event_store.h"
#include "platform/linux/calendar_store/vdir_event_store.h"
#include "platform/linux/desktop_stores/eds_event_store.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

// The factory has to deliver a store that is already usable; SetUp below checks the account and
// the two defaults before any test body runs.
struct EventStoreBackend {
  std::string name;
  // Makes a store over `folder` holding at least one account, one event calendar and one
  // reminder list, with the defaults pointing at them.
  std::function<std::unique_ptr<EventStore>(const std::filesystem::path& folder)> make;
};
// Test names show the backend by its name.
void PrintTo(const EventStoreBackend& backend, std::ostream* out) { *out << backend.name; }

// The fake keeps no files, so the folder is ignored. The account is added first because both
// calendars refer to it by its id "local", and the defaults refer to the calendars by theirs.
std::unique_ptr<EventStore> seededFake(const std::filesystem::path&) {
  auto fake = std::make_unique<test::FakeEventStore>();
  fake->addSource("local", "On My Computer");
  fake->addCalendar("cal", "Calendar", "local", EntityType::event);
  fake->addCalendar("list", "Reminders", "local", EntityType::reminder);
  fake->defaultEvents = "cal";
  fake->defaultReminders = "list";
  return fake;
}

// The desktop's data server on this test's private session bus, emptied for each store.
std::unique_ptr<EventStore> freshEds(const std::filesystem::path&) {
  const auto eds = test::edsConnection();
  // The server outlives a single test, so its data is cleared before the store is made. A second
  // store made this way within one test would wipe what the first had saved.
  test::freshDesktopData(*eds);
  return std::make_unique<EdsEventStore>(eds);
}

// The result is dereferenced without a check, so this is only for date texts known to parse.
Instant at(const char* text) { return *parseDate(text); }

class EventStoreContract : public ::testing::TestWithParam<EventStoreBackend> {
 protected:
  // The zone is declared before the store so that it is already in force when the store is made
  // and still in force when it is destroyed. Times such as 09:00 in these tests mean Berlin time.
  test::ZoneScope zone{"Europe/Berlin"};
  test::TempDir dir;
  // Uses dir, so it has to stay below it in the class.
  std::unique_ptr<EventStore> store = GetParam().make(dir.path());

  // A failed ASSERT in SetUp makes the framework skip the test body. That protects the two helpers
  // below, which dereference the default calendars without asking.
  void SetUp() override {
    ASSERT_FALSE(store->sources().empty());
    ASSERT_TRUE(store->defaultCalendar(EntityType::event));
    ASSERT_TRUE(store->defaultCalendar(EntityType::reminder));
  }

  // The store is asked anew on each call, so after the default calendar is removed this may give
  // another one or have none to give. Tests that remove it keep a copy first.
  const Calendar eventCalendar() { return *store->defaultCalendar(EntityType::event); }
  const Calendar reminderList() { return *store->defaultCalendar(EntityType::reminder); }

  std::vector<Calendar> listed(EntityType entity) { return store->calendars(entity); }
  bool lists(EntityType entity, const std::string& id) {
    const auto all = listed(entity);
    return std::any_of(all.begin(), all.end(), [&](const Calendar& c) { return c.id == id; });
  }

  // Fetches the events between two times and sorts them by start, so that tests can use an index
  // such as found[2] as "the third occurrence" with any backend.
  std::vector<Event> window(const char* from, const char* to,
                            std::optional<std::vector<std::string>> calendars = std::nullopt,
                            std::size_t limit = 10000) {
    auto found = store->events(at(from), at(to), calendars, limit);
    std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
    return found;
  }

  // Fills in an event in the default calendar but does not save it, so that tests can change
  // fields first. The end is the start plus the given length.
  Event draft(const char* title, const char* start, std::chrono::minutes length) {
    Event e;
    e.calendarId = eventCalendar().id;
    e.title = title;
    e.start = at(start);
    e.end = *e.start + length;
    e.timeZone = "Europe/Berlin";
    return e;
  }

  // Saves a series of 15 minutes each Monday at 09:00. With a count of 4 it falls on 4, 11, 18 and
  // 25 March 2024; a fifth and sixth fall on 1 and 8 April.
  Event weekly(const char* title, int count) {
    Event e = draft(title, "2024-03-04T09:00", 15min);
    RecurrenceRule rule;
    rule.frequency = Frequency::weekly;
    rule.count = count;
    e.rules = {rule};
    return store->saveEvent(e, Span::thisEvent);
  }
};

TEST_P(EventStoreContract, ACreatedCalendarListsWithItsEntityAndAccount) {
  CalendarDraft draft;
  draft.entity = EntityType::event;
  draft.title = "Trips";
  draft.color = Rgb{1, 0.5, 0, 1};
  draft.sourceId = store->sources().at(0).id;
  const Calendar made = store->createCalendar(draft);
  EXPECT_FALSE(made.id.empty());
  EXPECT_EQ(made.title, "Trips");
  EXPECT_EQ(made.entity, EntityType::event);
  ASSERT_TRUE(made.source);
  EXPECT_EQ(made.source->id, draft.sourceId);
  ASSERT_TRUE(made.color);
  // A store may keep colours in 8 bits per channel, where 0.5 has no exact value: 128/255 is about
  // 0.502, which the tolerance of 0.01 admits.
  EXPECT_NEAR(made.color->green, 0.5, 0.01);
  EXPECT_TRUE(lists(EntityType::event, made.id));
  // The calendar must show up for its own entity only; the reminder list made next is checked the
  // other way round.
  EXPECT_FALSE(lists(EntityType::reminder, made.id));

  // The draft is used again, so the account and colour stay the same and only the entity and title
  // change.
  draft.entity = EntityType::reminder;
  draft.title = "Errands";
  const Calendar list = store->createCalendar(draft);
  EXPECT_NE(list.id, made.id);
  EXPECT_TRUE(lists(EntityType::reminder, list.id));
  EXPECT_FALSE(lists(EntityType::event, list.id));
}

TEST_P(EventStoreContract, AnUpdateChangesOnlyWhatItNames) {
  const Calendar before = eventCalendar();
  CalendarChange change;
  change.color = Rgb{0, 0, 1, 1};
  const Calendar recoloured = store->updateCalendar(before.id, change);
  EXPECT_EQ(recoloured.title, before.title);
  // Clearing the change drops the colour, so the second update carries a title alone. The blue
  // found afterwards must have survived from the first update.
  change = {};
  change.title = "Work";
  const Calendar renamed = store->updateCalendar(before.id, change);
  EXPECT_EQ(renamed.id, before.id);
  EXPECT_EQ(renamed.title, "Work");
  ASSERT_TRUE(renamed.color);
  EXPECT_NEAR(renamed.color->blue, 1, 0.01);
  // The value that updateCalendar returns could be right while the stored one is not, so the
  // listing is checked as well.
  for (const Calendar& c : listed(EntityType::event)) {
    if (c.id == before.id) {
      EXPECT_EQ(c.title, "Work");
    }
  }
}

TEST_P(EventStoreContract, ARemovedCalendarNoLongerListsNorIsTheDefault) {
  // This is a copy, so its id can still be compared after the calendar is gone.
  const Calendar gone = eventCalendar();
  store->removeCalendar(gone.id);
  EXPECT_FALSE(lists(EntityType::event, gone.id));
  const auto fallback = store->defaultCalendar(EntityType::event);
  // A store may choose another default or have none; it just must not go on naming the removed
  // calendar.
  EXPECT_TRUE(!fallback || fallback->id != gone.id);
}

TEST_P(EventStoreContract, DeclinedChangesChangeNothing) {
  CalendarDraft draft;
  draft.title = "Nowhere";
  draft.sourceId = "no-such-account";
  EXPECT_THROW(store->createCalendar(draft), StoreRefusal);
  EXPECT_THROW(store->updateCalendar("no-such-calendar", CalendarChange{"x", std::nullopt}), StoreRefusal);
  EXPECT_THROW(store->removeCalendar("no-such-calendar"), StoreRefusal);
  for (const Calendar& c : listed(EntityType::event)) EXPECT_NE(c.title, "Nowhere");

  // Everything about this event is in order except its calendar, so the refusal can come only from
  // that.
  Event lost;
  lost.calendarId = "no-such-calendar";
  lost.title = "Lost";
  lost.start = at("2024-03-04T09:00");
  lost.end = at("2024-03-04T10:00");
  EXPECT_THROW(store->saveEvent(lost, Span::thisEvent), StoreRefusal);
  Reminder r;
  r.calendarId = eventCalendar().id;  // an event calendar is no reminder list
  r.title = "Lost";
  EXPECT_THROW(store->saveReminder(r), StoreRefusal);
  // The window covers 4 March, the day of the refused event, so a half-made save would be found
  // here. The reminders are checked in the same way.
  EXPECT_TRUE(window("2024-03-01", "2024-04-01").empty());
  EXPECT_TRUE(store->reminders(ReminderStatus::all, std::nullopt).empty());
}

TEST_P(EventStoreContract, ASavedEventReadsBackWithTheSameFields) {
  Event e = draft("Dentist", "2024-03-05T14:30", 45min);
  e.location = "Hauptstraße 5, Berlin";
  e.notes = "Bring the card\nand the letter";
  e.url = "https://example.org/visit";
  e.availability = Availability::free;
  e.alarms = {Alarm{std::nullopt, -900}};
  const Event saved = store->saveEvent(e, Span::thisEvent);
  EXPECT_FALSE(saved.itemId.empty());
  EXPECT_FALSE(saved.eventId.empty());
  EXPECT_FALSE(saved.externalId.empty());

  // The event is looked up by both of its ids, and each result goes through the same comparison,
  // so the two ways must give the same event.
  for (const std::optional<Event>& read : {store->eventWithItemId(saved.itemId),
                                           store->eventWithEventId(saved.eventId)}) {
    ASSERT_TRUE(read);
    EXPECT_EQ(read->itemId, saved.itemId);
    EXPECT_EQ(read->calendarId, e.calendarId);
    EXPECT_EQ(read->title, e.title);
    EXPECT_EQ(read->location, e.location);
    EXPECT_EQ(read->notes, e.notes);
    EXPECT_EQ(read->url, e.url);
    EXPECT_EQ(read->start, e.start);
    EXPECT_EQ(read->end, e.end);
    EXPECT_FALSE(read->allDay);
    EXPECT_EQ(read->timeZone, "Europe/Berlin");
    EXPECT_EQ(read->availability, Availability::free);
    EXPECT_EQ(read->alarms, e.alarms);
    EXPECT_TRUE(read->rules.empty());
  }
  // Besides the lookup by id, the event must be found by its time, and only once.
  const auto found = window("2024-03-05", "2024-03-06");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].itemId, saved.itemId);
}

TEST_P(EventStoreContract, AnAllDayEventKeepsItsDay) {
  Event e;
  e.calendarId = eventCalendar().id;
  e.title = "Holiday";
  e.allDay = true;
  e.start = at("2024-05-01");
  // Start and end name the same day, and still the event covers that whole day, as the windows
  // below show.
  e.end = at("2024-05-01");
  const Event saved = store->saveEvent(e, Span::thisEvent);
  const auto read = store->eventWithItemId(saved.itemId);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->allDay);
  // Both sides are brought to the start of the day, so a store may give the start at any time
  // within 1 May.
  EXPECT_EQ(startOfLocalDay(*read->start), at("2024-05-01"));
  // An hour at noon touches neither end of the day, so the event is found only if it fills the
  // day. The next window begins on 2 May, where it must no longer reach.
  EXPECT_EQ(window("2024-05-01T12:00", "2024-05-01T13:00").size(), 1u);
  EXPECT_TRUE(window("2024-05-02T01:00", "2024-05-03").empty());
}

TEST_P(EventStoreContract, TheWindowTakesOverlapsAndTheChosenCalendarsUpToTheLimit) {
  store->saveEvent(draft("Before", "2024-03-05T08:00", 60min), Span::thisEvent);
  store->saveEvent(draft("Across", "2024-03-05T09:30", 60min), Span::thisEvent);
  store->saveEvent(draft("Instant", "2024-03-05T10:15", 0min), Span::thisEvent);
  store->saveEvent(draft("After", "2024-03-05T11:00", 60min), Span::thisEvent);
  std::vector<std::string> titles;
  // "Before" ends at 09:00 and is out. "Across" runs from 09:30 to 10:30 and overlaps. "Instant"
  // has no length but lies inside at 10:15, so it counts. "After" starts exactly at 11:00, where
  // the window ends, and is out.
  for (const Event& e : window("2024-03-05T10:00", "2024-03-05T11:00")) titles.push_back(e.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Across", "Instant"}));

  const std::string other = store->createCalendar({EntityType::event, "Other", std::nullopt,
                                                   store->sources().at(0).id}).id;
  Event elsewhere = draft("Elsewhere", "2024-03-05T10:30", 10min);
  elsewhere.calendarId = other;
  store->saveEvent(elsewhere, Span::thisEvent);
  // The day now holds five events, four of them in the default calendar; naming the other calendar
  // must leave just one.
  const auto onlyOther = window("2024-03-05", "2024-03-06", std::vector<std::string>{other});
  ASSERT_EQ(onlyOther.size(), 1u);
  EXPECT_EQ(onlyOther[0].title, "Elsewhere");
  // With five events to choose from, a limit of 2 must give exactly 2. Which two is left open.
  EXPECT_EQ(store->events(at("2024-03-05"), at("2024-03-06"), std::nullopt, 2).size(), 2u);
}

TEST_P(EventStoreContract, ASeriesExpandsIntoOccurrencesOfOneItem) {
  const Event series = weekly("Standup", 4);
  EXPECT_EQ(series.rules.size(), 1u);
  const auto found = window("2024-03-01", "2024-04-01");
  ASSERT_EQ(found.size(), 4u);
  for (std::size_t i = 0; i < found.size(); ++i) {
    // The occurrences share the item id of the series, so the id alone does not tell them apart;
    // the start or the occurrence date does.
    EXPECT_EQ(found[i].itemId, series.itemId);
    EXPECT_EQ(found[i].title, "Standup");
    EXPECT_EQ(*found[i].end - *found[i].start, 15min);
    // In text such as 2024-03-04T09:00 the date and the T take 11 characters, so the 5 that follow
    // are the hour and minute.
    EXPECT_EQ(localDateTimeText(*found[i].start).substr(11, 5), "09:00");
  }
  EXPECT_EQ(found[1].occurrenceDate, found[1].start);
}

TEST_P(EventStoreContract, SpanThisChangesThatOccurrenceAlone) {
  weekly("Standup", 4);
  // Index 2 is the occurrence of 18 March at 09:00; two hours later makes 11:00.
  Event third = window("2024-03-01", "2024-04-01").at(2);
  third.title = "Standup (moved)";
  third.start = *third.start + 2h;
  third.end = *third.end + 2h;
  const Event saved = store->saveEvent(third, Span::thisEvent);
  EXPECT_TRUE(saved.detached);
  const auto found = window("2024-03-01", "2024-04-01");
  // There are still four, because the changed occurrence takes the place of the original one and
  // does not stand beside it.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[1].title, "Standup");
  EXPECT_EQ(found[2].title, "Standup (moved)");
  EXPECT_EQ(found[2].start, at("2024-03-18T11:00"));
  // The occurrence date stays at the original 09:00 while the start moves to 11:00. It still says
  // which member of the series was changed.
  EXPECT_EQ(found[2].occurrenceDate, at("2024-03-18T09:00"));
  EXPECT_EQ(found[3].title, "Standup");
}

TEST_P(EventStoreContract, SpanFutureEndsTheSeriesBeforeTheOccurrence) {
  const Event series = weekly("Standup", 6);
  // Index 3 is 25 March. The window runs to May because the last two of the six occurrences fall
  // in April.
  Event fourth = window("2024-03-01", "2024-05-01").at(3);
  fourth.title = "Planning";
  const Event rest = store->saveEvent(fourth, Span::futureEvents);
  const auto found = window("2024-03-01", "2024-05-01");
  // The split must neither lose nor repeat an occurrence: three keep the old title and item, and
  // three from 25 March on carry the new title.
  ASSERT_EQ(found.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(found[i].title, "Standup");
    EXPECT_EQ(found[i].itemId, series.itemId);
  }
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(found[i].title, "Planning");
  EXPECT_EQ(found[3].start, at("2024-03-25T09:00"));
  const auto head = store->eventWithItemId(series.itemId);
  ASSERT_TRUE(head);
  ASSERT_EQ(head->rules.size(), 1u);
  const RecurrenceRule& ended = head->rules[0];
  // A store may end the first part in either of two ways: with a count of 3, or with an end date
  // before the occurrence of 25 March. Both leave 4, 11 and 18 March.
  EXPECT_TRUE(ended.count == 3 || (ended.until && *ended.until < at("2024-03-25T09:00")));
  EXPECT_FALSE(rest.rules.empty());
}

TEST_P(EventStoreContract, RemovingOneOccurrenceOrTheRest) {
  weekly("Standup", 5);
  auto found = window("2024-03-01", "2024-05-01");
  // The five occurrences are 4, 11, 18 and 25 March and 1 April. Taking out the second moves 18
  // March up to index 1.
  store->removeEvent(found[1], Span::thisEvent);
  found = window("2024-03-01", "2024-05-01");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[1].start, at("2024-03-18T09:00"));
  // Index 2 is now 25 March. Removing it and what follows leaves 4 and 18 March, and the
  // occurrence removed earlier must not come back.
  store->removeEvent(found[2], Span::futureEvents);
  found = window("2024-03-01", "2024-05-01");
  ASSERT_EQ(found.size(), 2u);
  // Removing from the first occurrence onward leaves nothing of the series.
  store->removeEvent(found[0], Span::futureEvents);
  EXPECT_TRUE(window("2024-03-01", "2024-05-01").empty());
}

TEST_P(EventStoreContract, ARemovedCalendarTakesItsItemsWithIt) {
  const Calendar trips = store->createCalendar({EntityType::event, "Trips", std::nullopt,
                                                store->sources().at(0).id});
  Event e = draft("Flight", "2024-03-05T07:00", 120min);
  e.calendarId = trips.id;
  const Event saved = store->saveEvent(e, Span::thisEvent);
  store->removeCalendar(trips.id);
  // The event must be gone both by its id and by its time, so no item may outlive its calendar.
  EXPECT_FALSE(store->eventWithItemId(saved.itemId));
  EXPECT_TRUE(window("2024-03-05", "2024-03-06").empty());
}

Reminder reminderDraft(const std::string& list, const char* title) {
  Reminder r;
  r.calendarId = list;
  r.title = title;
  return r;
}

// Saves a reminder with its optional fields filled in and reads it back by id. The external id is
// only required to exist.
TEST_P(EventStoreContract, ASavedReminderReadsBackWithTheSameFields) {
  Reminder r = reminderDraft(reminderList().id, "Post the letter");
  r.notes = "Stamps in the drawer";
  r.url = "https://example.org/post";
  r.priority = 1;
  DateComponents due;
  due.year = 2024;
  due.month = 3;
  due.day = 8;
  // Without this flag the due date would name a day only. The minute is not set, and the time read
  // back below is 17:00 sharp.
  due.hasTime = true;
  due.hour = 17;
  due.timeZone = "Europe/Berlin";
  r.due = due;
  r.alarms = {ReminderAlarm{std::nullopt, -3600, std::nullopt, Proximity::none}};
  const Reminder saved = store->saveReminder(r);
  EXPECT_FALSE(saved.itemId.empty());
  EXPECT_FALSE(saved.externalId.empty());
  const auto read = store->reminderWithItemId(saved.itemId);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->calendarId, r.calendarId);
  EXPECT_EQ(read->title, r.title);
  EXPECT_EQ(read->notes, r.notes);
  EXPECT_EQ(read->url, r.url);
  EXPECT_EQ(read->priority, 1);
  ASSERT_TRUE(read->due);
  EXPECT_EQ(read->due->day, 8);
  EXPECT_TRUE(read->due->hasTime);
  EXPECT_EQ(read->due->hour, 17);
  // The draft did not set the instant. The store has to work it out from the date, the hour and
  // the zone Europe/Berlin.
  EXPECT_EQ(read->due->instant, at("2024-03-08T17:00"));
  EXPECT_FALSE(read->completed);
  EXPECT_EQ(read->alarms, r.alarms);
}

TEST_P(EventStoreContract, RemindersAreFetchedByStatusAndList) {
  const std::string list = reminderList().id;
  store->saveReminder(reminderDraft(list, "Open"));
  Reminder done = reminderDraft(list, "Done");
  done.completed = true;
  done.completionDate = at("2024-03-01T10:00");
  const Reminder savedDone = store->saveReminder(done);
  EXPECT_TRUE(savedDone.completed);
  // Collects the titles for one status and, if given, certain lists. They are sorted because the
  // order of a fetch is not part of the contract, so "Done" comes before "Open".
  auto titles = [&](ReminderStatus status, std::optional<std::vector<std::string>> lists = std::nullopt) {
    std::vector<std::string> names;
    for (const Reminder& r : store->reminders(status, lists)) names.push_back(r.title);
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(titles(ReminderStatus::incomplete), std::vector<std::string>{"Open"});
  EXPECT_EQ(titles(ReminderStatus::completed), std::vector<std::string>{"Done"});
  EXPECT_EQ(titles(ReminderStatus::all), (std::vector<std::string>{"Done", "Open"}));

  const std::string other = store->createCalendar({EntityType::reminder, "Errands", std::nullopt,
                                                   store->sources().at(0).id}).id;
  EXPECT_TRUE(titles(ReminderStatus::all, std::vector<std::string>{other}).empty());
  // The copy keeps the item id from the first save, so saving it with another calendar id moves
  // the reminder and does not create a second one.
  Reminder moved = savedDone;
  moved.calendarId = other;
  store->saveReminder(moved);
  EXPECT_EQ(titles(ReminderStatus::all, std::vector<std::string>{other}), std::vector<std::string>{"Done"});
  // The old list must have lost the reminder; finding "Done" in both lists would mean it was
  // copied.
  EXPECT_EQ(titles(ReminderStatus::all, std::vector<std::string>{list}), std::vector<std::string>{"Open"});
}

TEST_P(EventStoreContract, ARemovedReminderIsGoneAndAnEventIsNoReminder) {
  const Reminder saved = store->saveReminder(reminderDraft(reminderList().id, "Call back"));
  store->removeReminder(saved);
  // Looking up an id that no longer exists gives an empty result, not an error.
  EXPECT_FALSE(store->reminderWithItemId(saved.itemId));
  EXPECT_TRUE(store->reminders(ReminderStatus::all, std::nullopt).empty());
  const Event event = store->saveEvent(draft("Meeting", "2024-03-05T09:00", 30min), Span::thisEvent);
  // The id is valid but belongs to an event, and a lookup of reminders must not return it.
  EXPECT_FALSE(store->reminderWithItemId(event.itemId));
}

TEST_P(EventStoreContract, ResetKeepsWhatIsStored) {
  const std::size_t calendars = listed(EntityType::event).size();
  // A reset may drop what the store holds in memory, but the calendars and the default must still
  // be there afterwards.
  store->reset();
  EXPECT_EQ(listed(EntityType::event).size(), calendars);
  EXPECT_TRUE(store->defaultCalendar(EntityType::event));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, EventStoreContract,
    ::testing::Values(
        EventStoreBackend{"Vdir", [](const std::filesystem::path& folder) -> std::unique_ptr<EventStore> {
                            // This store gets only a folder and no seeding, so it has to provide
                            // the account, the calendar and the reminder list that SetUp asks for
                            // by itself.
                            return std::make_unique<VdirEventStore>(folder / "calendars");
                          }},
        EventStoreBackend{"Fake", seededFake}, EventStoreBackend{"Eds", freshEds}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirl
