// The repetition of events and reminders: the request's recurrence object, RRULE text, and the
// compact iCalendar date forms the RRULE text and the export share.
#pragma once

#include <optional>
#include <string>

#include "bridge/json.h"
#include "bridge/local_time.h"
#include "platform/calendar_items.h"

namespace mirl {

// The rule a `recurrence` object asks for; absent for frequency "none" (remove the
// repetition). Throws invalid_args for a bad key, before anything is changed.
std::optional<RecurrenceRule> recurrenceRule(const Json& object);

// RRULE text without the "RRULE:" prefix; `dateOnly` writes UNTIL as a day.
std::string rruleText(const RecurrenceRule& rule, bool dateOnly);

// "20241231T155959Z": the instant in UTC.
std::string icsUTC(Instant instant);
// "20241231": the instant's day on this machine's clock.
std::string icsDay(Instant instant);

}  // namespace mirl
