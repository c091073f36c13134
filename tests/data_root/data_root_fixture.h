// A data root of a test's own with every data group allowed, and a helper to send it requests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../calendar/tree_fixture.h"
#include "helper_process.h"

namespace mirl::test {

inline std::string eventText(const std::string& uid, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240501T100000Z\r\nDTEND:20240501T110000Z\r\nSUMMARY:" +
         summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

inline std::string cardText(const std::string& uid, const std::string& given) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:Lind;" + given + ";;;\r\nFN:" + given +
         " Lind\r\nEND:VCARD\r\n";
}

// Every name under `folder` (links not followed), relative to it.
inline std::vector<std::string> namesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct DataRootTest : ::testing::Test {
  TempDir home;
  std::filesystem::path data = home.path() / "mirl";
  std::filesystem::path calendars = data / "calendars";
  std::filesystem::path contacts = data / "contacts";
  TempDir elsewhere;  // outside the data root, where linked folders and files live

  static std::string allowAll() {
    return R"({"calendar": {"state": "authorized"}, "reminders": {"state": "authorized"},)"
           R"( "contacts": {"state": "authorized"}, "location": {"state": "authorized"}})";
  }
  void SetUp() override { writeText(data / "privacy.json", allowAll()); }

  std::map<std::string, std::string> env() const {
    return {{"XDG_DATA_HOME", home.path().string()}, {"TZ", "UTC"}};
  }
  // The replies of one helper to `requests` (method and params), in request order.
  std::vector<nlohmann::json> calls(const std::vector<std::pair<std::string, nlohmann::json>>& requests) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      lines.push_back(nlohmann::json{{"id", i}, {"method", requests[i].first}, {"params", requests[i].second}}.dump());
    }
    std::vector<nlohmann::json> replies(requests.size());
    for (const nlohmann::json& reply : mirl::test::exchange(lines, env())) replies.at(reply["id"].get<std::size_t>()) = reply;
    return replies;
  }
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    return calls({{method, params}}).at(0);
  }
  nlohmann::json result(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    const nlohmann::json reply = call(method, params);
    EXPECT_EQ(reply["ok"], true) << method << " " << params << " " << reply;
    return reply["result"];
  }
  // The one account folder of the tree a new Mac starts with (made on first use).
  std::filesystem::path accountFolder() {
    result("calendar.calendars.list");
    for (const auto& entry : std::filesystem::directory_iterator(calendars)) {
      if (entry.is_directory() && entry.path().filename().string().front() != '.') return entry.path();
    }
    ADD_FAILURE() << "no account folder in " << calendars;
    return {};
  }
};

}  // namespace mirl::test
