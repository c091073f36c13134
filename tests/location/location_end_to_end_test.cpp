// The built helper answering location.geocode from GeoNames and location.get from a scripted service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "helper_process.h"

namespace mirl::test {
namespace {

using nlohmann::json;

// English place names whatever the machine's locale; the data root in a temporary folder.
std::map<std::string, std::string> environment(const TempDir& dir) {
  // XDG_DATA_HOME makes the helper read its files from the mirl folder inside this directory,
  // which is where the tests below write privacy.json and location.json.
  return {{"XDG_DATA_HOME", dir.path().string()},
          {"LANGUAGE", ""},
          {"LC_ALL", ""},
          {"LC_MESSAGES", ""},
          {"LANG", "C.UTF-8"},
          {"TZ", "UTC"}};
}

// Replaces an earlier file of the same name, and closes it before returning, so a helper started
// next sees the whole text.
void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(LocationEndToEnd, GeocodesWellKnownPlacesAndRefusesBadCoordinates) {
  TempDir dir;
  const std::vector<std::string> lines = {
      R"({"id":1,"method":"location.geocode","params":{"latitude":52.52,"longitude":13.405}})",
      R"({"id":2,"method":"location.geocode","params":{"latitude":31.2304,"longitude":121.4737}})",
      R"({"id":3,"method":"location.geocode","params":{"latitude":-30,"longitude":-140}})",
      R"({"id":4,"method":"location.geocode","params":{"latitude":91,"longitude":0}})",
      R"({"id":5,"method":"location.geocode","params":{"latitude":"52.52","longitude":13.405}})",
  };
  std::map<int, json> replies;
  // Keyed by id, so the order of the replies does not matter. A missing reply or a repeated id
  // leaves fewer than five entries and fails the size check.
  for (const json& reply : mirl::test::exchange(lines, environment(dir))) replies[reply["id"].get<int>()] = reply;
  ASSERT_EQ(replies.size(), 5u);

  const json berlin = replies[1]["result"];
  EXPECT_EQ(berlin["found"], true);
  EXPECT_EQ(berlin["locality"], "Berlin");
  EXPECT_EQ(berlin["country"], "Germany");
  EXPECT_EQ(berlin["country_code"], "DE");
  EXPECT_EQ(berlin["time_zone"], "Europe/Berlin");
  EXPECT_EQ(berlin["formatted"], "Berlin, Berlin, Germany");
  // The reply repeats the coordinates that were asked for; the not-found reply below carries them
  // too, where there is no city to take any from.
  EXPECT_EQ(berlin["latitude"], 52.52);
  EXPECT_EQ(berlin["longitude"], 13.405);

  const json shanghai = replies[2]["result"];
  EXPECT_EQ(shanghai["locality"], "Shanghai");
  EXPECT_EQ(shanghai["country"], "China");
  EXPECT_EQ(shanghai["country_code"], "CN");
  EXPECT_EQ(shanghai["time_zone"], "Asia/Shanghai");
  // The address order follows the country: Berlin's runs from city to country with commas, this
  // one from the country down, with a space between region and city.
  EXPECT_EQ(shanghai["formatted"], "China, Shanghai Municipality Shanghai");

  // The open Pacific, thousands of kilometres from any city: not found, as a success.
  EXPECT_EQ(replies[3], json::parse(
                            R"({"id":3,"ok":true,"result":{"found":false,"latitude":-30,"longitude":-140}})"));

  // The integer 91 comes back as 91.0 because the message prints the value as a floating-point
  // number.
  EXPECT_EQ(replies[4]["error"],
            json({{"code", "invalid_args"}, {"message", "latitude must be within [-90, 90], got 91.0"}}));
  // The latitude was sent as the string "52.52"; numeric text is not converted, and it gets the
  // same message as an absent value.
  EXPECT_EQ(replies[5]["error"], json({{"code", "invalid_args"},
                                       {"message", "latitude and longitude are required numbers"}}));
}

TEST(LocationEndToEnd, GetsTheScriptedFixAfterAnInvalidOneWithItsAddress) {
  TempDir dir;
  write(dir.path() / "mirl" / "privacy.json", R"({"location": {"state": "authorized"}})");
  // The first answer's negative accuracy marks its fix as invalid, so the helper must go on to the
  // second answer instead of reporting the first or giving up.
  write(dir.path() / "mirl" / "location.json", R"({"answers": [
      {"delay_ms": 100, "fixes": [{"latitude": 52.52, "longitude": 13.405, "horizontal_accuracy": -1}]},
      {"delay_ms": 100, "fixes": [
        {"latitude": 52.5208, "longitude": 13.4094, "horizontal_accuracy": 65.04,
         "vertical_accuracy": 10, "altitude": 34.25, "timestamp": "2026-05-01T09:30:00Z"}]}]})");
  // The parameter nobody asked for must not make the request fail.
  const std::vector<json> replies = mirl::test::exchange(
      {R"({"id":7,"method":"location.get","params":{"ignored":true}})"}, environment(dir));
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_EQ(replies[0]["ok"], true) << replies[0].dump();
  const json result = replies[0]["result"];
  EXPECT_EQ(result["latitude"], 52.5208);
  EXPECT_EQ(result["longitude"], 13.4094);
  // Values are rounded to one decimal: 65.04 gives 65.0. The altitude 34.25 is an exact tie in
  // binary and goes up to 34.3, not to the even 34.2.
  EXPECT_EQ(result["accuracy_m"], 65.0);
  EXPECT_EQ(result["altitude_m"], 34.3);
  EXPECT_EQ(result["timestamp"], "2026-05-01T09:30:00Z");
  EXPECT_EQ(result["address"]["locality"], "Berlin");
  EXPECT_EQ(result["address"]["country_code"], "DE");
  EXPECT_FALSE(result.contains("address_error"));
}

TEST(LocationEndToEnd, RequestsAtOnceEachGetTheirOwnFix) {
  TempDir dir;
  write(dir.path() / "mirl" / "privacy.json", R"({"location": {"state": "authorized"}})");
  // The script holds a single answer, yet all four requests must be served from it. The 300 ms
  // delay keeps a request pending long enough for the others to arrive.
  write(dir.path() / "mirl" / "location.json", R"({"answers": [
      {"delay_ms": 300, "fixes": [{"latitude": 31.2304, "longitude": 121.4737, "horizontal_accuracy": 2.25}]}]})");
  std::vector<std::string> lines;
  for (int id = 1; id <= 4; ++id) {
    lines.push_back(R"({"id":)" + std::to_string(id) + R"(,"method":"location.get"})");
  }
  // Both values sit exactly on their limits, which are inclusive, so this is a valid request with
  // no city near it, not an argument error.
  lines.push_back(R"({"id":5,"method":"location.geocode","params":{"latitude":90,"longitude":-180}})");
  const std::vector<json> replies = mirl::test::exchange(lines, environment(dir));
  ASSERT_EQ(replies.size(), 5u);
  std::set<int> ids;
  for (const json& reply : replies) {
    ids.insert(reply["id"].get<int>());
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    if (reply["id"] == 5) {
      EXPECT_EQ(reply["result"], json({{"found", false}, {"latitude", 90}, {"longitude", -180}}));
      continue;
    }
    EXPECT_EQ(reply["result"]["accuracy_m"], 2.3);
    // The scripted fix gives no altitude, so the key is left out instead of being sent as zero.
    EXPECT_FALSE(reply["result"].contains("altitude_m"));
    EXPECT_EQ(reply["result"]["address"]["locality"], "Shanghai");
  }
  // With five replies already counted, equal sets mean that no request was answered twice at the
  // expense of another.
  EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 5}));
}

TEST(LocationEndToEnd, GetReportsTheServiceRefusingAndTheSwitchOff) {
  TempDir dir;
  // The permission itself is granted here, so the refusal can only come from the service-wide
  // switch.
  write(dir.path() / "mirl" / "privacy.json",
        R"({"location_services": false, "location": {"state": "authorized"}})");
  const std::vector<json> off =
      mirl::test::exchange({R"({"id":1,"method":"location.get"})"}, environment(dir));
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0]["error"]["code"], "os_permission");
  EXPECT_EQ(off[0]["error"]["message"],
            "Location Services are turned off on this Mac: System Settings → Privacy & Security → "
            "Location Services → turn the switch on and allow Mirl.");

  // Same folder, new file: dropping location_services turns the switch back on for the second
  // helper, so the scripted error is what it meets.
  write(dir.path() / "mirl" / "privacy.json", R"({"location": {"state": "authorized"}})");
  write(dir.path() / "mirl" / "location.json",
        R"({"answers": [{"error": {"code": 2, "description": "The network is down."}}]})");
  const std::vector<json> failed =
      mirl::test::exchange({R"({"id":2,"method":"location.get"})"}, environment(dir));
  ASSERT_EQ(failed.size(), 1u);
  // A failing service is execution_failed, unlike the os_permission above, and its own description
  // ends the message.
  EXPECT_EQ(failed[0]["error"],
            json({{"code", "execution_failed"},
                  {"message", "This Mac could not work out its location: The network is down."}}));
}

}  // namespace
}  // namespace mirl::test
