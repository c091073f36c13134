// Planted JSON files in the data root: too deep to read safely, at the limit, or with brackets
// only inside strings. Every request is answered, a file too deep reads as a missing one, and
// nothing is written over it.
#include <gtest/gtest.h>

#include <functional>

#include "data_root_fixture.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string deepArray(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string deepObject(std::size_t depth) {
  std::string text;
  text.reserve(depth * 6);
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text.append(depth, '}');
  return text;
}

// A JSON object whose member "deep" nests arrays until the whole reaches `depth` levels.
std::string objectOfDepth(std::size_t depth, const json& members) {
  std::string text = members.dump();
  text.pop_back();
  return text + ",\"deep\":" + deepArray(depth - 1) + "}";
}

struct PlantedJson : DataRootTest {
  fs::path account;
  fs::path calendar;

  void SetUp() override {
    DataRootTest::SetUp();
    account = accountFolder();
    for (const auto& entry : fs::directory_iterator(account)) {
      if (entry.is_directory()) calendar = std::max(calendar, entry.path());
    }
    writeText(contacts / "local" / "ME1.vcf", cardText("ME1", "Ada"));
    writeText(contacts / ".mirl-contacts.json", R"({"default": "local", "me": "ME1"})");
  }

  // What the person's app asks for, all in one helper.
  std::vector<json> probe() {
    return calls({{"permissions.status", json::object()},
                  {"calendar.sources", json::object()},
                  {"calendar.calendars.list", json::object()},
                  {"reminders.lists.list", json::object()},
                  {"calendar.events.list", {{"start", "2024-05-01"}, {"end", "2024-05-02"}}},
                  {"contacts.list", json::object()},
                  {"contacts.me", json::object()}});
  }

  std::vector<fs::path> files() const {
    return {data / "privacy.json", calendars / ".mirl-defaults.json", account / ".mirl-account.json",
            calendar / ".mirl-calendar.json", contacts / ".mirl-contacts.json"};
  }
};

TEST_F(PlantedJson, AFileNestedTooDeepReadsAsMissingAndStaysAsItIs) {
  const std::vector<std::pair<std::string, std::function<std::string()>>> shapes{
      {"a 1,000,000-deep array", [] { return deepArray(1'000'000); }},
      {"a 1,000,000-deep object", [] { return deepObject(1'000'000); }},
      {"an object one level past the limit", [] { return objectOfDepth(65, {{"calendar", {{"state", "denied"}}}}); }},
  };
  for (const fs::path& file : files()) {
    const std::string good = readText(file);
    fs::remove(file);
    const std::vector<json> missing = probe();
    for (const auto& [shape, make] : shapes) {
      SCOPED_TRACE(file.filename().string() + " holding " + shape);
      const std::string planted = make();
      writeText(file, planted);
      EXPECT_EQ(probe(), missing);
      // Asking for access must not write the file over, nor anything else of the data.
      call("permissions.request", {{"kind", "calendar"}});
      call("permissions.request", {{"kind", "contacts"}});
      EXPECT_TRUE(readText(file) == planted) << "the planted file was changed";
    }
    writeText(file, good);
  }
}

TEST_F(PlantedJson, NestingUpToTheLimitAndBracketsInStringsAreRead) {
  const std::vector<json> asWritten = probe();
  ASSERT_EQ(asWritten[0]["result"]["calendar"], "granted");
  for (const fs::path& file : files()) {
    SCOPED_TRACE(file.filename().string());
    const std::string good = readText(file);
    const json members = json::parse(good);
    writeText(file, objectOfDepth(64, members));
    EXPECT_EQ(probe(), asWritten);
    json withText = members;
    withText["note"] = deepArray(1'000'000) + "\\\"[{";
    writeText(file, withText.dump());
    EXPECT_EQ(probe(), asWritten);
    writeText(file, good);
  }
}

TEST_F(PlantedJson, ALocationScriptTooDeepIsReportedNotFollowed) {
  for (const std::string& planted : {deepArray(1'000'000), objectOfDepth(65, {{"answers", json::array()}})}) {
    writeText(data / "location.json", planted);
    const json reply = call("location.get");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(reply["error"]["message"].get<std::string>().find("nests deeper than 64 levels"), std::string::npos)
        << reply;
    EXPECT_TRUE(readText(data / "location.json") == planted);
  }
}

}  // namespace
}  // namespace mirl::test
