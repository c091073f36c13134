// A test that sends requests to the built helper over a data root of its own, in Berlin time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "helper_process.h"

namespace mirl::test {

struct CalendarHelperTest : ::testing::Test {
  TempDir home;
  std::filesystem::path data = home.path() / "mirl";
  std::filesystem::path tree = data / "calendars";

  std::map<std::string, std::string> env() const {
    return {{"XDG_DATA_HOME", home.path().string()}, {"TZ", "Europe/Berlin"}};
  }
  // One request to a fresh helper; its reply.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    return exchange({nlohmann::json{{"id", 1}, {"method", method}, {"params", params}}.dump()}, env()).at(0);
  }
  // The result of a request that must succeed.
  nlohmann::json result(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    const nlohmann::json reply = call(method, params);
    EXPECT_EQ(reply["ok"], true) << method << " " << params << " " << reply;
    return reply["result"];
  }
};

}  // namespace mirl::test
