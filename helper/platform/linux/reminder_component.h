// One VTODO read into a Reminder and a Reminder's fields written back into a VTODO.
#pragma once

#include "platform/linux/event_component.h"
#include "platform/reminder_items.h"

namespace mirl::ical {

// The reminder as written in the component.
Reminder reminderFrom(icalcomponent* vtodo, const ItemContext& context);

// Sets the component's fields to those of `reminder`, leaving every property it does not model
// (categories, unknown X- lines) and every alarm that did not change as written. `calendar` is
// the VCALENDAR around it, which receives the VTIMEZONE a zoned due date needs.
void writeReminder(icalcomponent* vtodo, icalcomponent* calendar, const Reminder& reminder);

// The trigger Apple's clients give location alarms, which fire on place, not on time.
inline constexpr const char* locationAlarmPlaceholder = "19760401T005545Z";

}  // namespace mirl::ical
