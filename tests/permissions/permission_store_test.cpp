// permissions.status and permissions.request end to end over the desktop's permission store:
// the built helper on a private session bus, the store started from its service file, and a
// stand-in access dialog answering for the person.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "helper_process.h"
#include "permission_store_rig.h"
#include "shell_command.h"

namespace mirl {
namespace {

using nlohmann::json;
using test::HelperProcess;
using test::PermissionStoreRig;
using test::TempDir;

const std::map<std::string, std::string> usageTexts = {
    {"calendar", "你的助理要查看、新建你在「日历」里的日程(只在你于 Mirl → 设置 → 设备 里连上「日历」之后)。"},
    {"reminders", "你的助理要查看、新建你在「提醒事项」里的提醒(只在你于 Mirl → 设置 → 设备 里连上「提醒事项」之后)。"},
    {"contacts", "你的助理要查找、管理你的联系人(只在你于 Mirl → 设置 → 设备 里连上「通讯录」之后)。"},
    {"location", "你的助理要用这台电脑的位置回答「附近」「我在哪」这类问题(只在你于 Mirl → 设置 → 设备 里连上「位置」之后)。"},
};

// One helper on the rig's bus, over a data root without a privacy file.
struct StoreHelper {
  const PermissionStoreRig& rig;
  TempDir dataHome;
  HelperProcess helper{rig.helperEnvironment(dataHome.path())};
  long long next = 1;

  explicit StoreHelper(const PermissionStoreRig& onRig) : rig(onRig) {}

  json call(const std::string& method, const json& params = json::object()) {
    helper.request(next++, method, params);
    const auto reply = helper.readReply();
    return reply ? *reply : json();
  }
  std::string request(const std::string& kind) {
    return call("permissions.request", {{"kind", kind}})["result"].value("status", "");
  }
  std::string status(const std::string& kind) { return call("permissions.status")["result"].value(kind, ""); }
  // Ends the helper; what it wrote to standard error.
  std::string finish() {
    helper.closeInput();
    EXPECT_EQ(helper.wait(), 0);
    return helper.standardError();
  }
};

class PermissionStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = PermissionStoreRig::missingPrerequisite(); !missing.empty()) GTEST_SKIP() << missing;
  }
};

struct AskCase {
  std::string kind;
  std::string answer;  // the stand-in dialog's
  std::string status;
  std::vector<std::string> stored;
  bool offersWriteOnly;
};

TEST_F(PermissionStore, AskingShowsTheUsageTextAndKeepsWhatThePersonAnswered) {
  const std::vector<AskCase> cases = {
      {"calendar", "grant", "granted", {"authorized"}, true},
      {"reminders", "grant write_only", "write_only", {"write_only"}, true},
      {"contacts", "deny", "denied", {"denied"}, false},
      {"contacts", "grant", "granted", {"authorized"}, false},
      {"location", "grant", "granted", {"authorized"}, false},
      {"location", "deny", "denied", {"denied"}, false},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.kind + " answered " + c.answer);
    PermissionStoreRig rig;
    rig.answerWith(c.answer);
    StoreHelper one(rig);
    EXPECT_EQ(one.request(c.kind), c.status);
    EXPECT_EQ(one.status(c.kind), c.status);
    // Decided once: asking again shows nothing and changes nothing.
    rig.answerWith("grant");
    EXPECT_EQ(one.request(c.kind), c.status);
    const auto dialogs = rig.dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]["app_id"], PermissionStoreRig::appId);
    EXPECT_EQ(dialogs[0]["body"], usageTexts.at(c.kind));
    EXPECT_NE(dialogs[0]["title"].get<std::string>().find("Mirl"), std::string::npos) << dialogs[0];
    EXPECT_EQ(dialogs[0]["choices"].contains("access"), c.offersWriteOnly) << dialogs[0];
    if (c.offersWriteOnly) {
      EXPECT_EQ(dialogs[0]["choices"]["access"], (json{"full", "write_only"}));
    }
    EXPECT_EQ(rig.storedWords(c.kind), c.stored);
    EXPECT_FALSE(std::filesystem::exists(one.dataHome.path() / "mirl" / "privacy.json"));
    EXPECT_EQ(one.finish().find("permission request failed"), std::string::npos);
  }
}

// A dialog that ends without the person, or cannot be shown, decides nothing: the kind stays
// undetermined, the request says why on standard error, and the next request asks again.
TEST_F(PermissionStore, ADialogWithoutAnAnswerLeavesTheKindUndetermined) {
  for (const std::string answer : {"close", "fail"}) {
    SCOPED_TRACE(answer);
    PermissionStoreRig rig;
    rig.answerWith(answer);
    StoreHelper one(rig);
    EXPECT_EQ(one.request("calendar"), "not_determined");
    EXPECT_EQ(one.request("contacts"), "not_determined");
    EXPECT_TRUE(rig.storedWords("calendar").empty());
    rig.answerWith("grant");
    EXPECT_EQ(one.request("calendar"), "granted");
    const auto dialogs = rig.dialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    // Each request has a handle of its own, as the backend exports one object per request.
    EXPECT_NE(dialogs[0]["handle"], dialogs[1]["handle"]);
    EXPECT_NE(dialogs[1]["handle"], dialogs[2]["handle"]);
    EXPECT_EQ(dialogs[0]["handle"].get<std::string>().rfind("/org/freedesktop/portal/desktop/request/", 0), 0u);
    EXPECT_NE(one.finish().find("permission request failed: the access dialog of "), std::string::npos);
  }
}

TEST_F(PermissionStore, WithoutADialogServiceNothingIsDecided) {
  PermissionStoreRig rig(false);
  StoreHelper one(rig);
  EXPECT_EQ(one.request("calendar"), "not_determined");
  EXPECT_EQ(one.request("contacts"), "not_determined");
  EXPECT_EQ(one.call("permissions.status")["result"],
            (json{{"calendar", "not_determined"}, {"reminders", "not_determined"}, {"contacts", "not_determined"},
                  {"location", "not_determined"}, {"accessibility", "denied"}, {"screen", "denied"}}));
  EXPECT_TRUE(rig.storedWords("calendar").empty());
  EXPECT_FALSE(std::filesystem::exists(one.dataHome.path() / "mirl" / "privacy.json"));
  EXPECT_NE(one.finish().find("permission request failed: no desktop portal backend offers an access dialog"),
            std::string::npos);
}

TEST_F(PermissionStore, TheAnswerOutlivesTheHelperAndTheStore) {
  PermissionStoreRig rig;
  {
    StoreHelper first(rig);
    EXPECT_EQ(first.request("calendar"), "granted");
    first.finish();
  }
  rig.restartStore();
  StoreHelper second(rig);
  EXPECT_EQ(second.status("calendar"), "granted");
  EXPECT_EQ(second.request("calendar"), "granted");
  EXPECT_EQ(rig.dialogs().size(), 1u);
  // The store kept it where the desktop's tools see it.
  EXPECT_EQ(rig.storedWords("calendar"), std::vector<std::string>{"authorized"});
  if (std::filesystem::exists("/usr/bin/flatpak")) {
    const std::string shown = test::runShell(
        "DBUS_SESSION_BUS_ADDRESS=" + test::shellQuoted(rig.bus().address()) + " flatpak permissions mirl calendar",
        second.dataHome.path());
    EXPECT_NE(shown.find("calendar"), std::string::npos) << shown;
    EXPECT_NE(shown.find("authorized"), std::string::npos) << shown;
  }
  second.finish();
}

TEST_F(PermissionStore, AChangeMadeElsewhereShowsInTheNextStatus) {
  PermissionStoreRig rig;
  StoreHelper one(rig);
  EXPECT_EQ(one.status("calendar"), "not_determined");
  rig.storeFromOutside("calendar", "denied");
  EXPECT_EQ(one.status("calendar"), "denied");
  EXPECT_EQ(one.request("calendar"), "denied");
  // A settings panel's own words.
  rig.storeFromOutside("contacts", "yes");
  EXPECT_EQ(one.status("contacts"), "granted");
  rig.storeFromOutside("contacts", "no");
  EXPECT_EQ(one.status("contacts"), "denied");
  // An entry deleted from outside is not determined, and the next request asks again.
  rig.deleteFromOutside("calendar");
  EXPECT_EQ(one.status("calendar"), "not_determined");
  EXPECT_EQ(rig.dialogs().size(), 0u);
  EXPECT_EQ(one.request("calendar"), "granted");
  EXPECT_EQ(rig.dialogs().size(), 1u);
  // The guards read the same state.
  rig.storeFromOutside("calendar", "write_only");
  const json refused = one.call("calendar.calendars.list");
  EXPECT_EQ(refused["error"]["code"], "os_permission") << refused;
  one.finish();
}

// The six entries are asked for together, and what was read serves until the store announces a
// change: a status report, or a guard, costs the store no lookup while nothing changed.
TEST_F(PermissionStore, TheStoreIsReadOnceUntilItAnnouncesAChange) {
  PermissionStoreRig rig;
  rig.storeFromOutside("calendar", "authorized");
  test::StoreCallCounter lookups(rig, "Lookup");
  StoreHelper one(rig);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(one.status("calendar"), "granted");
  EXPECT_EQ(one.call("calendar.calendars.list")["ok"], true);
  EXPECT_EQ(lookups.count(), 6);
  rig.storeFromOutside("contacts", "denied");
  EXPECT_EQ(one.status("contacts"), "denied");
  EXPECT_EQ(one.status("contacts"), "denied");
  EXPECT_EQ(lookups.count(), 12);
  one.finish();
}

// Tests and demos keep their script: while privacy.json exists it answers, and the store is
// neither asked nor written.
TEST_F(PermissionStore, ThePrivacyFileServesWhereItExists) {
  PermissionStoreRig rig;
  StoreHelper one(rig);
  std::filesystem::create_directories(one.dataHome.path() / "mirl");
  std::ofstream(one.dataHome.path() / "mirl" / "privacy.json") << R"({"contacts": {"answer": "deny"}})";
  rig.storeFromOutside("calendar", "denied");
  EXPECT_EQ(one.status("calendar"), "not_determined");
  EXPECT_EQ(one.request("contacts"), "denied");
  EXPECT_TRUE(rig.dialogs().empty());
  EXPECT_TRUE(rig.storedWords("contacts").empty());
  std::filesystem::remove(one.dataHome.path() / "mirl" / "privacy.json");
  EXPECT_EQ(one.status("calendar"), "denied");
  one.finish();
}

}  // namespace
}  // namespace mirl
