// Creating, changing and deleting events: the fields of a request applied to an event, the
// calendar new events go to, alarms, the span of a change, and the three methods' work.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/params.h"
#include "platform/event_store.h"

namespace mirl {

// Applies the request's fields to `event` in memory and names the fields it set, in order
// (title, all_day, start, end, location, notes, url, alarms, recurrence). Throws invalid_args
// at the first bad field.
std::vector<std::string> applyEventFields(Event& event, const Params& params, bool creating);

// `calendar` (by id or name, writable), else the default calendar, else the first writable one.
Calendar writableEventCalendar(EventStore& store, const Params& params);

// Absent when `alarms_minutes_before` is absent; else the alarms it lists (none removes all).
std::optional<std::vector<Alarm>> alarmList(const Params& params);

// "this" or "future"; a repeating event must say which.
Span span(const Params& params, const Event& event);

Json createEvent(EventStore& store, const Params& params);
Json updateEvent(EventStore& store, const Params& params);
Json deleteEvent(EventStore& store, const Params& params);

}  // namespace mirl
