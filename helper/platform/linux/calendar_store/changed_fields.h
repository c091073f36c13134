// A change made to an item as it was read, carried over to the item as its file holds it now.
#pragma once

#include "platform/calendar_items.h"
#include "platform/reminder_items.h"

namespace mirl::ical {

// `wanted` is `asRead` with the caller's changes. The result is `now` with those changes: each
// field that differs between `wanted` and `asRead` takes its value from `wanted`, every other
// keeps what `now` holds, so a field another program changed since the read stays changed.
// The dates come from `now` only when `datesFromNow` (a single event; an occurrence's dates are
// its own) and the change leaves them. `now` of a repeating event is its series, or for a
// detached occurrence that occurrence as the file holds it, with its series' rules.
Event eventWithChangesOf(const Event& wanted, const Event& asRead, const Event& now, bool datesFromNow);
Reminder reminderWithChangesOf(const Reminder& wanted, const Reminder& asRead, const Reminder& now);

}  // namespace mirl::ical
