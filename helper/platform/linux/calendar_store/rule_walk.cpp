#include "platform/linux/calendar_store/rule_walk.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/linux/calendar_store/ical_values.h"
#include "platform/linux/calendar_store/rule_expansion.h"

namespace mirl::event_items {
namespace {

// Guards against rules that would run for ever (a secondly rule over ten years).
constexpr std::int64_t maxIterations = 2'000'000;
// Candidate times libical may try in one walk of a rule with BY parts (about a second).
constexpr std::int64_t mostCandidates = 200'000;
// No start is looked for after this year, the last one a file can write.
constexpr int lastYear = 9999;
// libical's own walk gives no start after this year.
constexpr int lastIteratedYear = 2582;
constexpr std::int64_t day = 86'400;

struct IteratorFree {
  void operator()(icalrecur_iterator* it) const { icalrecur_iterator_free(it); }
};

template <std::size_t N>
bool empty(const short (&values)[N]) {
  return values[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

bool hasByParts(const icalrecurrencetype& rule) {
  return !empty(rule.by_second) || !empty(rule.by_minute) || !empty(rule.by_hour) || !empty(rule.by_day) ||
         !empty(rule.by_month_day) || !empty(rule.by_year_day) || !empty(rule.by_week_no) ||
         !empty(rule.by_month) || !empty(rule.by_set_pos) || rule.rscale != nullptr;
}

// The seconds between candidate times of the rule on the wall clock; 0 for months and years,
// whose lengths differ, and for weeks with BY parts, which libical expands within the week.
std::int64_t stepOf(const icalrecurrencetype& rule) {
  const std::int64_t interval = std::max<std::int64_t>(rule.interval, 1);
  switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE: return interval;
    case ICAL_MINUTELY_RECURRENCE: return 60 * interval;
    case ICAL_HOURLY_RECURRENCE: return 3600 * interval;
    case ICAL_DAILY_RECURRENCE: return day * interval;
    case ICAL_WEEKLY_RECURRENCE: return hasByParts(rule) ? 0 : 7 * day * interval;
    default: return 0;
  }
}

// Seconds since 1970 of the fields of a wall-clock time, read as if they were UTC; a date at
// its midnight. libical compares times of one clock field by field, which this orders alike.
std::int64_t wallSeconds(const icaltimetype& t) {
  std::int64_t s = daysFromCivil(t.year, t.month, t.day) * day;
  if (!t.is_date) s += t.hour * 3600 + t.minute * 60 + t.second;
  return s;
}

// `like` with the fields of wall-clock second `seconds`.
icaltimetype atWallSeconds(icaltimetype like, std::int64_t seconds) {
  const std::int64_t days = seconds >= 0 ? seconds / day : (seconds - day + 1) / day;
  const CivilTime civil = civilFromDays(days);
  like.year = civil.year;
  like.month = civil.month;
  like.day = civil.day;
  if (!like.is_date) {
    const std::int64_t rest = seconds - days * day;
    like.hour = static_cast<int>(rest / 3600);
    like.minute = static_cast<int>(rest / 60 % 60);
    like.second = static_cast<int>(rest % 60);
  }
  return like;
}

// Wall-clock starts and instants can differ in order by up to the largest change of the clocks:
// walks begin this far before `from` (in at most a few thousand candidate times).
constexpr std::int64_t clockChangeSlack = 26 * 3600;
std::int64_t slackOf(std::int64_t step) {
  return std::min<std::int64_t>(clockChangeSlack, 10'800 * std::max<std::int64_t>(step, 1));
}

// libical 3.0 gives an instant once for each time a BY list names it (BYDAY=SU,TH,TH gives every
// Thursday twice, and COUNT counts both); a recurrence set holds each instant once.
template <std::size_t N>
void dropRepeats(short (&values)[N]) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
    if (std::find(values, values + kept, values[i]) == values + kept) values[kept++] = values[i];
  }
  if (kept < N) values[kept] = ICAL_RECURRENCE_ARRAY_MAX;
}

// Its iterator also takes the seconds, minutes, hours and months of a rule in the order written,
// so BYSECOND=5,4 from 14:01:04 skipped 14:01:05; these values are never negative.
template <std::size_t N>
void sortValues(short (&values)[N]) {
  std::size_t n = 0;
  while (n < N && values[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
  std::sort(values, values + n);
}

void dropRepeatedByValues(icalrecurrencetype& rule) {
  sortValues(rule.by_second);
  sortValues(rule.by_minute);
  sortValues(rule.by_hour);
  sortValues(rule.by_month);
  dropRepeats(rule.by_second);
  dropRepeats(rule.by_minute);
  dropRepeats(rule.by_hour);
  dropRepeats(rule.by_day);
  dropRepeats(rule.by_month_day);
  dropRepeats(rule.by_year_day);
  dropRepeats(rule.by_week_no);
  dropRepeats(rule.by_month);
  dropRepeats(rule.by_set_pos);
}

struct WallClock {
  icalrecurrencetype rule;
  icaltimetype first;  // with no zone when the series is zoned: iterated on the wall clock
  icaltimezone* zone;  // the zone the starts are in, put back on each
  ical::TimeForm form;
};

WallClock wallClockOf(const icalrecurrencetype& rule, const icaltimetype& first) {
  // Given a zoned start, libical 3.0's iterator carries the hour a skipped wall-clock time moved
  // to (02:30 to 03:30 on the day the clocks go forward) into the next occurrence. Occurrences
  // are a matter of the wall clock anyway: iterate on it, with UNTIL on the same clock, and
  // put the zone back on each start.
  WallClock clock{rule, first, const_cast<icaltimezone*>(first.zone), ical::formOf(first)};
  dropRepeatedByValues(clock.rule);
  if (first.zone != nullptr && !icaltime_is_utc(first) && first.is_date == 0) {
    // A floating UNTIL (RFC 5545 wants UTC there) is read on the series' own clock, as libical does.
    if (!icaltime_is_null_time(rule.until) && rule.until.is_date == 0 && rule.until.zone != nullptr) {
      clock.rule.until = ical::timeIn(ical::instantOf(rule.until), clock.form);
      clock.rule.until.zone = nullptr;
    }
    clock.first.zone = nullptr;
  }
  return clock;
}

// The wall-clock second `instant` shows on the series' clock.
std::int64_t wallSecondsOf(Instant instant, const WallClock& clock) {
  return wallSeconds(ical::timeIn(instant, clock.form));
}

Instant instantAt(icaltimetype wall, const WallClock& clock) {
  wall.zone = clock.first.zone != nullptr ? clock.first.zone : clock.zone;
  return ical::instantOf(wall);
}

// Starts DTSTART + j * step, counted out on the wall clock.
WalkEnd countOut(const WallClock& clock, std::int64_t step, Instant from, Instant stop,
                 const std::function<bool(Instant)>& visit) {
  const std::int64_t origin = wallSeconds(clock.first);
  const std::int64_t wanted = wallSecondsOf(from, clock) - slackOf(step);
  const std::int64_t first = wanted > origin ? (wanted - origin + step - 1) / step : 0;
  const std::int64_t count = clock.rule.count > 0 ? clock.rule.count : std::numeric_limits<std::int64_t>::max();
  const std::int64_t until = icaltime_is_null_time(clock.rule.until) ? std::numeric_limits<std::int64_t>::max()
                                                                      : wallSeconds(clock.rule.until);
  // The starts before the first one visited that exist: COUNT and UNTIL end them too.
  const std::int64_t untilIndex = until == std::numeric_limits<std::int64_t>::max() ? first
                                  : until < origin                               ? -1
                                                                                 : (until - origin) / step;
  WalkEnd end{std::min({first, count, untilIndex + 1}), true};
  for (std::int64_t j = first; j < count && j - first < maxIterations; ++j) {
    const std::int64_t seconds = origin + j * step;
    if (seconds > until) break;
    const icaltimetype wall = atWallSeconds(clock.first, seconds);
    if (wall.year > lastYear) break;
    const Instant start = instantAt(wall, clock);
    if (start >= stop || !visit(start)) break;
  }
  return end;
}

// libical's own walk, with UNTIL brought forward to `stop`. A rule of every second, minute, hour
// or day starts near `from` when libical can start it there as it would have walked it: without
// COUNT, and with an interval of 1 (with a larger one libical walks BY parts out of step with
// DTSTART, and its start at a later time follows another step).
WalkEnd iterate(WallClock clock, std::int64_t step, Instant from, Instant stop,
                const std::function<bool(Instant)>& visit) {
  std::int64_t begin = wallSeconds(clock.first);
  std::optional<icaltimetype> later;
  if (step > 0 && step <= day && clock.rule.count <= 0 && clock.rule.interval <= 1) {
    const std::int64_t wanted = wallSecondsOf(from, clock) - slackOf(step);
    if (wanted > begin) {
      later = atWallSeconds(clock.first, wanted);
      begin = wanted;
    }
  }
  WalkEnd end;
  constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
  std::int64_t last = stop == Instant::max() ? never : wallSecondsOf(stop, clock) + slackOf(step);
  const std::int64_t until = icaltime_is_null_time(clock.rule.until) ? never : wallSeconds(clock.rule.until);
  if (step > 0) {
    const std::int64_t affordable = begin + mostCandidates * step;
    if (affordable < std::min(last, until)) {
      last = affordable;
      end.complete = false;
    }
  }
  if (last < until) {
    icaltimetype bound = atWallSeconds(clock.first, std::min(last, (daysFromCivil(lastIteratedYear, 12, 31) + 1) * day - 1));
    bound.zone = clock.first.zone;  // UTC stays UTC, a wall clock stays floating
    clock.rule.until = bound;
  }
  const std::unique_ptr<icalrecur_iterator, IteratorFree> it(icalrecur_iterator_new(clock.rule, clock.first));
  if (!it) return end;
  if (later && icalrecur_iterator_set_start(it.get(), *later) == 0) return end;
  for (std::int64_t n = 0; n < maxIterations; ++n) {
    const icaltimetype t = icalrecur_iterator_next(it.get());
    if (icaltime_is_null_time(t)) return end;
    const Instant start = instantAt(t, clock);
    if (start >= stop || !visit(start)) return end;
  }
  return end;
}

// Wall-clock seconds of an instant, widened by a day and two hours either way so that no start
// is missed for a change of the clocks; the ends of time stay the ends.
WallSeconds wallBefore(Instant instant, const WallClock& clock) {
  return instant <= Instant{} - std::chrono::years(2000) ? std::numeric_limits<WallSeconds>::min()
                                            : wallSecondsOf(instant, clock) - clockChangeSlack;
}

WallSeconds wallAfter(Instant instant, const WallClock& clock) {
  return instant >= Instant{} + std::chrono::years(8000) ? std::numeric_limits<WallSeconds>::max()
                                            : wallSecondsOf(instant, clock) + clockChangeSlack;
}

// The store's own expansion of the rule, period by period.
WalkEnd expandRule(const WallClock& clock, Instant from, Instant stop, const std::function<bool(Instant)>& visit) {
  const RuleWalkEnd walked = walkRule(clock.rule, clock.first, wallBefore(from, clock), wallAfter(stop, clock),
                                      [&](WallSeconds t) {
                                        const Instant start = instantAt(atWallSeconds(clock.first, t), clock);
                                        return start < stop && visit(start);
                                      });
  return {walked.skipped, walked.complete};
}

}  // namespace

std::optional<Instant> lastStartBound(const icalrecurrencetype& rule, const icaltimetype& first) {
  if (!icaltime_is_null_time(rule.until)) return ical::instantOf(rule.until);
  if (rule.count <= 0) return std::nullopt;
  const WallClock clock = wallClockOf(rule, first);
  const std::int64_t step = stepOf(rule);
  if (step > 0 && !hasByParts(rule) && (first.is_date == 0 || step % day == 0)) {
    const icaltimetype wall = atWallSeconds(clock.first, wallSeconds(clock.first) + (rule.count - 1) * step);
    return instantAt(wall, clock);
  }
  if (expandsRule(clock.rule, clock.first)) {
    // Counted to the end without visiting a start.
    const RuleWalkEnd walked = walkRule(clock.rule, clock.first, std::numeric_limits<WallSeconds>::max(),
                                        std::numeric_limits<WallSeconds>::max(), [](WallSeconds) { return true; });
    if (!walked.complete) return std::nullopt;
    return instantAt(atWallSeconds(clock.first, walked.last.value_or(wallSeconds(clock.first))), clock);
  }
  std::optional<Instant> last;
  std::int64_t seen = 0;
  const WalkEnd end = iterate(clock, step, Instant::min(), Instant::max(), [&](Instant start) {
    last = last ? std::max(*last, start) : start;
    return ++seen < mostCandidates;
  });
  if (!end.complete || seen >= mostCandidates) return std::nullopt;
  return last;
}

WalkEnd eachStart(const icalrecurrencetype& rule, const icaltimetype& first, Instant from, Instant stop,
                  const std::function<bool(Instant)>& visit) {
  const WallClock clock = wallClockOf(rule, first);
  const std::int64_t step = stepOf(rule);
  const bool countable = step > 0 && !hasByParts(rule) && (first.is_date == 0 || step % day == 0);
  if (countable) return countOut(clock, step, from, stop, visit);
  if (expandsRule(clock.rule, clock.first)) return expandRule(clock, from, stop, visit);
  return iterate(clock, step, from, stop, visit);
}

}  // namespace mirl::event_items
