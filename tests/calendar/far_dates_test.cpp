// Dates far ahead, through the built helper: every date the parameters accept is stored and
// read back as the same instant (summer time included), or refused before anything is written.
#include <gtest/gtest.h>

#include <string>

#include "helper_fixture.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

using nlohmann::json;

struct FarDates : test::CalendarHelperTest {
  void SetUp() override { test::grantCalendars(data); }

  // The rows of calendar.events.list from `from` to `to` with that title.
  std::vector<json> eventsTitled(const std::string& title, const std::string& from, const std::string& to) {
    std::vector<json> rows;
    const json listing = result("calendar.events.list", {{"start", from}, {"end", to}});
    for (const json& row : listing["events"]) {
      if (row["title"] == title) rows.push_back(row);
    }
    return rows;
  }
};

// Years past the last one libical tables its zones for (2582), and past the last one its own
// time values take (3000), up to the last one a file can write.
const char* const years[] = {"2583", "3000", "3001", "9999"};

TEST_F(FarDates, EventsAllDayEventsRemindersAndSeriesKeepTheirDates) {
  const json series = result("calendar.events.create", {{"title", "Yearly"}, {"start", "2024-06-01T10:00"},
                                                        {"recurrence", {{"frequency", "yearly"}}}});
  for (const std::string year : years) {
    SCOPED_TRACE(year);
    const std::string day = year + "-06-01";
    const json timed = result("calendar.events.create", {{"title", "Timed " + year}, {"start", day + "T10:00"}});
    const json allDay = result("calendar.events.create", {{"title", "Day " + year}, {"start", day}, {"all_day", true}});
    const json reminder = result("reminders.items.create", {{"title", "Due " + year}, {"due", day + "T10:00"}});
    for (const json& row : {timed, result("calendar.events.get", {{"event_id", timed["event_id"]}})}) {
      EXPECT_EQ(row["start"], day + "T10:00:00+02:00");
      EXPECT_EQ(row["end"], day + "T11:00:00+02:00");
    }
    for (const json& row : {allDay, result("calendar.events.get", {{"event_id", allDay["event_id"]}})}) {
      EXPECT_EQ(row["start"], day);
      EXPECT_EQ(row["end"], day);
    }
    for (const json& row : {reminder, result("reminders.items.get", {{"reminder_id", reminder["reminder_id"]}})}) {
      EXPECT_EQ(row["due"], day + "T10:00:00+02:00");
      EXPECT_EQ(row["alarms"], json::array({{{"at", day + "T10:00:00+02:00"}}}));
    }
    EXPECT_EQ(eventsTitled("Timed " + year, year + "-05-01", year + "-07-01").size(), 1U);
    EXPECT_EQ(eventsTitled("Day " + year, year + "-05-01", year + "-07-01").size(), 1U);
    const std::vector<json> yearly = eventsTitled("Yearly", year + "-05-01", year + "-07-01");
    ASSERT_EQ(yearly.size(), 1U);
    EXPECT_EQ(yearly[0]["start"], day + "T10:00:00+02:00");
    EXPECT_EQ(yearly[0]["event_id"], series["event_id"].get<std::string>().substr(0, 36) + "@" + day + "T10:00:00+02:00");
  }
}

TEST_F(FarDates, AnEventMovesToAFarYearAndBack) {
  const json made = result("calendar.events.create", {{"title", "Trip"}, {"start", "2024-06-01T10:00"}});
  const json far = result("calendar.events.update", {{"event_id", made["event_id"]}, {"start", "9000-07-01T09:30"}});
  EXPECT_EQ(far["start"], "9000-07-01T09:30:00+02:00");
  EXPECT_EQ(result("calendar.events.get", {{"event_id", made["event_id"]}})["end"], "9000-07-01T10:30:00+02:00");
  const json back = result("calendar.events.update", {{"event_id", made["event_id"]}, {"start", "2024-06-02T10:00"}});
  EXPECT_EQ(back["start"], "2024-06-02T10:00:00+02:00");
}

TEST_F(FarDates, WhatAFileCannotHoldIsRefusedAndNothingWritten) {
  // The last evening of 9999 fits; an end after midnight, or the last day as an all-day event
  // (whose file end is the day after), would need the year 10000.
  const json late = result("calendar.events.create", {{"title", "Late"}, {"start", "9999-12-31T22:00"}});
  EXPECT_EQ(late["end"], "9999-12-31T23:00:00+01:00");
  const std::string limit = "Calendar files hold dates up to 9999-12-31; this change would write one in the year 10000";
  for (const json& params : {json{{"title", "Past"}, {"start", "9999-12-31T23:30"}},
                             json{{"title", "Past"}, {"start", "9999-12-31"}, {"all_day", true}}}) {
    const json reply = call("calendar.events.create", params);
    EXPECT_EQ(reply["error"]["code"], "invalid_args") << reply;
    EXPECT_EQ(reply["error"]["message"], limit);
  }
  const json moved = call("calendar.events.update", {{"event_id", late["event_id"]}, {"end", "10000-01-01"}});
  EXPECT_EQ(moved["error"]["code"], "invalid_args");
  const json reply = call("calendar.events.update", {{"event_id", late["event_id"]}, {"start", "9999-12-31T23:30"}});
  EXPECT_EQ(reply["error"]["message"], limit);
  EXPECT_EQ(result("calendar.events.get", {{"event_id", late["event_id"]}})["start"], "9999-12-31T22:00:00+01:00");
  EXPECT_TRUE(eventsTitled("Past", "9999-01-01", "9999-12-31T23:59").empty());
}

}  // namespace
}  // namespace mirl
