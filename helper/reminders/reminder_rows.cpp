/*
 * Turns reminders and their alarms into the JSON rows of the replies. A row starts with keys that
 * are present in each case, then adds optional ones only where there is a value, so a missing key
 * means "none" or "false". Summary and detailed rows share one builder, and detail adds further
 * keys and allows longer notes. List names come from an index the caller builds once and passes in
 * for all its rows.
 */
#include "reminders/reminder_rows.h"

#include <cmath>
#include <cstdio>

#include "calendar/characters.h"
#include "calendar/recurrence.h"

namespace mirl {
namespace {

// Limits on the notes in a row, applied through firstCharacters: short for listings, longer for a
// single reminder.
constexpr std::size_t summaryNotes = 300;
constexpr std::size_t detailNotes = 2000;

std::string dayText(const DateComponents& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

// A day without time as its day text, otherwise the instant as local date-time text.
std::string dateText(const DateComponents& d) {
  return d.hasTime ? localDateTimeText(d.instant) : dayText(d);
}

void addDetail(Json& row, const Reminder& r) {
  // Only the first rule is written. The second argument is true for a due date without a time and
  // also when there is no due date.
  if (!r.rules.empty()) row["recurrence"] = rruleText(r.rules.front(), !hasDueTime(r));
  if (!r.alarms.empty()) {
    Json alarms = Json::array();
    for (const ReminderAlarm& alarm : r.alarms) alarms.push_back(reminderAlarmRow(alarm));
    row["alarms"] = std::move(alarms);
  }
  if (r.start) row["start"] = dateText(*r.start);
  if (r.created) row["created"] = localDateTimeText(*r.created);
  if (r.modified) row["modified"] = localDateTimeText(*r.modified);
}

}  // namespace

std::optional<Instant> dueDate(const Reminder& reminder) {
  if (!reminder.due) return std::nullopt;
  return reminder.due->instant;
}

bool hasDueTime(const Reminder& reminder) { return reminder.due && reminder.due->hasTime; }

// Covers the whole 1 to 9 scale, not just the values priorityValue writes: 3 reads as "high", 7 as
// "low". For 0 or a number outside the scale the result is null, and reminderRow then leaves the
// key out.
const char* priorityWord(int priority) {
  if (priority >= 1 && priority <= 4) return "high";
  if (priority == 5) return "medium";
  if (priority >= 6 && priority <= 9) return "low";
  return nullptr;
}

CalendarIndex reminderListIndex(EventStore& store) {
  CalendarIndex index;
  for (Calendar& c : store.calendars(EntityType::reminder)) {
    // Copied first, because the calendar holding the id is moved into the index on the next line.
    const std::string id = c.id;
    index.emplace(id, std::move(c));
  }
  return index;
}

// An absolute time wins over a location, and a location over the offset. Offsets are negative
// before the due date, so the sign is turned: -900 seconds gives 15, and +600 gives -10, meaning
// ten minutes after.
Json reminderAlarmRow(const ReminderAlarm& alarm) {
  if (alarm.absolute) return Json{{"at", localDateTimeText(*alarm.absolute)}};
  if (alarm.location) return Json{{"location", alarm.location->title}};
  // Halves away from zero, as std::round does.
  return Json{{"minutes_before", static_cast<std::int64_t>(std::round(alarm.relativeSeconds / -60.0))}};
}

Json reminderRow(const Reminder& r, const CalendarIndex& lists, bool detail) {
  const auto list = lists.find(r.calendarId);
  const bool known = list != lists.end();
  Json row{{"reminder_id", r.itemId},
           {"title", r.title},
           {"completed", r.completed},
           {"list", known ? list->second.title : std::string()},
           {"list_id", known ? list->second.id : std::string()}};
  if (r.due) {
    row["due"] = dateText(*r.due);
    if (!r.due->hasTime) row["due_all_day"] = true;
  }
  if (const char* word = priorityWord(r.priority)) row["priority"] = word;
  if (r.completed && r.completionDate) row["completed_at"] = localDateTimeText(*r.completionDate);
  if (!r.notes.empty()) {
    bool cut = false;
    // `cut` is set by firstCharacters; the flag tells the reader that the notes go on beyond what
    // is shown.
    row["notes"] = firstCharacters(r.notes, detail ? detailNotes : summaryNotes, cut);
    if (cut) row["notes_truncated"] = true;
  }
  if (!r.url.empty()) row["url"] = r.url;
  if (!r.rules.empty()) row["recurring"] = true;
  if (detail) addDetail(row, r);
  return row;
}

}  // namespace mirl
