// The starts one recurrence rule gives, worked out on the series' wall clock a period (the year,
// month, week, day, hour, minute or second its FREQ names) at a time, as RFC 5545 3.3.10 lays
// the BY parts out.
#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace mirl::event_items {

// Wall-clock seconds: the fields of a time read as if they were UTC, a date at its midnight.
using WallSeconds = std::int64_t;

struct RuleWalkEnd {
  // Starts the walk counted without visiting them: those before `from` of a rule with COUNT,
  // which still count towards it. A rule without COUNT starts near `from` and counts none.
  std::int64_t skipped = 0;
  // False when the walk stopped short because the rule costs too much to follow that far (a
  // rule every second whose BY parts seldom match, over years).
  bool complete = true;
  // The last start counted or visited, when there was one.
  std::optional<WallSeconds> last;
};

// True for the rules `walkRule` expands: any Gregorian rule, except one every hour, minute or
// second of a series of dates (whose times the rule would have to make up).
bool expandsRule(const icalrecurrencetype& rule, const icaltimetype& first);

// Calls `visit` with each start of `rule` in order, from about `from` (a little before it may
// come too) until one passes `last` or `visit` returns false. `first` is DTSTART and the rule's
// UNTIL on one wall clock; starts before DTSTART are none, and DTSTART itself is a start only
// where the rule gives it.
RuleWalkEnd walkRule(const icalrecurrencetype& rule, const icaltimetype& first, WallSeconds from, WallSeconds last,
                     const std::function<bool(WallSeconds)>& visit);

}  // namespace mirl::event_items
