// Date input forms, the day text and the reply date-time text, under several time zones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bridge/dates.h"
#include "bridge/local_time.h"
#include "bridge/params.h"

namespace mirl {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;

// Builds expected instants from UTC fields, so they do not depend on the zone under test.
Instant utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  CivilTime c{y, mo, d, h, mi, s, milliseconds(ms)};
  return utcInstant(c);
}

// Each test runs with TZ set to the parameter; the process is single-threaded here.
class ZoneTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", GetParam(), 1);
    // Makes the C library take up the new TZ; the teardown needs the same call after putting the
    // old value back.
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // The offset of the zone under test in January and July 2024 (standard and summer time).
  static long offsetFor(const char* zone, int month) {
    const std::string z(zone);
    if (z == "Asia/Shanghai") return 8 * 3600;
    // Whole months only: March and November count as winter although the clocks change within
    // them, so this does not serve for dates there.
    if (z == "America/New_York") return month >= 4 && month <= 10 ? -4 * 3600 : -5 * 3600;
    return 0;
  }
  // Absent means TZ was not set at all; the teardown then unsets it, since an empty TZ would not
  // mean the same.
  std::optional<std::string> saved_;
};

TEST_P(ZoneTest, ZonedFormsAreExactInstants) {
  const struct {
    const char* text;
    Instant expected;
  } cases[] = {
      {"2024-05-01T09:30:00.250+08:00", utc(2024, 5, 1, 1, 30, 0, 250)},
      {"2024-05-01T01:30:00.250Z", utc(2024, 5, 1, 1, 30, 0, 250)},
      {"2024-05-01T06:30:00Z", utc(2024, 5, 1, 6, 30)},
      {"2024-05-01T06:30:00-05:30", utc(2024, 5, 1, 12, 0)},
      {"2024-12-31T23:59:59.5+00:00", utc(2024, 12, 31, 23, 59, 59, 500)},
  };
  // The text carries its own offset, so the result is the same in each zone: 09:30 at +08:00 is
  // 01:30 UTC, and 06:30 at -05:30 is 12:00 UTC.
  for (const auto& c : cases) EXPECT_EQ(parseDate(c.text), c.expected) << c.text;
}

TEST_P(ZoneTest, LocalFormsReadAsWallClock) {
  const long offset = offsetFor(GetParam(), 5);
  const auto local = [&](int h, int mi, int s, int ms) {
    // Local time is UTC plus the offset, so the offset is taken away: 14:30 is 06:30 UTC in
    // Shanghai and 18:30 UTC in New York.
    return utc(2024, 5, 1, h, mi, s, ms) - std::chrono::seconds(offset);
  };
  const struct {
    const char* text;
    Instant expected;
  } cases[] = {
      {"2024-05-01T14:30:15.125", local(14, 30, 15, 125)},
      {"2024-05-01T14:30:15", local(14, 30, 15, 0)},
      {"2024-05-01T14:30", local(14, 30, 0, 0)},
      {"2024-05-01 14:30:15", local(14, 30, 15, 0)},
      {"2024-05-01 14:30", local(14, 30, 0, 0)},
      {"2024-05-01", local(0, 0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDate(c.text), c.expected) << c.text;
}

// Many of these are one step away from an accepted form: a fraction after a space instead of T, a
// Z without seconds, an offset without its colon or minutes, a blank at either end, a day the
// month does not have.
TEST_P(ZoneTest, RejectedForms) {
  for (const char* text :
       {"", "tomorrow", "2024-5-1", "24-05-01", "2024/05/01", "2024-05-01T", "2024-05-01T14",
        "2024-05-01 14:30:15.125", "2024-05-01T14:30Z", "2024-05-01T14:30:15+0800",
        "2024-05-01T14:30:15+08", "2024-05-01T14:30:15 ", " 2024-05-01", "2024-05-01x",
        "2024-02-30", "2023-02-29", "2024-13-01", "2024-05-01 24:00", "2024-05-01T12:60",
        "2024-05-01T12:00:60Z", "2024-05-01T12:00:00.Z", "20240501", "2024-W18-3", "2024-122",
        "2024-05-01T02:30 PM", "１９９９-01-01", "2024-05-01T12:00:00z"}) {
    EXPECT_EQ(parseDate(text), std::nullopt) << '"' << text << '"';
  }
  // The leap day itself must pass, so the refusal of 2023-02-29 above is about the year and not
  // the day.
  EXPECT_TRUE(parseDate("2024-02-29").has_value());
}

TEST_P(ZoneTest, IsoDayAndReplyText) {
  // In Shanghai this is 07:30 on the 2nd, in New York 19:30 on the 1st, so the day text must
  // follow the zone.
  const Instant nearMidnight = *parseDate("2024-05-01T23:30:00Z");
  const Instant t = utc(2024, 1, 15, 12, 0, 0);
  const std::string zone = GetParam();
  if (zone == "Asia/Shanghai") {
    EXPECT_EQ(isoDay(nearMidnight), "2024-05-02");
    EXPECT_EQ(localDateTimeText(t), "2024-01-15T20:00:00+08:00");
  } else if (zone == "America/New_York") {
    // 02:30 UTC is 22:30 the evening before in New York, the case where the local day is behind
    // the UTC one.
    EXPECT_EQ(isoDay(*parseDate("2024-05-02T02:30:00Z")), "2024-05-01");
    EXPECT_EQ(isoDay(nearMidnight), "2024-05-01");
    EXPECT_EQ(localDateTimeText(t), "2024-01-15T07:00:00-05:00");
    EXPECT_EQ(localDateTimeText(utc(2024, 7, 1, 12)), "2024-07-01T08:00:00-04:00");
  } else {
    EXPECT_EQ(isoDay(nearMidnight), "2024-05-01");
    // Milliseconds are cut off, not rounded: 999 of them do not move the second on.
    EXPECT_EQ(localDateTimeText(t + milliseconds(999)), "2024-01-15T12:00:00Z");
  }
  EXPECT_EQ(isoDay(std::nullopt), std::nullopt);
  EXPECT_EQ(isoDay(*parseDate("2024-05-01")), "2024-05-01") << "local midnight is that day";
  // A parsed local time written back gives the same wall clock.
  const std::string text = localDateTimeText(*parseDate("2024-03-10T12:34:56"));
  // The first 19 characters are the date and time without the offset, which differs from zone to
  // zone.
  EXPECT_EQ(text.substr(0, 19), "2024-03-10T12:34:56");
}

TEST_P(ZoneTest, ParamsDateUsesTheZone) {
  const Params p(Json{{"day", "2024-05-01"}, {"at", "2024-05-01 14:30"}});
  // Local midnight can fall on another UTC day: in Shanghai it is 16:00 on 30 April.
  EXPECT_EQ(p.date("day"), utc(2024, 5, 1) - std::chrono::seconds(offsetFor(GetParam(), 5)));
  EXPECT_EQ(p.date("at"), utc(2024, 5, 1, 14, 30) - std::chrono::seconds(offsetFor(GetParam(), 5)));
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest,
                         ::testing::Values("UTC", "Asia/Shanghai", "America/New_York"));

// The reply text of far years and of offsets in half and quarter hours, against printf's forms.
class ReplyTextTest : public ZoneTest {};

// The years test the padding: 999 becomes 0999, 12345 keeps its five digits, and in -001 the sign
// counts towards the width of four.
TEST_P(ReplyTextTest, WritesEveryFieldAsPrintfWould) {
  for (const Instant t : {utc(2024, 1, 15, 12), utc(2024, 7, 1, 23, 59, 59, 999), utc(1969, 12, 31, 23, 59, 59),
                          utc(1, 1, 1), utc(0, 3, 1, 4, 5, 6), utc(-1, 12, 31, 22), utc(-12345, 6, 7),
                          utc(999, 9, 9, 9, 9, 9), utc(9999, 12, 31, 23, 59, 59), utc(12345, 1, 2, 3, 4, 5)}) {
    const LocalTime local = toLocal(t);
    const CivilTime& c = local.civil;
    char expected[64];
    const long offset = local.utcOffsetSeconds;
    // The sign is written separately, so hours and minutes must come from a positive number:
    // -12600 gives 3 and 30, where dividing it directly would give -3 and -30.
    const long magnitude = offset < 0 ? -offset : offset;
    const int n = std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day,
                                c.hour, c.minute, c.second);
    if (offset == 0) {
      std::snprintf(expected + n, sizeof expected - n, "Z");
    } else {
      std::snprintf(expected + n, sizeof expected - n, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                    magnitude / 60 % 60);
    }
    EXPECT_EQ(localDateTimeText(t), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, ReplyTextTest,
                         ::testing::Values("UTC", "Asia/Kolkata", "America/St_Johns", "Asia/Kathmandu",
                                           "Pacific/Kiritimati", "America/New_York"));

// Clocks going forward and back in New York.
class TransitionTest : public ZoneTest {};

TEST_P(TransitionTest, SpringForwardAndFallBack) {
  // 10 March 2024: 02:00 EST jumps to 03:00 EDT; the day is 23 hours long.
  const Instant dayStart = *parseDate("2024-03-10");
  // Midnight is still in winter time, five hours behind UTC.
  EXPECT_EQ(dayStart, utc(2024, 3, 10, 5));
  // The next midnight is in summer time, at 04:00 UTC, so adding a local day is not adding 24
  // hours.
  EXPECT_EQ(addLocalDays(dayStart, 1) - dayStart, hours(23));
  EXPECT_EQ(isoDay(addLocalDays(dayStart, 1)), "2024-03-11");
  EXPECT_EQ(parseDate("2024-03-10T01:59:00"), utc(2024, 3, 10, 6, 59));
  EXPECT_EQ(parseDate("2024-03-10T03:00:00"), utc(2024, 3, 10, 7, 0));
  // The skipped time is read with the offset from before the change: 02:30 + 5 hours is 07:30 UTC,
  // which the clock shows as 03:30.
  EXPECT_EQ(parseDate("2024-03-10T02:30:00"), utc(2024, 3, 10, 7, 30)) << "skipped hour moves on";
  EXPECT_EQ(localDateTimeText(*parseDate("2024-03-10T02:30:00")), "2024-03-10T03:30:00-04:00");
  // 3 November 2024: 02:00 EDT falls back to 01:00 EST; 01:30 happens twice, the first counts.
  EXPECT_EQ(parseDate("2024-11-03T01:30:00"), utc(2024, 11, 3, 5, 30));
  const Instant fallDay = *parseDate("2024-11-03");
  // From 04:00 UTC on the 3rd to 05:00 UTC on the 4th.
  EXPECT_EQ(addLocalDays(fallDay, 1) - fallDay, hours(25));
  EXPECT_EQ(startOfLocalDay(utc(2024, 11, 4, 4, 30)), fallDay) << "23:30 EST is still the 3rd";
  EXPECT_EQ(isoDay(utc(2024, 11, 4, 4, 30)), "2024-11-03");
}

INSTANTIATE_TEST_SUITE_P(NewYork, TransitionTest, ::testing::Values("America/New_York"));

TEST(CivilTest, DaysRoundTrip) {
  // The values lie on both sides of 1970, from 0000-03-01 to 9999-12-31, with the days next to the
  // epoch where a sign error would show.
  for (std::int64_t d : {-719468LL, -1LL, 0LL, 1LL, 19844LL, 2932896LL}) {
    const CivilTime c = civilFromDays(d);
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), d);
  }
  // A round trip also succeeds when both functions are off by the same amount; this ties them to a
  // known day.
  EXPECT_EQ(daysFromCivil(2024, 5, 1), 19844);
}

}  // namespace
}  // namespace mirl
