// The calendar store: accounts, event calendars and reminder lists, and the defaults for new items.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/calendar_items.h"
#include "platform/reminder_items.h"

namespace mirl {

// What a calendar holds: events or reminders (EventKit's entity types 0 and 1).
enum class EntityType { event, reminder };

enum class SourceType { local, exchange, caldav, mobileme, subscribed, birthdays, unknown };
enum class CalendarType { local, caldav, exchange, subscription, birthday, unknown };

// A colour in sRGB, components nominally 0...1 (wider values are clamped when shown).
struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

// An account.
struct Source {
  std::string id;
  std::string title;
  SourceType type = SourceType::local;
  bool isDelegate = false;
  // The account owner's address ("mailto:..."), empty when the account has none. Lets event
  // readers tell which attendee is the person.
  std::string ownerAddress;
};

// An event calendar or a reminder list.
struct Calendar {
  std::string id;
  std::string title;
  EntityType entity = EntityType::event;
  std::optional<Rgb> color;
  CalendarType type = CalendarType::local;
  bool writable = true;  // items may be added, changed and removed
  bool immutable = false;
  bool subscribed = false;
  std::optional<Source> source;
};

// What a new calendar starts as; the store assigns the id.
struct CalendarDraft {
  EntityType entity = EntityType::event;
  std::string title;
  std::optional<Rgb> color;
  std::string sourceId;  // must name one of sources()
};

// A change of title and/or colour; absent members stay as they are.
struct CalendarChange {
  std::optional<std::string> title;
  std::optional<Rgb> color;
};

// The store declined a change. what() is the reason as the person would read it.
struct StoreRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The item a change or removal was meant for is no longer in the store (another program
// deleted it since it was read); nothing was written.
struct ItemGone : StoreRefusal {
  using StoreRefusal::StoreRefusal;
};

// The change asks for what the store's files cannot hold (a date past the years they write):
// the caller's input is at fault, and what() names the limit.
struct StoreLimit : StoreRefusal {
  using StoreRefusal::StoreRefusal;
};

// Every call reads the store afresh; several threads may call at once. Calendars and sources
// come in the store's own order. Ids are the store's and are only ever matched, never trusted
// as locations. Items (events with their recurrences and overrides, reminders) belong to a
// calendar and are reached through its id, each kept as one iCalendar object.
class EventStore {
 public:
  virtual ~EventStore() = default;

  virtual std::vector<Source> sources() = 0;
  virtual std::vector<Calendar> calendars(EntityType entity) = 0;
  // The calendar new events (or reminders) go to, when one is set and still exists.
  virtual std::optional<Calendar> defaultCalendar(EntityType entity) = 0;

  // Each throws StoreRefusal and changes nothing when the store declines.
  virtual Calendar createCalendar(const CalendarDraft& draft) = 0;
  virtual Calendar updateCalendar(const std::string& id, const CalendarChange& change) = 0;
  // Removes the calendar with everything in it, entirely or not at all.
  virtual void removeCalendar(const std::string& id) = 0;

  // Events and occurrences that overlap [start, end) (a zero-length event counts when it
  // starts inside), series expanded, in the store's order; only those calendars when given.
  // Collecting stops after `limit` occurrences.
  virtual std::vector<Event> events(Instant start, Instant end,
                                    const std::optional<std::vector<std::string>>& calendarIds,
                                    std::size_t limit) = 0;
  // The single event or series (at its first occurrence) with that item identifier.
  virtual std::optional<Event> eventWithItemId(const std::string& itemId) = 0;
  // The single event or series named by an Event::eventId.
  virtual std::optional<Event> eventWithEventId(const std::string& eventId) = 0;
  // Saves a new event (empty itemId) or a changed one. On an occurrence of a series, span this
  // changes that occurrence alone (moved to another calendar, it leaves the series, which keeps
  // an exclusion for it, and becomes an event of its own there) and span future that occurrence
  // and every later one (the series then ends before it and goes on as a new series). Returns
  // the event as saved. When the event carries `asRead`, only the fields that differ from it are
  // the change: the others keep what the store holds now, which another program may have
  // changed since. Throws ItemGone when the event is no longer there, and StoreRefusal when
  // the store declines; either way nothing changes.
  virtual Event saveEvent(const Event& event, Span span) = 0;
  virtual void removeEvent(const Event& event, Span span) = 0;

  // Reminders of those lists (every reminder list when absent), in the store's order.
  virtual std::vector<Reminder> reminders(ReminderStatus status,
                                          const std::optional<std::vector<std::string>>& calendarIds) {
    (void)status;
    (void)calendarIds;
    return {};
  }
  // The reminder with that item identifier; absent when there is none or the item is an event.
  virtual std::optional<Reminder> reminderWithItemId(const std::string& itemId) {
    (void)itemId;
    return std::nullopt;
  }
  // Saves a new reminder (empty itemId) or a changed one, moving it when its calendarId names
  // another list; `asRead` is read as for events. Returns the reminder as saved; throws ItemGone
  // or StoreRefusal and changes nothing when the store declines. A store that keeps no reminders declines every change.
  virtual Reminder saveReminder(const Reminder& reminder) {
    (void)reminder;
    throw StoreRefusal("This store keeps no reminders");
  }
  virtual void removeReminder(const Reminder& reminder) {
    (void)reminder;
    throw StoreRefusal("This store keeps no reminders");
  }

  // Drops whatever the store holds from earlier reads, so that data a new permission opens is seen.
  virtual void reset() = 0;

  // A number that stays the same only while nothing in the store has changed, by this process
  // or another, so that a caller may keep what it worked out from the store for as long as the
  // number holds. A store that cannot tell gives a new number on every call.
  virtual std::uint64_t generation() { return ++uncertainGeneration_; }

 private:
  std::atomic<std::uint64_t> uncertainGeneration_{0};
};

}  // namespace mirl
