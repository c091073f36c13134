// An in-memory calendar store for the tests of the calendar and reminder logic, with refusals on
// demand.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fake_calendar_items.h"
#include "platform/event_store.h"

namespace mirl::test {

// Keeps sources and calendars in plain vectors that a test fills and reads directly, and hands
// events and reminders to items_. A change goes through in a fixed order: a set refusal throws
// first, then come the checks on the calendar or account where there are any, then changes is
// raised, and only then is data touched. So a change turned down by those checks is not counted,
// while one that items_ itself declines is. Reads never look at refusal.
class FakeEventStore : public EventStore {
 public:
  std::vector<Source> sourceList;
  std::vector<Calendar> calendarList;  // store order
  std::optional<std::string> defaultEvents;
  std::optional<std::string> defaultReminders;
  // Stays in force until the test clears it. It is tested before anything else, so a refused
  // change leaves both the data and the count as they were.
  std::optional<std::string> refusal;  // when set, every change is refused with this reason
  int resets = 0;
  int changes = 0;

  // Setup for a test: neither refusal nor changes plays a part. The reference points into
  // sourceList and may dangle once another source is added.
  Source& addSource(const std::string& id, const std::string& title,
                    SourceType type = SourceType::local) {
    Source s;
    s.id = id;
    s.title = title;
    s.type = type;
    sourceList.push_back(s);
    return sourceList.back();
  }

  Calendar& addCalendar(const std::string& id, const std::string& title, const std::string& sourceId,
                        EntityType entity = EntityType::event) {
    Calendar c;
    c.id = id;
    c.title = title;
    c.entity = entity;
    for (const Source& s : sourceList) {
      // The source is copied, so it must be added before its calendars, and later edits to it do
      // not reach them. An unknown id leaves the source as default-constructed.
      if (s.id == sourceId) c.source = s;
    }
    calendarList.push_back(c);
    return calendarList.back();
  }

  std::vector<Source> sources() override { return sourceList; }

  std::vector<Calendar> calendars(EntityType entity) override {
    std::vector<Calendar> found;
    for (const Calendar& c : calendarList) {
      if (c.entity == entity) found.push_back(c);
    }
    return found;
  }

  std::optional<Calendar> defaultCalendar(EntityType entity) override {
    // An id that names a calendar of the other entity finds nothing, just as an unset default
    // does.
    const auto& id = entity == EntityType::event ? defaultEvents : defaultReminders;
    for (const Calendar& c : calendarList) {
      if (id && c.id == *id && c.entity == entity) return c;
    }
    return std::nullopt;
  }

  Calendar createCalendar(const CalendarDraft& draft) override {
    if (refusal) throw StoreRefusal(*refusal);
    const bool known = std::any_of(sourceList.begin(), sourceList.end(),
                                   [&draft](const Source& s) { return s.id == draft.sourceId; });
    // addCalendar accepts an unknown source without complaint, so the account has to be checked
    // here.
    if (!known) throw StoreRefusal("The account no longer exists");
    ++changes;
    Calendar& made = addCalendar("NEW-" + std::to_string(++made_), draft.title,
                                 draft.sourceId, draft.entity);
    made.color = draft.color;
    return made;
  }

  Calendar updateCalendar(const std::string& id, const CalendarChange& change) override {
    if (refusal) throw StoreRefusal(*refusal);
    // Throws for an unknown id before the change is counted.
    Calendar& c = find(id);
    ++changes;
    if (change.title) c.title = *change.title;
    if (change.color) c.color = change.color;
    return c;
  }

  void removeCalendar(const std::string& id) override {
    if (refusal) throw StoreRefusal(*refusal);
    // Called only for its throw on an unknown id.
    find(id);
    ++changes;
    // Events and reminders go with their calendar, or items_ would keep entries that belong to no
    // listed calendar.
    items_.removeCalendar(id);
    std::erase_if(calendarList, [&id](const Calendar& c) { return c.id == id; });
  }

  std::vector<Event> events(Instant start, Instant end, const std::optional<std::vector<std::string>>& calendarIds,
                            std::size_t limit) override {
    return items_.events(start, end, chosen(EntityType::event, calendarIds), limit);
  }
  std::optional<Event> eventWithItemId(const std::string& itemId) override { return items_.event(itemId); }
  // The same lookup serves both kinds of id, because items_ gives an added event one value for the
  // two. For a series it yields the master, not a single occurrence.
  std::optional<Event> eventWithEventId(const std::string& eventId) override { return items_.event(eventId); }

  Event saveEvent(const Event& event, Span span) override {
    if (refusal) throw StoreRefusal(*refusal);
    writable(event.calendarId, EntityType::event);
    ++changes;
    // An empty item id marks a new event, for which span has no meaning.
    return event.itemId.empty() ? items_.add(event) : items_.change(event, span);
  }
  void removeEvent(const Event& event, Span span) override {
    if (refusal) throw StoreRefusal(*refusal);
    ++changes;
    items_.remove(event, span);
  }

  std::vector<Reminder> reminders(ReminderStatus status,
                                  const std::optional<std::vector<std::string>>& calendarIds) override {
    return items_.reminders(status, chosen(EntityType::reminder, calendarIds));
  }
  std::optional<Reminder> reminderWithItemId(const std::string& itemId) override {
    return items_.reminder(itemId);
  }
  Reminder saveReminder(const Reminder& reminder) override {
    if (refusal) throw StoreRefusal(*refusal);
    writable(reminder.calendarId, EntityType::reminder);
    ++changes;
    return items_.save(reminder);
  }
  void removeReminder(const Reminder& reminder) override {
    if (refusal) throw StoreRefusal(*refusal);
    ++changes;
    items_.remove(reminder);
  }

  // Only counted, so that a test can see it was called; the stored data stays.
  void reset() override { ++resets; }

 private:
  // The ids of the calendars of `entity` asked for (every one when none are named).
  std::vector<std::string> chosen(EntityType entity, const std::optional<std::vector<std::string>>& ids) const {
    std::vector<std::string> found;
    for (const Calendar& c : calendarList) {
      if (c.entity != entity) continue;
      // No list at all selects every calendar of the entity, but an empty list selects none.
      // Unknown ids are passed over silently.
      if (!ids || std::find(ids->begin(), ids->end(), c.id) != ids->end()) found.push_back(c.id);
    }
    return found;
  }

  void writable(const std::string& calendarId, EntityType entity) {
    for (const Calendar& c : calendarList) {
      // The entity must match too: saving an event into a reminder list ends in the throw below,
      // as if the calendar were gone.
      if (c.id != calendarId || c.entity != entity) continue;
      if (!c.writable) throw StoreRefusal("The calendar is read-only");
      return;
    }
    throw StoreRefusal("The calendar no longer exists");
  }

  FakeCalendarItems items_;
  int made_ = 0;  // ids stay unique after removals

  Calendar& find(const std::string& id) {
    for (Calendar& c : calendarList) {
      if (c.id == id) return c;
    }
    throw StoreRefusal("no such calendar");
  }
};

}  // namespace mirl::test
