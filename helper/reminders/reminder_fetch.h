// Finding reminders: the fetch over lists and status, the lookup by id, the listing's order, and
// the reading methods (reminders.items.list, reminders.items.get, reminders.lists.get).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/params.h"
#include "platform/event_store.h"
#include "platform/reminder_listing_cache.h"

namespace mirl {

// Which reminders a fetch asks for: by status, in those lists (every list when absent).
struct ReminderPredicate {
  ReminderStatus status = ReminderStatus::all;
  std::optional<std::vector<std::string>> calendarIds;
};

// The reminders the store delivers for the predicate; an empty list when it delivers none.
std::vector<Reminder> fetchReminders(EventStore& store, const ReminderPredicate& predicate);

// The reminder with that identifier; throws invalid_args when there is none or it is no reminder.
Reminder resolveReminder(EventStore& store, const std::string& id);

// What the listing's order looks at, worked out once per reminder.
struct ReminderSortKey {
  bool completed = false;
  std::optional<Instant> completionDate;
  std::optional<Instant> due;
  std::string title;  // canonically composed (NFC)
  std::string id;
};
ReminderSortKey sortKeyOf(const Reminder& reminder);

// The listing's order: incomplete first; completed ones latest completion first; incomplete
// ones dated before undated, earlier due first; then title and id by code point.
bool reminderComesBefore(const ReminderSortKey& a, const ReminderSortKey& b);

// reminders.items.list. The filtered, sorted listing is kept in `cache` while the store's
// generation holds, so the pages after the first cost only their rows; without a cache every
// call works the listing out afresh.
Json listReminders(EventStore& store, ReminderListingCache& cache, const Params& params);
Json listReminders(EventStore& store, const Params& params);
Json getReminder(EventStore& store, const Params& params);
// The list's container row, with `count` also its reminder and incomplete counts.
Json getReminderList(EventStore& store, const Params& params);

}  // namespace mirl
