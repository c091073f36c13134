#include "platform/linux/calendar_store/rule_expansion.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <limits>
#include <optional>
#include <vector>

#include "bridge/local_time.h"

namespace mirl::event_items {
namespace {

constexpr std::int64_t day = 86'400;
// Periods one walk may look at before it gives up (well under a second's work).
constexpr std::int64_t mostPeriods = 2'000'000;
// No start is looked for after this year, the last one a file can write.
constexpr int lastYear = 9999;
constexpr WallSeconds never = std::numeric_limits<WallSeconds>::max();

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// 0 = Sunday; day 0 (1970-01-01) was a Thursday.
int weekdayOf(std::int64_t days) { return static_cast<int>(days - 7 * floorDiv(days + 4, 7) + 4); }

int daysInYear(int year) {
  return static_cast<int>(daysFromCivil(year + 1, 1, 1) - daysFromCivil(year, 1, 1));
}

int daysInMonth(int year, int month) {
  return static_cast<int>(daysFromCivil(year + month / 12, month % 12 + 1, 1) - daysFromCivil(year, month, 1));
}

// The day week 1 of `year` begins: the first week, starting on `weekStart`, with at least four
// of its days in the year.
std::int64_t firstWeekDay(int year, int weekStart) {
  const std::int64_t january1 = daysFromCivil(year, 1, 1);
  const int intoWeek = (weekdayOf(january1) - weekStart + 7) % 7;
  return january1 - intoWeek + (intoWeek <= 3 ? 0 : 7);
}

// A day's week in the year the week counts in, which near January may be the day's next or
// last year.
struct Week {
  int number;  // from 1
  int weeks;   // in that year
};

Week weekOf(std::int64_t d, int weekStart) {
  int year = civilFromDays(d).year;
  if (d >= firstWeekDay(year + 1, weekStart)) ++year;
  else if (d < firstWeekDay(year, weekStart)) --year;
  const std::int64_t begin = firstWeekDay(year, weekStart);
  return {static_cast<int>((d - begin) / 7 + 1), static_cast<int>((firstWeekDay(year + 1, weekStart) - begin) / 7)};
}

template <std::size_t N>
std::vector<int> valuesOf(const short (&values)[N]) {
  std::vector<int> out;
  for (std::size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) out.push_back(values[i]);
  return out;
}

// The values of a BY list in 0...Most, sorted and each once; others name no time and are dropped.
template <int Most>
std::vector<int> timeValues(const std::vector<int>& values) {
  std::vector<int> out;
  for (const int v : values) {
    if (v >= 0 && v <= Most) out.push_back(v);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

template <int Most>
std::bitset<Most + 1> bitsOf(const std::vector<int>& values) {
  std::bitset<Most + 1> bits;
  for (const int v : values) bits.set(static_cast<std::size_t>(v));
  return bits;
}

// A BY list whose values count from either end of a month, year or the weeks of a year
// (BYMONTHDAY=-1 is the last day).
template <int Most>
struct EitherEnd {
  std::bitset<Most + 1> fromStart, fromEnd;
  bool given = false;

  explicit EitherEnd(const std::vector<int>& values) : given(!values.empty()) {
    for (const int v : values) {
      if (v > 0 && v <= Most) fromStart.set(static_cast<std::size_t>(v));
      if (v < 0 && -v <= Most) fromEnd.set(static_cast<std::size_t>(-v));
    }
  }
  void add(int v) {
    fromStart.set(static_cast<std::size_t>(v));
    given = true;
  }
  // `position` of `length`, both from 1.
  bool holds(int position, int length) const {
    return fromStart[static_cast<std::size_t>(position)] || fromEnd[static_cast<std::size_t>(length - position + 1)];
  }
};

struct NthWeekday {
  int weekday;  // 0 = Sunday
  int n;        // from the start when positive, from the end when negative
};

// What BYDAY's ordinals count in: the month, the year, or nothing (they are then plain days).
enum class NthIn { nothing, month, year };

// One period's starts: each base (a day's midnight, or the period's own first second) plus each
// offset, in order, or only those BYSETPOS picks.
struct PeriodStarts {
  std::vector<WallSeconds> bases;
  const std::vector<int>* offsets = nullptr;
  std::vector<std::int64_t> picks;
  bool picked = false;

  std::int64_t all() const { return static_cast<std::int64_t>(bases.size() * offsets->size()); }
  std::int64_t size() const { return picked ? static_cast<std::int64_t>(picks.size()) : all(); }
  WallSeconds at(std::int64_t i) const {
    const std::int64_t index = picked ? picks[static_cast<std::size_t>(i)] : i;
    const auto n = static_cast<std::int64_t>(offsets->size());
    return bases[static_cast<std::size_t>(index / n)] + (*offsets)[static_cast<std::size_t>(index % n)];
  }
  // The first start at or after `t`; size() when none.
  std::int64_t firstFrom(WallSeconds t) const {
    std::int64_t low = 0, high = size();
    while (low < high) {
      const std::int64_t mid = low + (high - low) / 2;
      if (at(mid) < t) low = mid + 1;
      else high = mid;
    }
    return low;
  }
  void pick(const std::vector<int>& positions) {
    picks.clear();
    const std::int64_t n = all();
    for (const int p : positions) {
      const std::int64_t index = p > 0 ? p - 1 : n + p;
      if (p != 0 && index >= 0 && index < n) picks.push_back(index);
    }
    std::sort(picks.begin(), picks.end());
    picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
    picked = true;
  }
};

class RuleShape {
 public:
  RuleShape(const icalrecurrencetype& rule, const icaltimetype& first);

  WallSeconds start() const { return start_; }
  WallSeconds until() const { return until_; }
  // The period holding `t`, or the first.
  std::int64_t periodHolding(WallSeconds t) const;
  // The first second of period `k`; `never` past the last year looked at.
  WallSeconds periodBegin(std::int64_t k) const;
  // Sets `starts` to those of period `k` and gives the next period that may hold any.
  std::int64_t fill(std::int64_t k, PeriodStarts& starts) const;

 private:
  // The days [first, end) of period `k` of a rule every year, month, week or day; absent past
  // the last year looked at.
  struct Days {
    std::int64_t first = 0, end = 0;
  };
  std::optional<Days> daysOf(std::int64_t k) const;
  bool subDaily() const { return freq_ < ICAL_DAILY_RECURRENCE; }
  std::int64_t step() const { return interval_ * unit_; }
  bool dayMatches(std::int64_t d) const;
  bool weekdayMatches(std::int64_t d, const CivilTime& c) const;
  std::int64_t fillDays(std::int64_t k, PeriodStarts& starts) const;
  std::int64_t fillWithin(std::int64_t k, PeriodStarts& starts) const;
  void readDayParts(const icalrecurrencetype& rule, const CivilTime& first);
  void readTimeParts(const icalrecurrencetype& rule, const icaltimetype& first);

  icalrecurrencetype_frequency freq_;
  std::int64_t interval_;
  WallSeconds start_;
  WallSeconds until_;
  int weekStart_;
  std::int64_t origin_ = 0;  // DTSTART's period: its year, month index, first day or first second
  std::int64_t unit_ = 1;    // seconds of a period every hour, minute or second

  bool byMonth_ = false;
  std::bitset<13> months_;
  EitherEnd<31> monthDays_{{}};
  EitherEnd<366> yearDays_{{}};
  EitherEnd<53> weekNumbers_{{}};
  bool byWeekday_ = false;
  std::array<bool, 7> weekdays_{};
  std::vector<NthWeekday> nthWeekdays_;
  NthIn nthIn_ = NthIn::nothing;

  bool byHour_ = false, byMinute_ = false, bySecond_ = false;
  std::bitset<24> hours_;
  std::bitset<60> minutes_, seconds_;
  std::vector<int> offsets_;  // seconds from a period's base of each start, ascending
  std::vector<int> setPositions_;
};

RuleShape::RuleShape(const icalrecurrencetype& rule, const icaltimetype& first)
    : freq_(rule.freq),
      interval_(std::max(1, static_cast<int>(rule.interval))),
      start_(daysFromCivil(first.year, first.month, first.day) * day +
             (first.is_date ? 0 : first.hour * 3600 + first.minute * 60 + first.second)),
      until_(never),
      weekStart_(rule.week_start == ICAL_NO_WEEKDAY ? 1 : static_cast<int>(rule.week_start) - 1) {
  if (!icaltime_is_null_time(rule.until)) {
    until_ = daysFromCivil(rule.until.year, rule.until.month, rule.until.day) * day +
             (rule.until.is_date ? 0 : rule.until.hour * 3600 + rule.until.minute * 60 + rule.until.second);
  }
  const CivilTime date{first.year, first.month, first.day};
  readDayParts(rule, date);
  readTimeParts(rule, first);
  setPositions_ = valuesOf(rule.by_set_pos);
  const std::int64_t firstDay = floorDiv(start_, day);
  switch (freq_) {
    case ICAL_YEARLY_RECURRENCE: origin_ = first.year; break;
    case ICAL_MONTHLY_RECURRENCE: origin_ = first.year * 12LL + first.month - 1; break;
    case ICAL_WEEKLY_RECURRENCE: origin_ = firstDay - (weekdayOf(firstDay) - weekStart_ + 7) % 7; break;
    case ICAL_DAILY_RECURRENCE: origin_ = firstDay; break;
    default:
      unit_ = freq_ == ICAL_HOURLY_RECURRENCE ? 3600 : freq_ == ICAL_MINUTELY_RECURRENCE ? 60 : 1;
      origin_ = start_ - (start_ - floorDiv(start_, unit_) * unit_);
  }
}

void RuleShape::readDayParts(const icalrecurrencetype& rule, const CivilTime& first) {
  const std::vector<int> months = valuesOf(rule.by_month);
  for (const int m : months) {
    if (m >= 1 && m <= 12) months_.set(static_cast<std::size_t>(m));
  }
  byMonth_ = !months.empty();
  monthDays_ = EitherEnd<31>(valuesOf(rule.by_month_day));
  yearDays_ = EitherEnd<366>(valuesOf(rule.by_year_day));
  weekNumbers_ = EitherEnd<53>(valuesOf(rule.by_week_no));
  // Weeks of a year hold no n-th weekday of it.
  const bool weeksOfYear = freq_ == ICAL_YEARLY_RECURRENCE && weekNumbers_.given;
  if (freq_ == ICAL_MONTHLY_RECURRENCE) nthIn_ = NthIn::month;
  if (freq_ == ICAL_YEARLY_RECURRENCE && !weeksOfYear) nthIn_ = byMonth_ ? NthIn::month : NthIn::year;
  const std::vector<int> days = valuesOf(rule.by_day);
  byWeekday_ = !days.empty();
  for (const int encoded : days) {
    const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(encoded)) - 1;
    const int n = icalrecurrencetype_day_position(encoded);
    if (weekday < 0 || weekday > 6) continue;
    if (n == 0 || nthIn_ == NthIn::nothing) weekdays_[static_cast<std::size_t>(weekday)] = true;
    else nthWeekdays_.push_back({weekday, n});
  }
  // What the rule leaves open comes from DTSTART: its day of the month (and month) for a rule
  // naming no day, its weekday for one naming only weeks, its month for one naming only days
  // of the month.
  const int weekday = weekdayOf(daysFromCivil(first.year, first.month, first.day));
  const bool namesDays = weekNumbers_.given || yearDays_.given || monthDays_.given || byWeekday_;
  if (!namesDays && (freq_ == ICAL_YEARLY_RECURRENCE || freq_ == ICAL_MONTHLY_RECURRENCE)) {
    monthDays_.add(first.day);
    if (freq_ == ICAL_YEARLY_RECURRENCE && !byMonth_) months_.set(static_cast<std::size_t>(first.month));
  } else if (!namesDays && freq_ == ICAL_WEEKLY_RECURRENCE) {
    weekdays_[static_cast<std::size_t>(weekday)] = true;
  } else if (weeksOfYear && !yearDays_.given && !monthDays_.given && !byWeekday_) {
    weekdays_[static_cast<std::size_t>(weekday)] = true;
  } else if (freq_ == ICAL_YEARLY_RECURRENCE && monthDays_.given && !byMonth_ && !weekNumbers_.given &&
             !yearDays_.given && !byWeekday_) {
    months_.set(static_cast<std::size_t>(first.month));
  } else {
    return;
  }
  byMonth_ = byMonth_ || months_.any();
  byWeekday_ = byWeekday_ || std::find(weekdays_.begin(), weekdays_.end(), true) != weekdays_.end();
}

void RuleShape::readTimeParts(const icalrecurrencetype& rule, const icaltimetype& first) {
  if (first.is_date) {  // a series of dates has no times for BYHOUR and the like to choose
    offsets_ = {0};
    return;
  }
  const std::vector<int> hours = timeValues<23>(valuesOf(rule.by_hour));
  const std::vector<int> minutes = timeValues<59>(valuesOf(rule.by_minute));
  const std::vector<int> seconds = timeValues<59>(valuesOf(rule.by_second));
  byHour_ = rule.by_hour[0] != ICAL_RECURRENCE_ARRAY_MAX;
  byMinute_ = rule.by_minute[0] != ICAL_RECURRENCE_ARRAY_MAX;
  bySecond_ = rule.by_second[0] != ICAL_RECURRENCE_ARRAY_MAX;
  hours_ = bitsOf<23>(hours);
  minutes_ = bitsOf<59>(minutes);
  seconds_ = bitsOf<59>(seconds);
  // Parts finer than the period are expanded within it (from DTSTART where the rule names
  // none); the period's own and coarser ones only limit which periods hold starts.
  const auto expanded = [](bool named, const std::vector<int>& values, int ofStart) {
    return named ? values : std::vector<int>{ofStart};
  };
  const std::vector<int> hourList = freq_ >= ICAL_DAILY_RECURRENCE ? expanded(byHour_, hours, first.hour) : std::vector<int>{0};
  const std::vector<int> minuteList =
      freq_ >= ICAL_HOURLY_RECURRENCE ? expanded(byMinute_, minutes, first.minute) : std::vector<int>{0};
  const std::vector<int> secondList =
      freq_ >= ICAL_MINUTELY_RECURRENCE ? expanded(bySecond_, seconds, first.second) : std::vector<int>{0};
  for (const int h : hourList) {
    for (const int m : minuteList) {
      for (const int s : secondList) offsets_.push_back(h * 3600 + m * 60 + s);
    }
  }
}

std::int64_t RuleShape::periodHolding(WallSeconds t) const {
  const std::int64_t d = floorDiv(t, day);
  std::int64_t k = 0;
  switch (freq_) {
    case ICAL_YEARLY_RECURRENCE:
      k = floorDiv(civilFromDays(d).year - origin_, interval_);
      break;
    case ICAL_MONTHLY_RECURRENCE: {
      const CivilTime c = civilFromDays(d);
      k = floorDiv(c.year * 12LL + c.month - 1 - origin_, interval_);
      break;
    }
    case ICAL_WEEKLY_RECURRENCE: k = floorDiv(d - origin_, 7 * interval_); break;
    case ICAL_DAILY_RECURRENCE: k = floorDiv(d - origin_, interval_); break;
    default: k = floorDiv(t - origin_, step());
  }
  return std::max<std::int64_t>(k, 0);
}

std::optional<RuleShape::Days> RuleShape::daysOf(std::int64_t k) const {
  Days days;
  switch (freq_) {
    case ICAL_YEARLY_RECURRENCE: {
      const std::int64_t year = origin_ + k * interval_;
      if (year > lastYear) return std::nullopt;
      days = {daysFromCivil(static_cast<int>(year), 1, 1), daysFromCivil(static_cast<int>(year) + 1, 1, 1)};
      break;
    }
    case ICAL_MONTHLY_RECURRENCE: {
      const std::int64_t month = origin_ + k * interval_;
      if (month / 12 > lastYear) return std::nullopt;
      const int year = static_cast<int>(month / 12), inYear = static_cast<int>(month % 12) + 1;
      days.first = daysFromCivil(year, inYear, 1);
      days.end = days.first + daysInMonth(year, inYear);
      break;
    }
    case ICAL_WEEKLY_RECURRENCE: days = {origin_ + 7 * interval_ * k, origin_ + 7 * interval_ * k + 7}; break;
    default: days = {origin_ + interval_ * k, origin_ + interval_ * k + 1};
  }
  if (civilFromDays(days.first).year > lastYear) return std::nullopt;
  return days;
}

WallSeconds RuleShape::periodBegin(std::int64_t k) const {
  if (!subDaily()) {
    const std::optional<Days> days = daysOf(k);
    return days ? days->first * day : never;
  }
  const WallSeconds at = origin_ + step() * k;
  return civilFromDays(floorDiv(at, day)).year > lastYear ? never : at;
}

bool RuleShape::weekdayMatches(std::int64_t d, const CivilTime& c) const {
  const int weekday = weekdayOf(d);
  if (weekdays_[static_cast<std::size_t>(weekday)]) return true;
  for (const NthWeekday& nth : nthWeekdays_) {
    if (nth.weekday != weekday) continue;
    const bool inMonth = nthIn_ == NthIn::month;
    const int position = inMonth ? c.day : static_cast<int>(d - daysFromCivil(c.year, 1, 1)) + 1;
    const int length = inMonth ? daysInMonth(c.year, c.month) : daysInYear(c.year);
    if (nth.n > 0 ? (position - 1) / 7 + 1 == nth.n : (length - position) / 7 + 1 == -nth.n) return true;
  }
  return false;
}

bool RuleShape::dayMatches(std::int64_t d) const {
  const CivilTime c = civilFromDays(d);
  if (byMonth_ && !months_[static_cast<std::size_t>(c.month)]) return false;
  if (monthDays_.given && !monthDays_.holds(c.day, daysInMonth(c.year, c.month))) return false;
  if (yearDays_.given &&
      !yearDays_.holds(static_cast<int>(d - daysFromCivil(c.year, 1, 1)) + 1, daysInYear(c.year))) {
    return false;
  }
  if (weekNumbers_.given) {
    const Week week = weekOf(d, weekStart_);
    if (!weekNumbers_.holds(week.number, week.weeks)) return false;
  }
  return !byWeekday_ || weekdayMatches(d, c);
}

// A period of a year, month, week or day: each of its days the BY parts allow, at each time.
// A year is its calendar days, also with BYWEEKNO: the days of a week that spans New Year lie
// in two periods, each with its number in the year the week counts in (as python-dateutil, and
// so python3-recurring-ical-events, read it; libical's newest walk gives such a week to one year).
std::int64_t RuleShape::fillDays(std::int64_t k, PeriodStarts& starts) const {
  const std::optional<Days> days = daysOf(k);
  const std::int64_t first = days ? days->first : 0, end = days ? days->end : 0;
  for (std::int64_t d = first; d < end; ++d) {
    // A year's months the rule leaves out are passed over whole.
    if (freq_ == ICAL_YEARLY_RECURRENCE && byMonth_) {
      const CivilTime c = civilFromDays(d);
      if (!months_[static_cast<std::size_t>(c.month)]) {
        d += daysInMonth(c.year, c.month) - c.day;
        continue;
      }
    }
    if (dayMatches(d)) starts.bases.push_back(d * day);
  }
  return k + 1;
}

// A period of an hour, minute or second: its own start, when its day and its coarser parts are
// ones the rule allows, with each finer time. A period that fails passes the rest of its day,
// hour or minute at once.
std::int64_t RuleShape::fillWithin(std::int64_t k, PeriodStarts& starts) const {
  const WallSeconds at = origin_ + step() * k;
  const std::int64_t d = floorDiv(at, day);
  const WallSeconds intoDay = at - d * day;
  const auto from = [&](WallSeconds t) { return std::max(k + 1, floorDiv(t - origin_ + step() - 1, step())); };
  if (!dayMatches(d)) return from((d + 1) * day);
  if (byHour_ && !hours_[static_cast<std::size_t>(intoDay / 3600)]) {
    return freq_ == ICAL_HOURLY_RECURRENCE ? k + 1 : from(at - intoDay % 3600 + 3600);
  }
  if (freq_ < ICAL_HOURLY_RECURRENCE && byMinute_ && !minutes_[static_cast<std::size_t>(intoDay / 60 % 60)]) {
    return freq_ == ICAL_MINUTELY_RECURRENCE ? k + 1 : from(at - intoDay % 60 + 60);
  }
  if (freq_ == ICAL_SECONDLY_RECURRENCE && bySecond_ && !seconds_[static_cast<std::size_t>(intoDay % 60)]) return k + 1;
  starts.bases.push_back(at);
  return k + 1;
}

std::int64_t RuleShape::fill(std::int64_t k, PeriodStarts& starts) const {
  starts.bases.clear();
  starts.offsets = &offsets_;
  starts.picked = false;
  const std::int64_t next = subDaily() ? fillWithin(k, starts) : fillDays(k, starts);
  if (!setPositions_.empty()) starts.pick(setPositions_);
  return next;
}

}  // namespace

bool expandsRule(const icalrecurrencetype& rule, const icaltimetype& first) {
  if (rule.rscale != nullptr || rule.freq == ICAL_NO_RECURRENCE) return false;
  return !(first.is_date && rule.freq < ICAL_DAILY_RECURRENCE);
}

RuleWalkEnd walkRule(const icalrecurrencetype& rule, const icaltimetype& first, WallSeconds from, WallSeconds last,
                     const std::function<bool(WallSeconds)>& visit) {
  // libical reads a DTSTART such as 20220050 or T250000 as written; the shape's day and time
  // sets only hold real ones, so the start is read as the day and time it counts to.
  const RuleShape shape(rule, icaltime_normalize(first));
  const bool counted = rule.count > 0;
  const std::int64_t count = rule.count;
  const WallSeconds bound = std::min(last, shape.until());
  RuleWalkEnd end;
  std::int64_t produced = 0;
  PeriodStarts starts;
  std::int64_t k = counted ? 0 : shape.periodHolding(std::max(from, shape.start()));
  for (std::int64_t looked = 0; looked < mostPeriods; ++looked) {
    const WallSeconds begin = shape.periodBegin(k);
    if (begin == never) return end;  // past the last year looked at
    if (begin > bound) return end;
    const std::int64_t next = shape.fill(k, starts);
    const std::int64_t first = starts.firstFrom(shape.start());
    const std::int64_t stop = shape.until() == never ? starts.size() : starts.firstFrom(shape.until() + 1);
    // Starts before `from` are passed over; a rule with COUNT still counts them.
    std::int64_t i = std::max(first, std::min(stop, starts.firstFrom(from)));
    if (counted && i > first) {
      const std::int64_t passed = std::min(i - first, count - produced);
      produced += passed;
      end.skipped += passed;
      end.last = starts.at(first + passed - 1);
    }
    for (; i < stop && (!counted || produced < count); ++i) {
      const WallSeconds t = starts.at(i);
      if (t > last) return end;
      ++produced;
      end.last = t;
      if (!visit(t)) return end;
    }
    if (counted && produced >= count) return end;
    k = next;
  }
  end.complete = false;
  return end;
}

}  // namespace mirl::event_items
