// The store's own expansion of recurrence rules against every case of libical's recurrence
// tests (which its 3.0 iterator, the one Debian ships, gets wrong in places), and the walk's
// counting of what it passes over.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "libical_rule_cases.h"
#include "platform/linux/calendar_store/rule_expansion.h"
#include "bridge/local_time.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

using event_items::WallSeconds;
// Given as the far end of a walk it leaves the window open, so that only the rule itself or the
// callback ends the walk; given as the near end too, it lies after every start.
constexpr WallSeconds never = std::numeric_limits<WallSeconds>::max();

// "20240229T140105" or "20241030" as written, whatever zone a Z names.
std::string shown(WallSeconds t, bool date) {
  // Rounds down, since plain division rounds towards zero and would put times before 1970 on the
  // wrong day: -1 gives day -1 and a rest of 86399, which is 23:59:59 on 31 December 1969.
  const std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  const CivilTime c = civilFromDays(days);
  const std::int64_t rest = t - days * 86400;
  char text[32];
  if (date) {
    std::snprintf(text, sizeof text, "%04d%02d%02d", c.year, c.month, c.day);
  } else {
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", c.year, c.month, c.day, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  }
  return text;
}

// The inverse of shown, except that a Z is ignored: the digits count as wall clock in whatever
// zone, and a date alone counts as its midnight.
WallSeconds wallOf(const std::string& text) {
  const icaltimetype t = icaltime_from_string(text.c_str());
  return daysFromCivil(t.year, t.month, t.day) * 86400 + (t.is_date ? 0 : t.hour * 3600 + t.minute * 60 + t.second);
}

std::vector<std::string> expanded(const std::string& ruleText, const std::string& start, WallSeconds from) {
  const icalrecurrencetype rule = icalrecurrencetype_from_string(ruleText.c_str());
  const icaltimetype first = icaltime_from_string(start.c_str());
  std::vector<std::string> found;
  // A walk may hand over starts before `from`, which are dropped here and don't count towards the
  // cap. The cap of 2000 ends a rule that has neither COUNT nor UNTIL.
  const auto end = event_items::walkRule(rule, first, from, never, [&](WallSeconds t) {
    if (t >= from) found.push_back(shown(t, first.is_date != 0));
    return found.size() < 2000;
  });
  EXPECT_TRUE(end.complete);
  return found;
}

// shown never writes a Z, so the expected texts must lose theirs before the two are compared.
std::string withoutZ(std::string text) {
  if (!text.empty() && text.back() == 'Z') text.pop_back();
  return text;
}

// Where a week numbered in one year starts in the year before and INTERVAL skips years,
// libical's newest walk keeps the week whole in the year it counts in; the store reads a year
// as its calendar days, as python-dateutil does.
const std::map<int, std::vector<std::string>> readAsCalendarYears = {
    {143, {"20100102T000000", "20160102T000000"}},
    {144, {"20100102T000000", "20151229T000000"}},
    {146, {"20241231", "20270104", "20270105", "20300101", "20301230", "20301231"}},
};

TEST(RuleExpansion, GivesTheInstancesLibicalsOwnRecurrenceTestsExpect) {
  const auto cases = test::libicalRuleCases(test::readText(std::string(MIRL_CORPUS_DIR) + "/libical/icalrecur_test.txt"));
  // The exceptions above are keyed by case number, so a corpus of another length could apply them
  // to the wrong cases.
  ASSERT_EQ(cases.size(), 146u);
  for (const test::LibicalRuleCase& c : cases) {
    if (!c.implemented) continue;
    SCOPED_TRACE("case " + std::to_string(c.number) + " (" + c.comment + "): " + c.rule + " from " + c.start);
    std::vector<std::string> expected;
    for (const std::string& i : c.instances) expected.push_back(withoutZ(i));
    if (const auto other = readAsCalendarYears.find(c.number); other != readAsCalendarYears.end()) {
      EXPECT_NE(other->second, expected) << "libical now reads it as the store does: drop it from the exceptions";
      expected = other->second;
    }
    EXPECT_EQ(expanded(c.rule, c.start, std::numeric_limits<WallSeconds>::min()), expected);
    // A walk begun later gives the same starts from there on.
    if (c.startAt.empty()) continue;
    const WallSeconds from = wallOf(c.startAt);
    // Cuts the list already corrected by the exceptions, so both walks are held to the same
    // reading. A start exactly at `from` stays in.
    std::erase_if(expected, [&](const std::string& s) { return wallOf(s) < from; });
    EXPECT_EQ(expanded(c.rule, c.start, from), expected) << "from " << c.startAt;
  }
}

TEST(RuleExpansion, ARuleWithCountCountsTheStartsBeforeTheWindowWithoutVisitingThem) {
  struct Case {
    const char* rule;
    const char* start;
    const char* from;
    std::int64_t before;  // starts before `from`
    const char* last;     // the rule's last start
  };
  // In the first case January to May 2024 give two starts each, 10 before June, and 40 starts fill
  // 20 months, ending on the last Friday of August 2025. In the last, 00:00:00, 00:00:30, 01:00:00
  // and 01:00:30 come before 02:00:00, which is the fifth and last.
  const Case cases[] = {
      {"FREQ=MONTHLY;BYDAY=1MO,-1FR;COUNT=40", "20240101T090000", "20240601T000000", 10, "20250829T090000"},
      {"FREQ=DAILY;BYHOUR=8,20;COUNT=7", "20240101T080000", "20240102T120000", 3, "20240104T080000"},
      {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;COUNT=3", "20240229T120000", "20290101T000000", 2, "20320229T120000"},
      {"FREQ=MINUTELY;BYSECOND=0,30;BYMINUTE=0;COUNT=5", "20240101T000000", "20240101T020000", 4, "20240101T020000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const icalrecurrencetype rule = icalrecurrencetype_from_string(c.rule);
    const icaltimetype first = icaltime_from_string(c.start);
    std::int64_t visited = 0;
    // The window ends a second before it begins, so no start fits in it and the count can come
    // only from `skipped`.
    const auto walk = event_items::walkRule(rule, first, wallOf(c.from), wallOf(c.from) - 1,
                                            [&](WallSeconds) { return ++visited, true; });
    EXPECT_EQ(walk.skipped, c.before);
    EXPECT_EQ(visited, 0);
    // Begun after every start, the walk must still report the last one, which COUNT makes finite.
    const auto all = event_items::walkRule(rule, first, never, never, [](WallSeconds) { return true; });
    ASSERT_TRUE(all.last.has_value());
    EXPECT_EQ(shown(*all.last, false), c.last);
  }
}

// These dates don't exist (30 February, 31 April, 31 February). The callback is never reached and
// can't stop the walk, and a COUNT of 3 is never used up, so the walk has to give up by itself.
TEST(RuleExpansion, ARuleThatNeverMatchesEndsWithoutStarts) {
  for (const char* text : {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=DAILY;BYMONTHDAY=31;BYMONTH=4;COUNT=3",
                           "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=31;BYSECOND=5"}) {
    SCOPED_TRACE(text);
    const icalrecurrencetype rule = icalrecurrencetype_from_string(text);
    int visited = 0;
    const auto walk = event_items::walkRule(rule, icaltime_from_string("20240101T000000"), 0, never,
                                            [&](WallSeconds) { return ++visited, true; });
    EXPECT_EQ(visited, 0);
    EXPECT_FALSE(walk.last.has_value());
  }
}

TEST(RuleExpansion, AStartOutsideTheCalendarCountsOnToTheDayAndHourItNames) {
  struct Case {
    const char* rule;
    const char* start;
    std::vector<std::string> starts;
  };
  // Month 0 of 2022 is December 2021, whose day 50 is 19 January 2022, and the monthly rule then
  // keeps to the 19th. Month 13 is January of the next year, and hour 25 is 01:00 on the next day.
  const Case cases[] = {
      {"FREQ=MONTHLY;BYMINUTE=12,39;BYHOUR=8;COUNT=3", "20220050T081200",
       {"20220119T081200", "20220119T083900", "20220219T081200"}},
      {"FREQ=YEARLY;COUNT=2", "20221301", {"20230101", "20240101"}},
      {"FREQ=DAILY;BYMINUTE=0;COUNT=2", "20240101T250000", {"20240102T010000", "20240103T010000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " from " + c.start);
    EXPECT_EQ(expanded(c.rule, c.start, std::numeric_limits<WallSeconds>::min()), c.starts);
  }
}

}  // namespace
}  // namespace mirl
