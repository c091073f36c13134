// Reading a reminder for replies: its due date, its priority word and its JSON rows.
#pragma once

#include <optional>
#include <string>

#include "bridge/json.h"
#include "calendar/event_rows.h"
#include "platform/event_store.h"

namespace mirl {

// The instant the due-date components denote (a day without time: its local midnight);
// absent without a due date.
std::optional<Instant> dueDate(const Reminder& reminder);
// True when the reminder has a due date with a time of day.
bool hasDueTime(const Reminder& reminder);

// "high" (1-4), "medium" (5), "low" (6-9); null for no priority.
const char* priorityWord(int priority);

// The reminder lists by id, for the list titles of rows.
CalendarIndex reminderListIndex(EventStore& store);

// The summary row, or with `detail` the full one.
Json reminderRow(const Reminder& reminder, const CalendarIndex& lists, bool detail);

// One alarm as a row: {"at"}, {"location"} or {"minutes_before"}.
Json reminderAlarmRow(const ReminderAlarm& alarm);

}  // namespace mirl
