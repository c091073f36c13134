/*
 * Merges three versions of an item field by field, starting from a copy of the caller's and
 * pulling in the file's value wherever the caller's still equals the one read. Nothing is written
 * here; the merged item is returned.
 */
#include "platform/linux/calendar_store/changed_fields.h"

namespace mirl::ical {
namespace {

// The field of `out` (a copy of `wanted`) takes the value of `now` when the caller left it.
template <typename Item, typename Field>
void keepUnchanged(Item& out, const Item& asRead, const Item& now, Field Item::*field) {
  // Read "A", wanted "A", now "B" gives "B"; wanted "C" gives "C", even over "B".
  if (out.*field == asRead.*field) out.*field = now.*field;
}

bool sameDates(const Event& a, const Event& b) {
  return a.start == b.start && a.end == b.end && a.allDay == b.allDay && a.timeZone == b.timeZone;
}

}  // namespace

Event eventWithChangesOf(const Event& wanted, const Event& asRead, const Event& now, bool datesFromNow) {
  Event out = wanted;
  // Only the copy's reading is dropped, so an `asRead` argument held by `wanted` stays valid.
  out.asRead.reset();
  // Fields not merged below, such as attendees, stay as `wanted` has them.
  keepUnchanged(out, asRead, now, &Event::calendarId);
  keepUnchanged(out, asRead, now, &Event::rules);
  keepUnchanged(out, asRead, now, &Event::title);
  keepUnchanged(out, asRead, now, &Event::location);
  keepUnchanged(out, asRead, now, &Event::notes);
  keepUnchanged(out, asRead, now, &Event::url);
  keepUnchanged(out, asRead, now, &Event::alarms);
  // Dates move as one group: with 9:00-10:00 read, 9:30-10:00 wanted and 14:00-15:00 now, merging
  // singly would give 9:30-15:00.
  if (datesFromNow && sameDates(wanted, asRead)) {
    out.start = now.start;
    out.end = now.end;
    out.allDay = now.allDay;
    out.timeZone = now.timeZone;
  }
  return out;
}

Reminder reminderWithChangesOf(const Reminder& wanted, const Reminder& asRead, const Reminder& now) {
  Reminder out = wanted;
  out.asRead.reset();
  keepUnchanged(out, asRead, now, &Reminder::calendarId);
  keepUnchanged(out, asRead, now, &Reminder::title);
  keepUnchanged(out, asRead, now, &Reminder::notes);
  keepUnchanged(out, asRead, now, &Reminder::url);
  keepUnchanged(out, asRead, now, &Reminder::priority);
  // Unlike an event's dates, due and start merge separately.
  keepUnchanged(out, asRead, now, &Reminder::due);
  keepUnchanged(out, asRead, now, &Reminder::start);
  keepUnchanged(out, asRead, now, &Reminder::completed);
  keepUnchanged(out, asRead, now, &Reminder::completionDate);
  keepUnchanged(out, asRead, now, &Reminder::alarms);
  keepUnchanged(out, asRead, now, &Reminder::rules);
  return out;
}

}  // namespace mirl::ical
