// Offsets read from the system's zone files: their listed changes, and their footer's rule for
// every year after the last one listed.
#include <gtest/gtest.h>

#include "bridge/local_time.h"
#include "platform/linux/calendar_store/system_zone.h"

namespace mirl {
namespace {

std::int64_t utcSeconds(int year, int month, int day, int hour, int minute = 0) {
  return daysFromCivil(year, month, day) * 86'400 + hour * 3600 + minute * 60;
}

TEST(SystemZone, OffsetsFollowTheFileAndItsRuleInAnyYear) {
  struct Case {
    const char* zone;
    std::int64_t at;
    long offset;
  };
  const Case cases[] = {
      // The end of Brazil's summer time in 2014, which libical's reading of the file has not.
      {"America/Sao_Paulo", utcSeconds(2014, 2, 16, 1, 59), -7200},
      {"America/Sao_Paulo", utcSeconds(2014, 2, 16, 2, 0), -10800},
      {"Europe/Berlin", utcSeconds(2024, 3, 31, 0, 59), 3600},
      {"Europe/Berlin", utcSeconds(2024, 3, 31, 1, 0), 7200},
      {"Europe/Berlin", utcSeconds(2583, 6, 1, 8), 7200},
      {"Europe/Berlin", utcSeconds(9999, 10, 31, 0, 59), 7200},  // the last Sunday of October, 01:00 UTC
      {"Europe/Berlin", utcSeconds(9999, 10, 31, 1, 0), 3600},
      {"Europe/Berlin", utcSeconds(9999, 12, 31, 22), 3600},
      // A southern rule: summer time from October to April.
      {"Australia/Sydney", utcSeconds(3001, 1, 15, 0), 39600},
      {"Australia/Sydney", utcSeconds(3001, 7, 15, 0), 36000},
      {"America/New_York", utcSeconds(3001, 7, 4, 12), -14400},
      {"Asia/Kolkata", utcSeconds(5000, 1, 1, 0), 19800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.at));
    const auto zone = ical::SystemZone::load(std::string("/usr/share/zoneinfo/") + c.zone);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offsetAt(c.at), c.offset);
  }
}

TEST(SystemZone, WhatIsNotAZoneFileIsRefused) {
  EXPECT_FALSE(ical::SystemZone::parse(""));
  EXPECT_FALSE(ical::SystemZone::parse("TZif2"));
  EXPECT_FALSE(ical::SystemZone::parse(std::string(44, 'x')));
  EXPECT_FALSE(ical::SystemZone::load("/nonexistent/zone"));
}

}  // namespace
}  // namespace mirl
