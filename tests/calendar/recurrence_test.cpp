// The recurrence object of requests, RRULE text of stored rules, and the compact date forms.
#include <gtest/gtest.h>

#include "bridge/dates.h"
#include "bridge/helper_error.h"
#include "calendar/recurrence.h"
#include "event_fixture.h"

namespace mirl {
namespace {

using nlohmann::json;

// Checks recurrence rules in three directions: a request object is parsed or refused, a rule is
// written as RRULE text, and rules stored in files are read back through the store and written
// again. This helper turns a refusal into its message so that a table can compare it. The request
// and date tests run with Shanghai as the local zone, eight hours ahead of UTC, which makes local
// and UTC dates differ.
std::string failure(const json& object) {
  try {
    recurrenceRule(object);
  } catch (const HelperError& error) {
    // Not fatal, so the message is still returned and compared when the code is wrong.
    EXPECT_EQ(error.code, code::invalidArgs);
    return error.message;
  }
  // Matches no message in the table, so an object that is wrongly accepted fails the comparison.
  return "no error";
}

struct Recurrence : ::testing::Test {
  test::ZoneScope zone{"Asia/Shanghai"};
};

TEST_F(Recurrence, RefusesBadKeysWithTheirMessages) {
  // A frequency of the wrong type counts as missing, while an unknown string is quoted back.
  // Frequency is case-sensitive, but weekdays are not: "mo" passes and only "Monday" is named.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::object(), "recurrence.frequency is required (daily / weekly / monthly / yearly, or none to remove)"},
      {{{"frequency", 7}}, "recurrence.frequency is required (daily / weekly / monthly / yearly, or none to remove)"},
      {{{"frequency", "Weekly"}}, "recurrence.frequency must be daily / weekly / monthly / yearly / none, got Weekly"},
      {{{"frequency", "daily"}, {"interval", 0}}, "recurrence.interval must be 1–999"},
      {{{"frequency", "daily"}, {"interval", 1000}}, "recurrence.interval must be 1–999"},
      {{{"frequency", "daily"}, {"until", "soon"}}, "recurrence.until must be an ISO 8601 date, got soon"},
      {{{"frequency", "daily"}, {"count", 0}}, "recurrence.count must be ≥ 1"},
      {{{"frequency", "weekly"}, {"days_of_week", {"mo", "Monday"}}},
       "recurrence.days_of_week takes MO TU WE TH FR SA SU, got Monday"},
  };
  for (const auto& [object, message] : cases) EXPECT_EQ(failure(object), message) << object;
}

TEST_F(Recurrence, NoneRemovesWhateverElseIsPassed) {
  // An interval or count of 0 is refused with "daily", so "none" has to win before those values
  // are checked.
  EXPECT_FALSE(recurrenceRule({{"frequency", "none"}, {"interval", 0}, {"count", -3}}));
}

TEST_F(Recurrence, ReadsTheRuleAndIgnoresValuesOfTheWrongType) {
  auto rule = recurrenceRule({{"frequency", "weekly"}, {"interval", 999}, {"days_of_week", {"mo", "Fr"}}, {"count", 3}});
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->interval, 999);
  // Days count from Sunday as 1, so Monday is 2 and Friday 6. The second number is the position in
  // the period, with 0 for every such day.
  EXPECT_EQ(rule->daysOfWeek, (std::vector<RecurrenceDay>{{2, 0}, {6, 0}}));
  EXPECT_EQ(rule->count, 3);
  // Text for a number, text for a list and a fraction all leave the defaults, interval 1 and count
  // 0, and neither default is written out.
  rule = recurrenceRule({{"frequency", "daily"}, {"interval", "3"}, {"days_of_week", "MO"}, {"count", 1.5}});
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->interval, 1);
  EXPECT_TRUE(rule->daysOfWeek.empty());
  EXPECT_EQ(rule->count, 0);
  EXPECT_EQ(rruleText(*rule, false), "FREQ=DAILY");
}

TEST_F(Recurrence, BareUntilRunsThroughThatDayAndCountIsThenNotRead) {
  // A count of 0 is an error by itself, but passes here because `until` is given. The end of
  // December 31 in Shanghai is 15:59:59Z.
  const auto rule = recurrenceRule({{"frequency", "daily"}, {"until", "2024-12-31"}, {"count", 0}});
  ASSERT_TRUE(rule && rule->until);
  EXPECT_EQ(localDateTimeText(*rule->until), "2024-12-31T23:59:59+08:00");
  EXPECT_EQ(rule->count, 0);
  EXPECT_EQ(rruleText(*rule, false), "FREQ=DAILY;UNTIL=20241231T155959Z");
  EXPECT_EQ(rruleText(*rule, true), "FREQ=DAILY;UNTIL=20241231");
}

TEST_F(Recurrence, WritesEveryPartOfAStoredRuleInOrder) {
  RecurrenceRule rule;
  rule.frequency = Frequency::weekly;
  rule.interval = 2;
  rule.until = *parseDate("2024-12-31T15:59:59Z");
  rule.daysOfWeek = {{2, 0}, {4, 0}};
  EXPECT_EQ(rruleText(rule, false), "FREQ=WEEKLY;INTERVAL=2;UNTIL=20241231T155959Z;BYDAY=MO,WE");

  RecurrenceRule monthly;
  monthly.frequency = Frequency::monthly;
  monthly.count = 4;
  // The position is written before the day: {6, -1} becomes -1FR and {3, 2} becomes 2TU.
  monthly.daysOfWeek = {{6, -1}, {3, 2}};
  monthly.daysOfMonth = {1, 15};
  monthly.monthsOfYear = {3};
  monthly.weeksOfYear = {-1};
  monthly.daysOfYear = {100};
  monthly.setPositions = {-1};
  monthly.firstDayOfWeek = 1;
  EXPECT_EQ(rruleText(monthly, false),
            "FREQ=MONTHLY;COUNT=4;BYDAY=-1FR,2TU;BYMONTHDAY=1,15;BYMONTH=3;BYWEEKNO=-1;BYYEARDAY=100;BYSETPOS=-1;WKST=SU");
  // Monday is the standard's default week start, so WKST is left out.
  monthly.firstDayOfWeek = 2;
  EXPECT_EQ(rruleText(monthly, false).find("WKST"), std::string::npos);
}

TEST_F(Recurrence, CompactDateForms) {
  // 20:30Z is 04:30 on January 1 in Shanghai: the UTC form keeps December 31, the day form follows
  // local time.
  const Instant instant = *parseDate("2024-12-31T20:30:00Z");
  EXPECT_EQ(icsUTC(instant), "20241231T203000Z");
  EXPECT_EQ(icsDay(instant), "20250101");  // already the next day in Shanghai
}

// A rule read from a file and written back as RRULE text keeps every part.
struct StoredRules : test::StoreFixture {};

TEST_F(StoredRules, RulesReadFromFilesComeBackAsTheSameText) {
  const std::vector<std::string> texts = {
      "FREQ=MONTHLY;BYDAY=-1FR", "FREQ=MONTHLY;BYMONTHDAY=1,15", "FREQ=WEEKLY;INTERVAL=2;COUNT=8;BYDAY=TU,SU;WKST=SU",
      "FREQ=YEARLY;BYMONTH=1,7;BYSETPOS=-1;BYDAY=MO,TU,WE,TH,FR"};
  // libical keeps the weekdays in the order of the week the rule starts on.
  const std::vector<std::string> expected = {
      "FREQ=MONTHLY;BYDAY=-1FR", "FREQ=MONTHLY;BYMONTHDAY=1,15", "FREQ=WEEKLY;INTERVAL=2;COUNT=8;BYDAY=SU,TU;WKST=SU",
      "FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR;BYMONTH=1,7;BYSETPOS=-1"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string uid = "rule-" + std::to_string(i);
    writeItem(uid + ".ics", "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240105T100000Z\r\n"
                            "DTEND:20240105T110000Z\r\nRRULE:" + texts[i] + "\r\nEND:VEVENT\r\n");
  }
  // A whole year, so that the yearly rule also has occurrences in the window.
  const auto found = store.events(*parseDate("2024-01-01T00:00:00Z"), *parseDate("2025-01-01T00:00:00Z"),
                                  std::nullopt, 10000);
  std::map<std::string, std::string> byUid;
  // Occurrences of one series share a UID and overwrite each other's entry. `at(0)` throws if an
  // event came back without its rule.
  for (const Event& e : found) byUid[e.externalId] = rruleText(e.rules.at(0), false);
  // A UID that was not found yields an empty string here, which fails the comparison.
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(byUid["rule-" + std::to_string(i)], expected[i]);
}

}  // namespace
}  // namespace mirl
