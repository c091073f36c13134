// Walking the starts one RRULE gives within a window, at a cost that follows the window rather
// than how far back the series began.
#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "bridge/local_time.h"

namespace mirl::event_items {

struct WalkEnd {
  // Starts before the first one visited that the walk passed over without visiting them.
  std::int64_t skipped = 0;
  // False when the walk stopped short of `stop` because the rule costs too much to follow there
  // (a rule every second with BY parts over years).
  bool complete = true;
};

// Calls `visit` with each start the rule gives from about `from` on, in order, until one
// reaches `stop` or `visit` returns false; a few starts before `from` may come too. `first` is
// the series' DTSTART as written, with its zone.
//
// A rule every second, minute, hour, day or week without BY parts is counted out by arithmetic
// on the wall clock, so a minutely series from years back costs what its window holds (COUNT
// still counts from DTSTART). Any other Gregorian rule is expanded by the store a period at a
// time (rule_expansion.h), from the period that holds `from` when it has no COUNT. Only RSCALE
// rules, and rules every hour, minute or second of a series of dates, are left to libical,
// which tries every candidate time in turn, 6 µs each.
WalkEnd eachStart(const icalrecurrencetype& rule, const icaltimetype& first, Instant from, Instant stop,
                  const std::function<bool(Instant)>& visit);

// The start of the rule's last occurrence, or a later instant; absent when the rule has no end,
// or finding its end would cost too much.
std::optional<Instant> lastStartBound(const icalrecurrencetype& rule, const icaltimetype& first);

}  // namespace mirl::event_items
