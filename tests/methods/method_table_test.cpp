// The method table as the program builds it: the 45 names, in registration order, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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

// Methods whose group is still being built; this list only shrinks.
const std::set<std::string> notYetBuilt = {
    "reminders.lists.get", "reminders.items.list", "reminders.items.get",
    "reminders.items.create", "reminders.items.update", "reminders.items.complete",
    "reminders.items.delete",
};

TEST(MethodTable, HoldsTheBuiltMethodsInRegistrationOrder) {
  ASSERT_EQ(allMethods.size(), 45u);
  std::vector<std::string> expected;
  std::copy_if(allMethods.begin(), allMethods.end(), std::back_inserter(expected),
               [](const std::string& name) { return notYetBuilt.count(name) == 0; });
  test::TempDir data;
  Platform platform = linuxPlatform(data.path());
  Router router;
  registerAllMethods(router, platform);
  EXPECT_EQ(router.methods(), expected);
}

}  // namespace
}  // namespace mirl
