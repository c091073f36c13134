// The reminders.* methods through the built helper: their order in the table, the guard, a round trip.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/router.h"
#include "helper_process.h"
#include "platform/linux/linux_platform.h"
#include "reminders/reminder_methods.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

using nlohmann::json;

// Checks the reminder methods at two levels: the names a router holds after registration, and a
// create, complete, count and list sequence sent to the helper over one temporary data home. The
// exchanges share nothing but that folder and the environment, so the id from the create reply is
// usable later only because the reminder was stored there.
TEST(ReminderMethods, RegisteredInTheirOrder) {
  test::TempDir data;
  Platform platform = linuxPlatform(data.path());
  Router router;
  registerReminders(router, platform);
  const std::vector<std::string> expected = {
      "reminders.status", "reminders.sources", "reminders.lists.list", "reminders.lists.get",
      "reminders.lists.create", "reminders.lists.update", "reminders.lists.delete",
      "reminders.items.list", "reminders.items.get", "reminders.items.create",
      "reminders.items.update", "reminders.items.complete", "reminders.items.delete"};
  EXPECT_EQ(router.methods(), expected);
}

TEST(ReminderMethods, EndToEnd) {
  test::TempDir home;
  const std::map<std::string, std::string> env{{"XDG_DATA_HOME", home.path().string()}, {"TZ", "Europe/Berlin"}};
  const auto line = [](int id, const char* method, const json& p) {
    return json{{"id", id}, {"method", method}, {"params", p}}.dump();
  };
  // Without consent nothing is read.
  std::vector<json> replies = test::exchange({line(1, "reminders.items.list", json::object())}, env);
  EXPECT_EQ(replies.at(0)["error"]["code"], "os_permission");

  // Without this grant the create below would be refused just as the listing above was.
  test::grantCalendars(home.path() / "mirl");
  replies = test::exchange({line(1, "reminders.items.create", {{"title", "Pay rent"}, {"due", "2024-05-01T09:00:00"}})}, env);
  ASSERT_EQ(replies.at(0)["ok"], true) << replies.at(0);
  // The due time was sent without an offset and is taken in the helper's zone: 09:00 in Berlin on
  // 1 May is summer time, so +02:00.
  EXPECT_EQ(replies[0]["result"]["due"], "2024-05-01T09:00:00+02:00");
  const std::string id = replies[0]["result"]["reminder_id"];
  replies = test::exchange({line(2, "reminders.items.complete", {{"reminder_id", id}}),
                            line(3, "reminders.lists.get", {{"list_id", replies[0]["result"]["list_id"]}, {"count", 1}})},
                           env);
  // Replies are matched by id, not by arrival. The count is 1 whichever request is handled first,
  // because completed reminders are counted too.
  std::sort(replies.begin(), replies.end(), [](const json& a, const json& b) { return a["id"] < b["id"]; });
  EXPECT_EQ(replies.at(0)["result"]["completed"], true);
  EXPECT_EQ(replies.at(1)["result"]["reminder_count"], 1);
  replies = test::exchange({line(4, "reminders.items.list", {{"status", "completed"}})}, env);
  EXPECT_EQ(replies.at(0)["result"]["total"], 1);
  EXPECT_EQ(replies[0]["result"]["reminders"][0]["reminder_id"], id);
}

}  // namespace
}  // namespace mirl
