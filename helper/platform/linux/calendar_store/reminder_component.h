// One VTODO read into a Reminder and a Reminder's fields written back into a VTODO.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/linux/calendar_store/event_component.h"
#include "platform/reminder_items.h"

namespace mirl::ical {

// Local midnights already worked out, so that reading many reminders due on days asks the
// zone rules once per day rather than once per reminder. Kept for one reading by one thread.
class LocalMidnights {
 public:
  Instant of(int year, int month, int day);

 private:
  std::unordered_map<std::int64_t, Instant> known_;
};

// The reminder as written in the component; `midnights`, when given, serves its day dates.
Reminder reminderFrom(icalcomponent* vtodo, const ItemContext& context, LocalMidnights* midnights = nullptr);

// Sets the component's fields to those of `reminder`, leaving every property it does not model
// (categories, unknown X- lines) and every alarm that did not change as written. `calendar` is
// the VCALENDAR around it, which receives the VTIMEZONE a zoned due date needs.
void writeReminder(icalcomponent* vtodo, icalcomponent* calendar, const Reminder& reminder);

// The trigger Apple's clients give location alarms, which fire on place, not on time.
inline constexpr const char* locationAlarmPlaceholder = "19760401T005545Z";

}  // namespace mirl::ical
