// Which time zones a file may name and define without making libical's work on them unbounded.
#pragma once

#include <libical/ical.h>

#include <string>
#include <string_view>

namespace mirl::ical {

// True when `name` can only name a file inside the system's zone data: "Area/City" parts of
// letters, digits and "_+-.", none of them "." or "..". libical reads any other TZID as a path
// below that folder, so a file's TZID could otherwise have it open "../../<a FIFO>".
bool plainZoneName(std::string_view name);

// The zone name inside a TZID that libical writes for its own zones
// ("/freeassociation.sourceforge.net/Tzfile/Europe/Berlin" names Europe/Berlin); other TZIDs as
// they are.
std::string withoutVendorPrefix(std::string_view tzid);

// True when libical can expand the changes of the clocks of `vtimezone` (a file's own VTIMEZONE)
// within a bound. It works out every change from each rule's start until five years after the
// year converted, at the first conversion: a rule more frequent than yearly (FREQ=SECONDLY from
// 1601 grew past 392 MB), or yearly with many times a year, makes that unbounded.
bool expansionBounded(icalcomponent* vtimezone);

}  // namespace mirl::ical
