/*
 * Converts between instants and wall-clock fields in the process's current zone. Calendar dates
 * become day counts from 1970-01-01 by integer arithmetic, and the C library supplies only the
 * zone's offset, through offsetAt. Going to local time adds that offset; coming back has to search
 * for it, since the offset depends on the very instant being sought. The day functions and the
 * text form are built on these two directions. Conversions do not check their fields, so outside
 * input goes through isValidCivil first.
 */
#include "bridge/local_time.h"

#include <time.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

namespace mirl {
namespace {

using std::chrono::floor;
using std::chrono::seconds;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table; isValidCivil tests the month before it calls
// this.
int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

std::int64_t secondsOfDay(const CivilTime& civil) {
  return civil.hour * 3600LL + civil.minute * 60LL + civil.second;
}

// The zone's offset from UTC at a given instant. tzset first, so that a change of TZ or of
// /etc/localtime is seen by the next call rather than cached for the life of the process.
long offsetAt(std::int64_t unixSeconds) {
  tzset();
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm parts {};
  // An instant the C library cannot break down is treated as UTC.
  if (localtime_r(&t, &parts) == nullptr) return 0;
  return parts.tm_gmtoff;
}

}  // namespace

Instant now() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

bool isValidCivil(const CivilTime& c) {
  return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= daysInMonth(c.year, c.month) &&
         c.hour >= 0 && c.hour <= 23 && c.minute >= 0 && c.minute <= 59 && c.second >= 0 &&
         c.second <= 59 && c.fraction.count() >= 0 && c.fraction < seconds(1);
}

// Howard Hinnant's days_from_civil.
std::int64_t daysFromCivil(int year, int month, int day) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first: y = -1 gives era -1, not
  // 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31
  // for April, 61 for May.
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days, and 719468 moves the origin to 1970. For 1970-01-01, era 4 gives
  // 584388 and doe is 135080, which sum to 719468, hence day 0.
  return era * 146097 + doe - 719468;
}

CivilTime civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the final day of an
  // era: doe 146096 gives 145999 / 365 = 399, where 146000 would give a year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilTime civil;
  civil.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  civil.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  civil.year = static_cast<int>(yoe + era * 400 + (civil.month <= 2 ? 1 : 0));
  return civil;
}

Instant utcInstant(const CivilTime& civil) {
  const std::int64_t s = daysFromCivil(civil.year, civil.month, civil.day) * 86400 + secondsOfDay(civil);
  return Instant(seconds(s) + std::chrono::duration_cast<Instant::duration>(civil.fraction));
}

LocalTime toLocal(Instant instant) {
  // Floor rather than truncation, so that the fraction is not negative before 1970: -0.25 s
  // becomes second -1 and fraction 0.75.
  const auto whole = floor<seconds>(instant);
  const std::int64_t unixSeconds = whole.time_since_epoch().count();
  LocalTime local;
  local.utcOffsetSeconds = offsetAt(unixSeconds);
  const std::int64_t wall = unixSeconds + local.utcOffsetSeconds;
  // Rounds down as well: wall = -1 gives day -1 and rest 86399, which is 23:59:59 on 1969-12-31.
  const std::int64_t days = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
  const std::int64_t rest = wall - days * 86400;
  local.civil = civilFromDays(days);
  local.civil.hour = static_cast<int>(rest / 3600);
  local.civil.minute = static_cast<int>(rest / 60 % 60);
  local.civil.second = static_cast<int>(rest % 60);
  local.civil.fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(instant - whole);
  // Sunday is 0. Day 0 gives 11 % 7 = 4; adding 11 keeps the sum positive for earlier days, so day
  // -1 gives 10 % 7 = 3.
  local.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return local;
}

Instant fromLocal(const CivilTime& wall) { return instantOnClock(wall, offsetAt); }

Instant instantOnClock(const CivilTime& wall, const std::function<long(std::int64_t)>& offsetAt) {
  CivilTime wholeWall = wall;
  wholeWall.fraction = {};
  // The wall time read as if it were UTC; subtracting the right offset turns it into the instant.
  const std::int64_t w = floor<seconds>(utcInstant(wholeWall)).time_since_epoch().count();
  // The offsets in force a day either side bound every real zone's transitions around `w`.
  const long before = offsetAt(w - 86400);
  const long after = offsetAt(w + 86400);
  // If clocks go from +1 h to +2 h at 02:00, a wall time of 02:30 never occurs and neither
  // candidate passes the test below; this value, 01:30 UTC, then shows as 03:30.
  std::int64_t chosen = w - before;  // the gap case: read with the offset from before the jump
  bool found = false;
  // One candidate when the offset is the same either side (no change of the clocks near `w`).
  const std::array<long, 2> offsets{before, after};
  for (std::size_t i = 0; i < (before == after ? 1u : 2u); ++i) {
    const long offset = offsets[i];
    const std::int64_t candidate = w - offset;
    // A candidate counts only if its offset is in force at that instant. When clocks fall back
    // from +2 h to +1 h at 03:00, 02:30 occurs at 00:30 and 01:30 UTC; both pass and the earlier
    // is kept.
    if (offsetAt(candidate) == offset && (!found || candidate < chosen)) {
      chosen = candidate;
      found = true;
    }
  }
  return Instant(seconds(chosen) + std::chrono::duration_cast<Instant::duration>(wall.fraction));
}

// Where the clocks jump from 00:00 to 01:00, midnight does not exist and the result is the instant
// of the jump, which shows as 01:00.
Instant startOfLocalDay(Instant instant) {
  CivilTime day = toLocal(instant).civil;
  day.hour = day.minute = day.second = 0;
  day.fraction = {};
  return fromLocal(day);
}

Instant addLocalDays(Instant dayStart, int days) {
  CivilTime day = toLocal(dayStart).civil;
  // Moves the date, not the instant by multiples of 24 hours, so the wall time is kept across days
  // of 23 or 25 hours; the day count carries 31 January plus 1 into February.
  const CivilTime shifted = civilFromDays(daysFromCivil(day.year, day.month, day.day) + days);
  day.year = shifted.year;
  day.month = shifted.month;
  day.day = shifted.day;
  return fromLocal(day);
}

namespace {

// `value` must not be negative. Digits are gathered lowest first and written in reverse; the do
// loop gives zero its one digit, and `width` is a minimum that longer numbers exceed.
void appendDigits(std::string& out, long value, int width) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int pad = n; pad < width; ++pad) out += '0';
  while (n > 0) out += digits[--n];
}

}  // namespace

// Written digit by digit: listings write two of these for every row.
std::string localDateTimeText(Instant instant) {
  const LocalTime local = toLocal(instant);
  const CivilTime& c = local.civil;
  std::string out;
  out.reserve(25);
  if (c.year < 0) out += '-';
  appendDigits(out, c.year < 0 ? -static_cast<long>(c.year) : c.year, c.year < 0 ? 3 : 4);  // as %04d pads
  for (const auto& [separator, value] : {std::pair{'-', c.month}, std::pair{'-', c.day}, std::pair{'T', c.hour},
                                         std::pair{':', c.minute}, std::pair{':', c.second}}) {
    out += separator;
    appendDigits(out, value, 2);
  }
  const long offset = local.utcOffsetSeconds;
  if (offset == 0) return out + "Z";
  // The sign is written apart so that the divisions work on a positive number: -12600 becomes
  // "-03:30". Leftover seconds in an offset are dropped.
  const long magnitude = offset < 0 ? -offset : offset;
  out += offset < 0 ? '-' : '+';
  appendDigits(out, magnitude / 3600, 2);
  out += ':';
  appendDigits(out, magnitude / 60 % 60, 2);
  return out;
}

std::string localClockIdentity() {
  // Counts average-length years, so it can be slightly off around New Year; the mid-month samples
  // do not need it exact.
  const std::int64_t year = std::chrono::floor<std::chrono::years>(now().time_since_epoch()).count() + 1970;
  const std::int64_t january = daysFromCivil(static_cast<int>(year), 1, 15) * 86400;
  const std::int64_t july = daysFromCivil(static_cast<int>(year), 7, 15) * 86400;
  // Offsets from both halves of the year tell apart clocks with one zone name but different rules;
  // a zone one hour east with summer time ends in "3600 7200".
  return currentZoneName() + ' ' + std::to_string(offsetAt(january)) + ' ' + std::to_string(offsetAt(july));
}

// Takes the first source that gives a name: TZ, the target of the localtime link, the timezone
// file, then UTC.
std::string currentZoneName() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string name(tz);
    if (name.front() == ':') name.erase(0, 1);
    const auto zoneinfo = name.find("zoneinfo/");
    // 9 is the length of "zoneinfo/", so ":/usr/share/zoneinfo/Europe/Berlin" comes down to
    // "Europe/Berlin".
    if (zoneinfo != std::string::npos) name.erase(0, zoneinfo + 9);
    return name.empty() ? "UTC" : name;
  }
  std::array<char, PATH_MAX> target{};
  // readlink adds no terminator, so the name is built from the count; it fails when the path is a
  // plain file, and the timezone file is tried next.
  const ssize_t n = readlink("/etc/localtime", target.data(), target.size() - 1);
  if (n > 0) {
    const std::string link(target.data(), static_cast<size_t>(n));
    const auto zoneinfo = link.find("zoneinfo/");
    if (zoneinfo != std::string::npos) return link.substr(zoneinfo + 9);
  }
  std::ifstream file("/etc/timezone");
  std::string name;
  if (file && std::getline(file, name) && !name.empty()) return name;
  return "UTC";
}

}  // namespace mirl
