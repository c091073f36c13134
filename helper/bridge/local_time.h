// Instants and wall-clock time in the machine's current time zone, which is read afresh on every call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace mirl {

// Microseconds rather than the clock's nanoseconds, so that every four-digit year fits.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// The current instant.
Instant now();

// A calendar date and wall-clock time with no zone attached (proleptic Gregorian).
struct CivilTime {
  int year = 1970;
  int month = 1;  // 1...12
  int day = 1;    // 1...31
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::chrono::nanoseconds fraction{0};  // below one second
};

// An instant as seen on this machine's clock.
struct LocalTime {
  CivilTime civil;
  long utcOffsetSeconds = 0;
  int weekday = 0;  // 0 = Sunday
};

// True when the fields name a real date and time (no 30 February, no hour 24, no second 60).
bool isValidCivil(const CivilTime& civil);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(int year, int month, int day);
CivilTime civilFromDays(std::int64_t days);

// The instant whose wall clock in UTC shows these fields.
Instant utcInstant(const CivilTime& civil);

LocalTime toLocal(Instant instant);

// The instant at which the local clock shows `wall`. When the clocks go back and the wall time
// happens twice, the earlier instant; when they go forward and it never happens, the instant
// the same distance past the jump (02:30 in a skipped hour reads as 03:30).
Instant fromLocal(const CivilTime& wall);

// The same for any clock: `offsetAt` gives its offset from UTC, in seconds, at a Unix time.
Instant instantOnClock(const CivilTime& wall, const std::function<long(std::int64_t)>& offsetAt);

// The local midnight that starts the calendar day containing `instant`, and the next one.
Instant startOfLocalDay(Instant instant);
Instant addLocalDays(Instant dayStart, int days);

// "2024-05-01T09:30:00+08:00": whole seconds, the offset Z when it is zero. Every instant in a
// reply is written this way.
std::string localDateTimeText(Instant instant);

// The IANA name of the current zone ("Asia/Shanghai"), or "UTC" when none can be told.
std::string currentZoneName();

// What tells this machine's clock apart from the one it had before: the zone's name and its
// offsets in winter and summer. Times worked out on the local clock (days, floating times) hold
// only while it stays the same.
std::string localClockIdentity();

}  // namespace mirl
