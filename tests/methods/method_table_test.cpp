// The method table as the program builds it: the 45 names, in registration order, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helper_process.h"
#include "method_table.h"
#include "platform/linux/linux_platform.h"

namespace mirl {
namespace {

// Every method the desktop app may call, in the order the groups register them.
const std::vector<std::string> allMethods = {
    "permissions.status", "permissions.request",
    "calendar.status", "calendar.sources", "calendar.calendars.list", "calendar.calendars.get",
    "calendar.calendars.create", "calendar.calendars.update", "calendar.calendars.delete",
    "calendar.events.list", "calendar.events.get", "calendar.events.create",
    "calendar.events.update", "calendar.events.delete", "calendar.events.export",
    "reminders.status", "reminders.sources", "reminders.lists.list", "reminders.lists.get",
    "reminders.lists.create", "reminders.lists.update", "reminders.lists.delete",
    "reminders.items.list", "reminders.items.get", "reminders.items.create",
    "reminders.items.update", "reminders.items.complete", "reminders.items.delete",
    "contacts.list", "contacts.get", "contacts.me", "contacts.create", "contacts.update",
    "contacts.delete", "contacts.export",
    "location.get", "location.geocode",
    "vision.ocr", "files.tags.get", "files.tags.set", "files.volumes",
    "icons.files", "process.footprint", "battery.status",
    "owner.verify",
};


TEST(MethodTable, HoldsExactlyTheFortyFiveMethodsInRegistrationOrder) {
  ASSERT_EQ(allMethods.size(), 45u);
  test::TempDir data;
  Platform platform = linuxPlatform(data.path());
  Router router;
  registerAllMethods(router, platform);
  EXPECT_EQ(router.methods(), allMethods);
}

// Every name reaches a handler of its own through the built program: none answers
// unknown_action (the requests carry no params, so most answer invalid_args or a status).
TEST(MethodTable, EveryNameAnswersThroughTheProgram) {
  test::TempDir data;
  std::vector<std::string> lines;
  long long id = 0;
  for (const std::string& method : allMethods) {
    if (method == "location.get" || method == "owner.verify" || method == "permissions.request") {
      continue;  // these may wait on the person or the location service
    }
    lines.push_back(nlohmann::json{{"id", ++id}, {"method", method}}.dump());
  }
  const auto replies = test::exchange(lines, {{"XDG_DATA_HOME", data.path().string()}});
  ASSERT_EQ(replies.size(), lines.size());
  for (const auto& reply : replies) {
    if (reply.at("ok") == false) {
      EXPECT_NE(reply.at("error").at("code"), "unknown_action") << reply.dump();
    }
  }
}

}  // namespace
}  // namespace mirl
