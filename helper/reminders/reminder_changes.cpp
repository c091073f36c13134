/*
 * Turns request parameters into edits of a reminder and commits them to the event store. A method
 * starts from a blank reminder or one looked up by id, changes that copy in memory and passes it
 * to saveReminder, so a refused field throws before anything is stored. After a save the reply row
 * is built from the reminder the store hands back. Deleting without confirmation only answers with
 * the reminder in question.
 */
#include "reminders/reminder_changes.h"

#include <algorithm>
#include <cctype>

#include "bridge/dates.h"
#include "bridge/helper_error.h"
#include "calendar/container_lookup.h"
#include "calendar/container_rows.h"
#include "calendar/recurrence.h"
#include "calendar/stored_text.h"
#include "reminders/reminder_fetch.h"
#include "reminders/reminder_rows.h"

namespace mirl {
namespace {

// A scheme (a letter, then letters, digits, "+", "-" or "."), a colon, something after it, and
// no blanks or control characters.
bool absoluteUrl(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  if (std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return false;
  }
  // The parameter is unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they would be
  // negative and count as control characters.
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

// The components of a due date typed as `text` and read as `instant`: a day when the text is
// at most ten characters, else the wall-clock time in this machine's zone.
DateComponents dueComponents(Instant instant, const std::string& text) {
  const CivilTime local = toLocal(instant).civil;
  DateComponents d;
  d.year = local.year;
  d.month = local.month;
  d.day = local.day;
  // "2025-03-14" has ten characters and becomes a day without a time; "2025-03-14T09:30" has
  // sixteen and keeps its time and zone.
  if (text.size() <= 10) {
    d.instant = startOfLocalDay(instant);
    return d;
  }
  d.hasTime = true;
  d.hour = local.hour;
  d.minute = local.minute;
  d.second = local.second;
  d.timeZone = currentZoneName();
  d.instant = std::chrono::floor<std::chrono::seconds>(instant);
  return d;
}

void clearAbsoluteAlarms(Reminder& r) {
  std::erase_if(r.alarms, [](const ReminderAlarm& a) { return a.absolute.has_value(); });
}

// Read like every other flag of these methods: false or 0 turns the alarm off.
bool alarmTurnedOff(const Params& params) { return params.boolean("alarm") == false; }

// The caller must have found `due` in the request, since `raw` is dereferenced. Old absolute
// alarms go first, so that a reminder moved from 9:00 to 11:00 does not still ring at 9:00.
void applyDue(Reminder& r, const Params& params, std::vector<std::string>& changed) {
  const Json* raw = params.find("due");
  const auto text = params.string("due");
  clearAbsoluteAlarms(r);
  changed.push_back("due");
  if (raw->is_null() || !text) {
    r.due.reset();
    return;
  }
  const auto instant = parseDate(*text);
  if (!instant) throw invalidArgs("due must be an ISO 8601 date or date-time, got " + *text);
  r.due = dueComponents(*instant, *text);
  // Only a due date with a time gets an alarm, at the due instant; a bare day is left without an
  // absolute one.
  if (r.due->hasTime && !alarmTurnedOff(params)) {
    ReminderAlarm at;
    at.absolute = r.due->instant;
    r.alarms.push_back(at);
  }
}

std::string reminderIdParam(const Params& params) {
  const auto id = params.string("reminder_id");
  if (!id) throw invalidArgs("reminder_id is required");
  return *id;
}

}  // namespace

int priorityValue(const std::string& word) {
  if (word == "high") return 1;
  if (word == "medium") return 5;
  if (word == "low") return 9;
  if (word == "none") return 0;
  throw invalidArgs("priority must be high / medium / low / none, got " + word);
}

// Fields are written straight into `r`, so after a throw it may be half changed and must be
// dropped, not saved. Notes, url and due are looked up by key: when the key is there without
// usable text, the field is emptied instead of passed over.
std::vector<std::string> applyReminderFields(Reminder& r, const Params& params) {
  std::vector<std::string> changed;
  if (const auto title = params.string("title")) {
    r.title = calendarText("title", *title);
    changed.push_back("title");
  }
  if (const Json* notes = params.find("notes")) {
    const bool text = notes->is_string() && !notes->get<std::string>().empty();
    r.notes = calendarText("notes", text ? notes->get<std::string>() : std::string());
    changed.push_back("notes");
  }
  if (params.find("url") != nullptr) {
    const auto url = params.string("url");
    if (url && !absoluteUrl(*url)) throw invalidArgs("url must be an absolute URL, got " + *url);
    r.url = url.value_or("");
    changed.push_back("url");
  }
  if (const auto priority = params.string("priority")) {
    r.priority = priorityValue(*priority);
    changed.push_back("priority");
  }
  if (params.find("due") != nullptr) {
    applyDue(r, params, changed);
  } else if (alarmTurnedOff(params)) {
    // With `due` present, applyDue has dealt with the alarm; here the due date stays and only
    // absolute alarms go. An `alarm` of true without `due` changes nothing and is not reported.
    clearAbsoluteAlarms(r);
    changed.push_back("alarm");
  }
  if (const Json* recurrence = params.object("recurrence")) {
    // Comes after `due` so that one request can set both: the check sees the new due date. An
    // empty rule ends the repetition and needs no due date.
    const auto rule = recurrenceRule(*recurrence);
    if (rule && !r.due) throw invalidArgs("A repeating reminder needs a due date: pass due as well.");
    r.rules.clear();
    if (rule) r.rules.push_back(*rule);
    changed.push_back("recurrence");
  }
  return changed;
}

Calendar writableList(EventStore& store, const Params& params) {
  // A list named in the request is final: the default and the first writable list are tried only
  // when none is named.
  if (const auto value = params.string("list")) return resolveContainer(store, EntityType::reminder, *value, true);
  if (auto fallback = store.defaultCalendar(EntityType::reminder); fallback && fallback->writable) {
    return std::move(*fallback);
  }
  std::vector<Calendar> writable = containers(store, EntityType::reminder, true, std::nullopt);
  if (writable.empty()) throw HelperError(code::executionFailed, "This Mac's Reminders has no writable list.");
  return std::move(writable.front());
}

Reminder saveReminder(EventStore& store, const Reminder& reminder) {
  try {
    return store.saveReminder(reminder);
  } catch (const ItemGone& gone) {
    // If this lookup still finds the reminder, it returns and the line below reports the store's
    // own reason.
    resolveReminder(store, reminder.itemId);  // deleted since it was read: the answer for an item not there
    throw HelperError(code::executionFailed, std::string("Reminders did not save it: ") + gone.what());
  } catch (const StoreLimit& limit) {
    throw invalidArgs(limit.what());
  } catch (const StoreRefusal& refusal) {
    throw HelperError(code::executionFailed, std::string("Reminders did not save it: ") + refusal.what());
  }
}

Json createReminder(EventStore& store, const Params& params) {
  Reminder r;
  const auto title = params.string("title");
  // Checked here because applyReminderFields accepts a request without a title; it later sets the
  // title again, as calendarText returns it.
  if (!title) throw invalidArgs("title is required");
  r.title = *title;
  r.calendarId = writableList(store, params).id;
  applyReminderFields(r, params);
  return reminderRow(saveReminder(store, r), reminderListIndex(store), true);
}

Json updateReminder(EventStore& store, const Params& params) {
  Reminder r = resolveReminder(store, reminderIdParam(params));
  // The snapshot has to be taken before the fields are applied, or it would show the changed
  // values instead of those read.
  r.asRead = std::make_shared<const Reminder>(r);
  const CalendarIndex lists = reminderListIndex(store);
  const auto list = lists.find(r.calendarId);
  // A list missing from the index counts as read-only too.
  if (list == lists.end() || !list->second.writable) {
    throw invalidArgs("\"" + r.title + "\" is in a read-only list and cannot be changed.");
  }
  std::vector<std::string> changed = applyReminderFields(r, params);
  // A move alone is enough of a change and gives `changed` the single entry "list"; a request with
  // only the id finds it empty and throws before saving.
  if (const auto value = params.string("list")) {
    r.calendarId = resolveContainer(store, EntityType::reminder, *value, true).id;
    changed.push_back("list");
  } else if (changed.empty()) {
    throw invalidArgs(
        "Nothing to change: pass at least one field (title, notes, due, priority, url, list, alarm, recurrence).");
  }
  Json row = reminderRow(saveReminder(store, r), reminderListIndex(store), true);
  row["changed"] = changed;
  return row;
}

Json completeReminder(EventStore& store, const Params& params) {
  Reminder r = resolveReminder(store, reminderIdParam(params));
  r.asRead = std::make_shared<const Reminder>(r);
  if (params.boolean("completed").value_or(true)) {
    // A given date replaces an earlier one. Without it, a reminder already completed keeps its
    // date: ticked off on Monday and completed again on Friday, it still says Monday.
    if (const auto at = params.date("completion_date")) {
      r.completed = true;
      r.completionDate = *at;
    } else if (!r.completed) {
      r.completed = true;
      r.completionDate = std::chrono::floor<std::chrono::seconds>(now());
    }
  } else {
    r.completed = false;
    r.completionDate.reset();
  }
  return reminderRow(saveReminder(store, r), reminderListIndex(store), false);
}

Json deleteReminder(EventStore& store, const Params& params) {
  const Reminder r = resolveReminder(store, reminderIdParam(params));
  Json row = reminderRow(r, reminderListIndex(store), false);
  // An absent `confirmed` counts as false, so nothing is removed until the call is repeated with
  // true.
  if (!params.boolean("confirmed").value_or(false)) {
    throw HelperError(code::needsConfirmation, "要删除提醒「" + r.title + "」吗？", Json{{"reminder", row}});
  }
  try {
    store.removeReminder(r);
  } catch (const ItemGone& gone) {
    resolveReminder(store, r.itemId);
    throw HelperError(code::executionFailed, std::string("Reminders did not delete it: ") + gone.what());
  } catch (const StoreRefusal& refusal) {
    throw HelperError(code::executionFailed, std::string("Reminders did not delete it: ") + refusal.what());
  }
  return Json{{"deleted", true}, {"reminder", std::move(row)}};
}

}  // namespace mirl
