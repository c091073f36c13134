// Conversions between libical's values (times, zones, rules) and the store's own types.
#pragma once

#include <libical/ical.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/local_time.h"
#include "platform/event_store.h"
#include "platform/calendar_items.h"

namespace mirl::ical {

struct ComponentFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentFree>;

// True when the calendar holds more than one item: components of more than one kind among
// VEVENT, VTODO and VJOURNAL, or with more than one UID (an export copied into a folder), or
// more than one without a UID and RECURRENCE-ID (each an item of its own). A change to one of
// them must not rewrite, move or remove the others with it.
bool holdsSeveralItems(icalcomponent* calendar);

// The component's text, without the error notes libical added while parsing it.
std::string text(icalcomponent* component);

// The components of `kind` directly in `parent`, and its properties of `kind`, collected first
// so that the caller may remove or add them as it goes.
std::vector<icalcomponent*> children(icalcomponent* parent, icalcomponent_kind kind);
std::vector<icalproperty*> properties(icalcomponent* parent, icalproperty_kind kind);

// A text value as a file can hold it. libical's writer drops carriage returns, which would run
// the lines of "a\rb" together: every line break (CR LF, CR or LF) becomes one line feed.
std::string storableText(const std::string& text);

// The instant a libical time stands for: UTC and zoned times exactly, floating times and dates
// on this machine's clock (a date at its local midnight).
Instant instantOf(const icaltimetype& time);

// The time a property holds, with its zone, resolved in this order: the system's zone of the
// TZID's name; the system's zone for a Windows zone name ("GMT Standard Time"); the file's own
// VTIMEZONE of that name, unless libical could not expand it within a bound; for a floating time
// or a TZID none of those knows, the zone the calendar's X-WR-TIMEZONE names; else floating (no
// zone). A date has no zone.
// A period (an RDATE's start/end or start/duration) gives its start.
icaltimetype timeOf(icalproperty* property, icalcomponent* component);
// The end of the period a property holds, its zone read as timeOf reads the start; absent when
// the value is not a period.
std::optional<Instant> periodEndOf(icalproperty* property, icalcomponent* component);

// Fills libical's table of built-in zones. libical fills it on first use without making its
// readers wait, so a parse on one thread and a zone lookup on another can meet a half-filled
// table; the store calls this once, before any request can reach libical.
void prepareBuiltinZones();

// The zone of `name` from the system's zone data, or null when there is none by that name (or
// the name is not a plain zone name, which libical would read as a path).
icaltimezone* zoneNamed(const std::string& name);
// The IANA name of the time's zone; empty for UTC, floating times and dates.
std::string zoneNameOf(const icaltimetype& time);

// How a time is written: as a date, in a zone, in UTC or floating.
struct TimeForm {
  bool date = false;
  icaltimezone* zone = nullptr;  // with !date: null and utc false means floating local time
  bool utc = false;
  std::string tzid;  // the TZID parameter to write beside a zoned time
};
TimeForm formOf(const icaltimetype& time);
// `instant` written in `form` (a date: its local calendar day).
icaltimetype timeIn(Instant instant, const TimeForm& form);

// Throws StoreLimit for a time a file cannot hold: one after the year 9999 (iCalendar writes
// four digits).
void ensureStorable(const icaltimetype& time);
// A DATE or DATE-TIME value holding `time` (ensureStorable first). libical's own constructors
// write a null time for a year after 3000, which the text form still holds.
icalvalue* timeValue(const icaltimetype& time);
// TRIGGER;VALUE=DATE-TIME at `time` (UTC), held as a DATE-TIME value for the same reason.
icalproperty* timeTrigger(const icaltimetype& time);

// Rules to and from libical's parsed form. `dateForm` writes UNTIL as a local date.
RecurrenceRule ruleFrom(const icalrecurrencetype& recurrence);
icalrecurrencetype recurrenceFrom(const RecurrenceRule& rule, bool dateForm);

}  // namespace mirl::ical
