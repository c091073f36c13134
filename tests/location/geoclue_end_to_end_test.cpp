// The built helper answering location.get from a GeoClue the test runs, and from the script
// once location.json appears.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "geoclue_rig.h"
#include "helper_process.h"

namespace mirl::test {
namespace {

using nlohmann::json;

class GeoClueEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = GeoClueRig::missingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::filesystem::create_directories(dataRoot());
    std::ofstream(dataRoot() / "privacy.json") << R"({"location": {"state": "authorized"}})";
  }

  std::filesystem::path dataRoot() const { return dir.path() / "mirl"; }

  std::map<std::string, std::string> environment(const GeoClueRig& rig) const {
    return {{"XDG_DATA_HOME", dir.path().string()},
            {"DBUS_SYSTEM_BUS_ADDRESS", rig.bus().address()},
            {"LANGUAGE", ""},
            {"LC_ALL", ""},
            {"LANG", "C.UTF-8"},
            {"TZ", "UTC"}};
  }

  TempDir dir;
};

TEST_F(GeoClueEndToEnd, GetAnswersFromGeoClueUntilAScriptIsWritten) {
  GeoClueRig rig;
  ASSERT_TRUE(rig.ready()) << rig.daemonLog();
  HelperProcess helper(environment(rig));
  helper.request(1, "location.get");
  // The helper's own limit (20 s) bounds GeoClue's answer; the reply is what the test waits on.
  const std::optional<json> reply = helper.readReply(std::chrono::seconds(60));
  ASSERT_TRUE(reply) << rig.daemonLog();
  ASSERT_EQ((*reply)["ok"], true) << reply->dump() << rig.daemonLog();
  const json& result = (*reply)["result"];
  EXPECT_NEAR(result["latitude"].get<double>(), 48.1173, 1e-9);
  EXPECT_NEAR(result["longitude"].get<double>(), 11.0 + 31.0 / 60, 1e-9);
  EXPECT_EQ(result["accuracy_m"], 50.0);  // an HDOP of 8
  EXPECT_EQ(result["altitude_m"], 545.4);
  EXPECT_EQ(result["address"]["country_code"], "DE");
  EXPECT_TRUE(rig.receiver().waitForConnection());
  // A second request of the same helper is a new client: GeoClue answers it too (2.6 with the
  // last fix it holds, its NMEA socket being closed once the first client stopped).
  helper.request(9, "location.get");
  const std::optional<json> again = helper.readReply(std::chrono::seconds(60));
  ASSERT_TRUE(again);
  ASSERT_EQ((*again)["ok"], true) << again->dump();
  EXPECT_NEAR((*again)["result"]["latitude"].get<double>(), 48.1173, 1e-9);

  // A script in the data root serves from the next request on, GeoClue running or not.
  std::ofstream(dataRoot() / "location.json")
      << R"({"answers": [{"fixes": [{"latitude": 52.52, "longitude": 13.405, "horizontal_accuracy": 65}]}]})";
  helper.request(2, "location.get");
  const std::optional<json> scripted = helper.readReply(std::chrono::seconds(60));
  ASSERT_TRUE(scripted);
  ASSERT_EQ((*scripted)["ok"], true) << scripted->dump();
  EXPECT_EQ((*scripted)["result"]["latitude"], 52.52);
  EXPECT_EQ((*scripted)["result"]["accuracy_m"], 65.0);
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
}

TEST_F(GeoClueEndToEnd, ReceiverWithoutAFixEndsInTheTwentySecondTimeout) {
  GeoClueRigSetup setup;
  setup.silentReceiver = true;
  GeoClueRig rig(setup);
  ASSERT_TRUE(rig.ready()) << rig.daemonLog();
  HelperProcess helper(environment(rig));
  helper.request(4, "location.get");
  EXPECT_TRUE(rig.receiver().waitForConnection()) << rig.daemonLog();
  // The program's own limit: the test waits for the reply line, however long that takes.
  const std::optional<json> reply = helper.readReply(std::chrono::seconds(120));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["error"],
            json({{"code", "timeout"},
                  {"message",
                   "This Mac could not work out its location within 20 s (Location Services "
                   "usually need Wi-Fi turned on). Try again later."}}));
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
}

TEST_F(GeoClueEndToEnd, GeoClueRefusingTheHelperIsTheDeniedErrorWithItsSettingsLink) {
  GeoClueRigSetup setup;
  setup.helperAllowed = false;
  GeoClueRig rig(setup);
  ASSERT_TRUE(rig.ready()) << rig.daemonLog();
  const std::vector<json> replies =
      exchange({R"({"id":3,"method":"location.get"})"}, environment(rig));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["error"]["code"], "os_permission");
  EXPECT_EQ(replies[0]["error"]["message"],
            "macOS has not allowed Mirl to use this Mac's location: System Settings → Privacy & "
            "Security → Location Services → turn on Mirl.");
  EXPECT_EQ(replies[0]["error"]["details"]["settingsUrl"],
            "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices");
}

}  // namespace
}  // namespace mirl::test
