/*
 * Turns the bytes of a TZif file into a sorted list of clock changes plus an optional yearly rule,
 * and answers which UTC offset holds at a given instant. Loading reads the file and hands it to
 * the parser, which skips the first data block, takes changes from the second and passes the
 * footer text to a small cursor-based reader. A lookup searches the list first and computes from
 * the rule only past the last change. Bad block structure rejects the whole zone, whereas an
 * unreadable footer only leaves it without a rule.
 */
#include "platform/linux/calendar_store/system_zone.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>

#include "bridge/local_time.h"

namespace mirl::ical {

// A POSIX TZ rule: standard time, and summer time between two days of each year when it has one.
struct SystemZone::Rule {
  struct Day {
    char form = 'M';  // 'J' (1..365, no 29 February), 'D' (0..365) or 'M' (month, week, weekday)
    int day = 0, month = 0, week = 0, weekday = 0;
    long time = 7200;  // seconds after local midnight, in the time before the change
  };
  long standard = 0;  // seconds east of UTC
  std::optional<long> summer;
  Day start, end;
};

namespace {

constexpr std::int64_t day = 86'400;

// Each byte passes through uint8_t because a signed char of 0x80 or more would otherwise spread
// ones over the higher bits. The caller must have checked that four bytes remain.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::int64_t be64(std::string_view b, std::size_t at) {
  return static_cast<std::int64_t>((std::uint64_t(be32(b, at)) << 32) | be32(b, at + 4));
}

// Reads the text of a TZ string in turn; every read says whether it found what it reads.
struct TzText {
  std::string_view s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  bool take(char c) {
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  }
  // The bracketed form allows names with digits and signs, such as <+03>; a bare name needs at
  // least three letters.
  bool name() {
    if (take('<')) {
      const auto close = s.find('>', i);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      return true;
    }
    const std::size_t from = i;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    return i - from >= 3;
  }
  // Six digits at most keep n far from overflow. A seventh stays unread, for the caller's next
  // read to trip over.
  std::optional<long> number() {
    const std::size_t from = i;
    long n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - from < 6) n = n * 10 + (s[i++] - '0');
    if (i == from) return std::nullopt;
    return n;
  }
  // [+-]hh[:mm[:ss]] in seconds.
  std::optional<long> clock() {
    // The sign is held back until the end so that it covers minutes and seconds too: -3:30 gives
    // -(10800 + 1800) = -12600.
    const bool negative = take('-');
    if (!negative) take('+');
    auto hours = number();
    if (!hours) return std::nullopt;
    long seconds = *hours * 3600;
    for (long unit : {60L, 1L}) {
      if (!take(':')) break;
      const auto part = number();
      if (!part) return std::nullopt;
      seconds += *part * unit;
    }
    return negative ? -seconds : seconds;
  }
  std::optional<SystemZone::Rule::Day> changeDay();
};

}  // namespace

std::optional<SystemZone::Rule::Day> TzText::changeDay() {
  SystemZone::Rule::Day d;
  if (take('M')) {
    const auto m = number();
    if (!m || !take('.')) return std::nullopt;
    const auto w = number();
    if (!w || !take('.')) return std::nullopt;
    const auto wd = number();
    // Weekday 0 is Sunday. No lower check is needed for it, since number() reads no sign.
    if (!wd || *m < 1 || *m > 12 || *w < 1 || *w > 5 || *wd > 6) return std::nullopt;
    d.form = 'M';
    d.month = static_cast<int>(*m);
    d.week = static_cast<int>(*w);
    d.weekday = static_cast<int>(*wd);
  } else {
    d.form = take('J') ? 'J' : 'D';
    const auto n = number();
    if (!n || *n > 365) return std::nullopt;
    d.day = static_cast<int>(*n);
  }
  // The time may be negative or exceed a day, as clock() takes a sign: /-1 gives -3600, which is
  // 23:00 on the day before.
  if (take('/')) {
    const auto time = clock();
    if (!time) return std::nullopt;
    d.time = *time;
  }
  return d;
}

namespace {

std::optional<SystemZone::Rule> ruleOf(std::string_view text) {
  TzText t{text};
  SystemZone::Rule rule;
  if (!t.name()) return std::nullopt;
  const auto standard = t.clock();
  if (!standard) return std::nullopt;
  rule.standard = -*standard;  // POSIX counts west of UTC
  // A zone without summer time ends here, such as JST-9, whose standard becomes 32400.
  if (t.done()) return rule;
  if (!t.name()) return std::nullopt;
  rule.summer = rule.standard + 3600;
  if (!t.done() && text[t.i] != ',') {
    const auto summer = t.clock();
    if (!summer) return std::nullopt;
    rule.summer = -*summer;
  }
  // A summer name must be followed by both change days, so EST5EDT alone gives no rule.
  if (!t.take(',')) return std::nullopt;
  const auto start = t.changeDay();
  if (!start || !t.take(',')) return std::nullopt;
  const auto end = t.changeDay();
  if (!end || !t.done()) return std::nullopt;
  rule.start = *start;
  rule.end = *end;
  return rule;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days since 1970 of the change day `d` in `year`.
std::int64_t daysOf(const SystemZone::Rule::Day& d, int year) {
  const std::int64_t january = daysFromCivil(year, 1, 1);
  switch (d.form) {
    // J60 is 1 March in every year, so from there on a leap year needs one day more to step over
    // 29 February.
    case 'J': return january + d.day - 1 + (leapYear(year) && d.day >= 60 ? 1 : 0);
    case 'D': return january + d.day;
    default: {
      const std::int64_t first = daysFromCivil(year, d.month, 1);
      const int firstWeekday = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
      // For M10.5.0 in 2024, 1 October is a Tuesday (2), so this adds 5 + 28 days and lands on 3
      // November; the loop below steps back to 27 October.
      std::int64_t at = first + (d.weekday - firstWeekday + 7) % 7 + 7 * (d.week - 1);
      const std::int64_t next = d.month == 12 ? daysFromCivil(year + 1, 1, 1) : daysFromCivil(year, d.month + 1, 1);
      while (at >= next) at -= 7;  // week 5 is the last such weekday
      return at;
    }
  }
}

long ruleOffsetAt(const SystemZone::Rule& rule, std::int64_t unixSeconds) {
  if (!rule.summer) return rule.standard;
  const std::int64_t local = unixSeconds + rule.standard;
  // Division truncates towards zero, so negative times are shifted first to round down: -1 falls
  // on day -1, in 1969.
  const int year = civilFromDays(local >= 0 ? local / day : (local - day + 1) / day).year;
  // Each change is given in the local time in force before it.
  const std::int64_t start = daysOf(rule.start, year) * day + rule.start.time - rule.standard;
  const std::int64_t end = daysOf(rule.end, year) * day + rule.end.time - *rule.summer;
  // When summer spans the new year, end comes before start within one year, and summer is
  // everything outside the stretch from end to start.
  const bool summer = start < end ? unixSeconds >= start && unixSeconds < end : !(unixSeconds >= end && unixSeconds < start);
  return summer ? *rule.summer : rule.standard;
}

}  // namespace

std::optional<SystemZone> SystemZone::parse(std::string_view b) {
  constexpr std::size_t header = 44;
  const auto counts = [&b](std::size_t at) {
    return std::array<std::uint32_t, 6>{be32(b, at + 20), be32(b, at + 24), be32(b, at + 28),
                                        be32(b, at + 32), be32(b, at + 36), be32(b, at + 40)};
  };
  if (b.size() < header || b.substr(0, 4) != "TZif" || b[4] < '2') return std::nullopt;
  // Counts: UT/local, standard/wall, leap seconds, transitions, types, designation bytes.
  const auto [isut1, isstd1, leap1, time1, type1, char1] = counts(0);
  // The first block holds 4-byte times, hence 5 bytes per change with its type index. Widening to
  // size_t before multiplying keeps large counts from wrapping at 32 bits.
  const std::size_t second = header + std::size_t(time1) * 5 + std::size_t(type1) * 6 + char1 + std::size_t(leap1) * 8 +
                             isstd1 + isut1;
  if (b.size() < second + header || b.substr(second, 4) != "TZif") return std::nullopt;
  const auto [isut, isstd, leap, times, types, chars] = counts(second);
  const std::size_t data = second + header;
  const std::size_t typesAt = data + std::size_t(times) * 9;
  const std::size_t footerAt = typesAt + std::size_t(types) * 6 + chars + std::size_t(leap) * 12 + isstd + isut;
  // This bounds every read of changes and types below.
  if (types == 0 || b.size() < footerAt) return std::nullopt;
  SystemZone zone;
  const auto offsetOfType = [&](std::size_t t) { return static_cast<long>(static_cast<std::int32_t>(be32(b, typesAt + t * 6))); };
  zone.before_ = offsetOfType(0);
  for (std::size_t k = 0; k < times; ++k) {
    const std::size_t type = std::uint8_t(b[data + std::size_t(times) * 8 + k]);
    // An index past the table would read an offset from unrelated bytes.
    if (type >= types) return std::nullopt;
    zone.changes_.push_back({be64(b, data + k * 8), offsetOfType(type)});
  }
  if (footerAt < b.size() && b[footerAt] == '\n') {
    const auto close = b.find('\n', footerAt + 1);
    if (close != std::string_view::npos && close > footerAt + 1) {
      if (auto rule = ruleOf(b.substr(footerAt + 1, close - footerAt - 1))) {
        zone.rule_ = std::make_shared<const Rule>(*rule);
      }
    }
  }
  return zone;
}

std::optional<SystemZone> SystemZone::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  constexpr std::size_t mostBytes = 1 << 20;  // real zone files are a few kilobytes
  std::string bytes;
  bytes.resize(mostBytes);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer ends the read early, so gcount, not the stream's state, tells
  // how much arrived.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return parse(bytes);
}

long SystemZone::offsetAt(std::int64_t unixSeconds) const {
  // Finds the first change later than the given time, so a change takes effect at its own second.
  // This relies on the file listing changes in ascending order.
  const auto after = std::upper_bound(changes_.begin(), changes_.end(), unixSeconds,
                                      [](std::int64_t t, const Change& c) { return t < c.at; });
  // This test comes first because an empty list has begin equal to end: a zone with only a footer
  // must use its rule, not before_.
  if (after == changes_.end() && rule_) return ruleOffsetAt(*rule_, unixSeconds);
  return after == changes_.begin() ? before_ : std::prev(after)->offset;
}

}  // namespace mirl::ical
