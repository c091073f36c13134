// One VEVENT read into an Event and an Event's fields written back into a VEVENT.
#pragma once

#include <string>

#include "platform/calendar_items.h"
#include "platform/linux/calendar_store/ical_values.h"

namespace mirl::ical {

// What a VEVENT does not say itself: which item and calendar it belongs to, whose account it is.
struct ItemContext {
  std::string itemId;
  std::string calendarId;
  std::string ownerAddress;  // "mailto:..." or empty
};

// The event as written in the component (a series at its first occurrence).
Event eventFrom(icalcomponent* vevent, const ItemContext& context);

// True when the component names a date of its own to repeat on (an RDATE with a value).
bool namesDates(icalcomponent* vevent);

// The start's written form, to write other times of the same series (RECURRENCE-ID, EXDATE) alike.
TimeForm startForm(icalcomponent* vevent);

// A time property of `kind` at `instant`, written in `form` with its VALUE or TZID parameter.
icalproperty* timeProperty(icalproperty_kind kind, Instant instant, const TimeForm& form);

// Adds the VTIMEZONE of the zone `name` to `calendar` once, before its items, so that a TZID
// parameter naming it resolves; nothing when the system has no such zone.
void addZone(icalcomponent* calendar, const std::string& name);

// Sets the component's fields to those of `event`, leaving every property it does not model
// (attendees, categories, unknown X- lines) and every field that did not change as written.
// `calendar` is the VCALENDAR around it, which receives the VTIMEZONE a zoned start needs.
// Rules are written only when `withRules` (an override carries none).
void writeEvent(icalcomponent* vevent, icalcomponent* calendar, const Event& event, bool withRules);

// The dates of an event in the form its start takes (all-day: dates, the end exclusive).
void writeDates(icalcomponent* vevent, icalcomponent* calendar, const Event& event);

// Marks the component as changed now: LAST-MODIFIED, DTSTAMP and a higher SEQUENCE.
void touch(icalcomponent* vevent);

}  // namespace mirl::ical
