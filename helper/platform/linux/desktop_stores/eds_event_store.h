// The calendar store kept by evolution-data-server: the desktop's calendars and task lists.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/event_store.h"
#include "platform/linux/desktop_stores/eds_connection.h"
#include "platform/linux/desktop_stores/eds_items.h"

namespace mirl {

// Accounts are the registry's parent sources, calendars their calendar and task-list children.
// Item identifiers are the iCalendar UIDs. Each calendar's objects are read once and kept, with
// what expanding them needs, until the data server reports a change (by this process or
// another); occurrences are then worked out by the same expansion as the vdir store's, so both
// stores answer a window alike. Changes go to the data server in one call per calendar where
// they can: a series and its detached occurrences are replaced together.
class EdsEventStore : public EventStore {
 public:
  explicit EdsEventStore(std::shared_ptr<eds::Connection> eds);

  std::vector<Source> sources() override;
  std::vector<Calendar> calendars(EntityType entity) override;
  std::optional<Calendar> defaultCalendar(EntityType entity) override;
  Calendar createCalendar(const CalendarDraft& draft) override;
  Calendar updateCalendar(const std::string& id, const CalendarChange& change) override;
  void removeCalendar(const std::string& id) override;
  std::vector<Event> events(Instant start, Instant end,
                            const std::optional<std::vector<std::string>>& calendarIds,
                            std::size_t limit) override;
  std::optional<Event> eventWithItemId(const std::string& itemId) override;
  std::optional<Event> eventWithEventId(const std::string& eventId) override;
  Event saveEvent(const Event& event, Span span) override;
  void removeEvent(const Event& event, Span span) override;
  std::vector<Reminder> reminders(ReminderStatus status,
                                  const std::optional<std::vector<std::string>>& calendarIds) override;
  std::optional<Reminder> reminderWithItemId(const std::string& itemId) override;
  Reminder saveReminder(const Reminder& reminder) override;
  void removeReminder(const Reminder& reminder) override;
  void reset() override;
  std::uint64_t generation() override;

  // A calendar's items as read at one count of changes.
  struct Items {
    std::uint64_t changes = 0;
    std::string clock;
    std::vector<std::shared_ptr<const eds::StoredItem>> items;
    std::map<std::string, std::size_t> byUid;
  };

 private:
  // The calendar's items as they are now (read again when anything changed since).
  std::shared_ptr<const Items> itemsOf(const Calendar& calendar);
  // The event calendar that holds `uid`, the preferred one first when it does.
  std::optional<std::pair<Calendar, std::shared_ptr<const eds::StoredItem>>> locate(const std::string& uid,
                                                                         const std::string& preferred);
  ECalClient* writableClient(const std::string& calendarId, EntityType entity, Calendar* found = nullptr);
  Event createEvent(const Event& event);

  std::shared_ptr<eds::Connection> eds_;
  std::mutex writes_;  // a change of an item is read, made and written whole
  std::mutex itemsLock_;
  std::map<std::string, std::shared_ptr<const Items>> items_;  // by calendar id
};

}  // namespace mirl
