// Walking a rule over a window: the same starts a walk from DTSTART gives, however far back the
// series began, and the minutely and secondly series of years ago in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bridge/dates.h"
#include "event_fixture.h"
#include "platform/linux/calendar_store/ical_values.h"
#include "platform/linux/calendar_store/rule_walk.h"

namespace mirl {
namespace {

Instant at(const char* text) { return *parseDate(text); }

bool hasByParts(const icalrecurrencetype& rule) {
  for (const short* list : {rule.by_second, rule.by_minute, rule.by_hour, rule.by_day, rule.by_month_day,
                            rule.by_year_day, rule.by_week_no, rule.by_month, rule.by_set_pos}) {
    if (list[0] != ICAL_RECURRENCE_ARRAY_MAX) return true;
  }
  return false;
}

// Every start from DTSTART that lies in [from, stop): libical's walk on the wall clock of a
// zoned start for a rule without BY parts (which the store counts out by arithmetic), the
// store's own expansion begun at DTSTART for one with them (libical 3.0 walks some of those
// out of step with DTSTART).
std::vector<Instant> walkedFromTheStart(icalrecurrencetype rule, icaltimetype first, Instant from, Instant stop) {
  std::vector<Instant> found;
  if (hasByParts(rule)) {
    event_items::eachStart(rule, first, ical::instantOf(first) - std::chrono::hours(48), stop, [&](Instant s) {
      if (s >= from) found.push_back(s);
      return true;
    });
    return found;
  }
  icaltimetype wall = first;
  if (first.zone != nullptr && !icaltime_is_utc(first)) {
    wall.zone = nullptr;
    if (!icaltime_is_null_time(rule.until)) {
      rule.until = icaltime_convert_to_zone(rule.until, const_cast<icaltimezone*>(first.zone));
      rule.until.zone = nullptr;
    }
  }
  std::unique_ptr<icalrecur_iterator, decltype(&icalrecur_iterator_free)> it(icalrecur_iterator_new(rule, wall),
                                                                             &icalrecur_iterator_free);
  for (icaltimetype t = icalrecur_iterator_next(it.get()); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it.get())) {
    t.zone = first.zone;
    const Instant s = ical::instantOf(t);
    if (s >= stop) break;
    if (s >= from) found.push_back(s);
  }
  return found;
}

std::vector<Instant> walkedFromTheWindow(const icalrecurrencetype& rule, icaltimetype first, Instant from, Instant stop) {
  std::vector<Instant> found;
  const auto end = event_items::eachStart(rule, first, from, stop, [&](Instant s) {
    if (s >= from) found.push_back(s);
    return true;
  });
  EXPECT_TRUE(end.complete);
  return found;
}

TEST(RuleWalk, StartsInTheWindowAreThoseOfAWalkFromTheStart) {
  test::ZoneScope zone("Europe/Berlin");
  const char* rules[] = {
      "FREQ=MINUTELY;INTERVAL=7",
      "FREQ=HOURLY;INTERVAL=5",
      "FREQ=SECONDLY;INTERVAL=7",
      "FREQ=DAILY;INTERVAL=3",
      "FREQ=WEEKLY;INTERVAL=2",
      "FREQ=HOURLY;INTERVAL=5;COUNT=300",
      "FREQ=MINUTELY;COUNT=90000;UNTIL=20240302T000000Z",
      "FREQ=HOURLY;INTERVAL=5;BYDAY=MO,WE",
      "FREQ=HOURLY;BYMINUTE=0,30;BYDAY=FR",
      "FREQ=MINUTELY;INTERVAL=13;BYHOUR=10;COUNT=2000",
      "FREQ=MINUTELY;BYHOUR=10",
      "FREQ=SECONDLY;BYMINUTE=0;BYHOUR=3",
      "FREQ=MINUTELY;BYSECOND=10,40;BYHOUR=9;BYDAY=TU",
      "FREQ=DAILY;BYHOUR=9,17;BYMINUTE=15",
      "FREQ=DAILY;INTERVAL=2;BYMONTHDAY=1,15,31",
      "FREQ=WEEKLY;BYDAY=TU,TH",
      "FREQ=MONTHLY;BYMONTHDAY=31",
      "FREQ=HOURLY;BYDAY=MO;COUNT=500",
  };
  // A wall-clock start, one in UTC and one in a zone, each a day and a half before the window (one
  // that covers the night the clocks went forward).
  const char* firsts[] = {"20240329T083007", "20240329T083007Z", "20240329T083007"};
  const Instant from = at("2024-03-30T20:00:00Z");
  const Instant stop = at("2024-04-01T04:00:00Z");
  for (const char* text : rules) {
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(std::string(text) + " from " + firsts[f] + (f == 2 ? " Berlin" : ""));
      const icalrecurrencetype rule = icalrecurrencetype_from_string(text);
      icaltimetype first = icaltime_from_string(firsts[f]);
      if (f == 2) first.zone = ical::zoneNamed("Europe/Berlin");
      EXPECT_EQ(walkedFromTheWindow(rule, first, from, stop), walkedFromTheStart(rule, first, from, stop));
    }
  }
}

TEST(RuleWalk, ACountedRuleCountsWhatItPassedOver) {
  const icalrecurrencetype rule = icalrecurrencetype_from_string("FREQ=MINUTELY;COUNT=100000");
  const icaltimetype first = icaltime_from_string("20200101T000000Z");
  std::int64_t visited = 0;
  const auto end = event_items::eachStart(rule, first, at("2020-01-10T00:00:00Z"), at("2020-01-10T00:00:00Z"),
                                          [&](Instant) { return ++visited, true; });
  EXPECT_EQ(end.skipped + visited, 9 * 1440);
  EXPECT_EQ(event_items::lastStartBound(rule, first), at("2020-01-01T00:00:00Z") + std::chrono::minutes(99'999));
}

TEST(RuleWalk, ListsInAnyOrderOrNamingAValueTwiceGiveEachStartOnceInTurn) {
  struct Case {
    const char* rule;
    const char* first;
    const char* stop;  // the end of the window, which starts a day before the first start
    std::vector<const char*> starts;
  };
  const std::vector<Case> cases = {
      {"FREQ=WEEKLY;COUNT=3;BYDAY=SU,TH,TH", "20111120T100000Z", "2012-01-01T00:00:00Z",
       {"2011-11-20T10:00:00Z", "2011-11-24T10:00:00Z", "2011-11-27T10:00:00Z"}},
      {"FREQ=MONTHLY;COUNT=3;BYMONTHDAY=5,5,1", "20240101T090000Z", "2025-01-01T00:00:00Z",
       {"2024-01-01T09:00:00Z", "2024-01-05T09:00:00Z", "2024-02-01T09:00:00Z"}},
      {"FREQ=SECONDLY;BYSECOND=5,4,4;COUNT=5", "20240229T140104Z", "2024-03-01T00:00:00Z",
       {"2024-02-29T14:01:04Z", "2024-02-29T14:01:05Z", "2024-02-29T14:02:04Z", "2024-02-29T14:02:05Z",
        "2024-02-29T14:03:04Z"}},
      {"FREQ=YEARLY;BYMONTH=7,3;BYMONTHDAY=1;COUNT=3", "20240301T090000Z", "2026-01-01T00:00:00Z",
       {"2024-03-01T09:00:00Z", "2024-07-01T09:00:00Z", "2025-03-01T09:00:00Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const icalrecurrencetype rule = icalrecurrencetype_from_string(c.rule);
    const icaltimetype first = icaltime_from_string(c.first);
    std::vector<Instant> expected;
    for (const char* s : c.starts) expected.push_back(at(s));
    const Instant from = expected.front() - std::chrono::hours(24);
    EXPECT_EQ(walkedFromTheWindow(rule, first, from, at(c.stop)), expected);
    // A bound too dear to find (a secondly rule) may be left out; one given is the last start.
    const auto bound = event_items::lastStartBound(rule, first);
    if (bound) {
      EXPECT_EQ(*bound, expected.back());
    }
  }
}

struct SubDailySeries : test::StoreFixture {
  test::ZoneScope zone{"Europe/Berlin"};

  // Occurrences last 30 seconds, or none at all for one every second.
  void plant(const std::string& start, const std::string& rule, const std::string& more = "") {
    const char* length = rule.find("SECONDLY") != std::string::npos ? "PT0S" : "PT30S";
    writeItem("series.ics", "BEGIN:VEVENT\r\nUID:series\r\nDTSTAMP:20240101T000000Z\r\nDTSTART" + start +
                                "\r\nDURATION:" + length + "\r\nRRULE:" + rule + "\r\nSUMMARY:often\r\n" + more + "END:VEVENT\r\n");
  }
  std::vector<Instant> starts(const char* from, const char* to) {
    std::vector<Instant> found;
    for (const Event& e : store.events(at(from), at(to), std::nullopt, 100000)) found.push_back(*e.start);
    std::sort(found.begin(), found.end());
    return found;
  }
};

std::vector<Instant> everyMinute(const char* first, int n) {
  std::vector<Instant> out;
  for (int i = 0; i < n; ++i) out.push_back(at(first) + std::chrono::minutes(i));
  return out;
}

TEST_F(SubDailySeries, StartingYearsBackTheyListTheirWindow) {
  const char* from = "2024-05-01T10:00:00Z";
  const char* to = "2024-05-01T10:05:00Z";
  plant(":20200101T000000Z", "FREQ=MINUTELY");
  EXPECT_EQ(starts(from, to), everyMinute(from, 5));
  plant(";TZID=Europe/Berlin:20200101T000000", "FREQ=MINUTELY");  // across every change of the clocks
  EXPECT_EQ(starts(from, to), everyMinute(from, 5));
  plant(":20200101T000000", "FREQ=MINUTELY");  // the machine's wall clock
  EXPECT_EQ(starts(from, to), everyMinute(from, 5));
  plant(":20240101T000000Z", "FREQ=SECONDLY");
  std::vector<Instant> seconds;
  for (int i = 0; i < 5; ++i) seconds.push_back(at(from) + std::chrono::seconds(i));
  EXPECT_EQ(starts(from, "2024-05-01T10:00:05Z"), seconds);
  plant(":20200101T000000Z", "FREQ=MINUTELY", "EXDATE:20240501T100200Z\r\n");
  EXPECT_EQ(starts(from, to), (std::vector<Instant>{at(from), at("2024-05-01T10:01:00Z"), at("2024-05-01T10:03:00Z"),
                                                    at("2024-05-01T10:04:00Z")}));
  plant(":20200101T000000Z", "FREQ=MINUTELY;UNTIL=20240501T100200Z");
  EXPECT_EQ(starts(from, to), everyMinute(from, 3));
}

TEST_F(SubDailySeries, ACountStillCountsFromTheFirstOccurrence) {
  // 2020-01-01 00:00Z to 2024-05-01 10:00Z is 37,978 hours.
  plant(":20200101T000000Z", "FREQ=HOURLY;COUNT=37981");
  EXPECT_EQ(starts("2024-05-01T09:30:00Z", "2024-05-01T14:00:00Z"),
            (std::vector<Instant>{at("2024-05-01T10:00:00Z"), at("2024-05-01T11:00:00Z"), at("2024-05-01T12:00:00Z")}));
  plant(":20200101T000000Z", "FREQ=MINUTELY;INTERVAL=60;COUNT=37978");
  EXPECT_TRUE(starts("2024-05-01T09:30:00Z", "2024-05-01T14:00:00Z").empty());
  plant(":20200101T000000Z", "FREQ=HOURLY;COUNT=37979");
  EXPECT_EQ(starts("2024-04-01", "2025-01-01").back(), at("2024-05-01T10:00:00Z"));
}

}  // namespace
}  // namespace mirl
