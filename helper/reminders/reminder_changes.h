// Creating, changing, completing and deleting reminders: the fields of a request applied to a
// reminder, the list new reminders go to, and the four methods' work.
#pragma once

#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/params.h"
#include "platform/event_store.h"

namespace mirl {

// "high" 1, "medium" 5, "low" 9, "none" 0, exactly; throws invalid_args for any other word.
int priorityValue(const std::string& word);

// Applies the request's fields to `reminder` in memory and names the fields it set, in order
// (title, notes, url, priority, due or alarm, recurrence). Throws invalid_args at the first bad
// field.
std::vector<std::string> applyReminderFields(Reminder& reminder, const Params& params);

// `list` (by id or name, writable), else the default list when writable, else the first
// writable list in container order; execution_failed when there is none.
Calendar writableList(EventStore& store, const Params& params);

// Commits the reminder; execution_failed with the store's reason when it refuses.
Reminder saveReminder(EventStore& store, const Reminder& reminder);

Json createReminder(EventStore& store, const Params& params);
Json updateReminder(EventStore& store, const Params& params);
Json completeReminder(EventStore& store, const Params& params);
Json deleteReminder(EventStore& store, const Params& params);

}  // namespace mirl
