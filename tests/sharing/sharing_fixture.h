// A data root that helpers and other programs share in a test, and helpers spoken to over pipes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "../calendar/tree_fixture.h"
#include "helper_process.h"

namespace mirl::test {

// One running helper; requests may be sent ahead of their replies, which are matched by id.
class Session {
 public:
  explicit Session(const std::map<std::string, std::string>& env) : helper_(env) {}

  long long send(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    helper_.request(++id_, method, params);
    return id_;
  }
  nlohmann::json reply(long long id) {
    for (;;) {
      if (const auto kept = replies_.find(id); kept != replies_.end()) {
        nlohmann::json found = std::move(kept->second);
        replies_.erase(kept);
        return found;
      }
      const auto next = helper_.readReply();
      if (!next) {
        ADD_FAILURE() << "no reply to request " << id;
        return nlohmann::json::object();
      }
      replies_[(*next)["id"].get<long long>()] = *next;
    }
  }
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    return reply(send(method, params));
  }
  nlohmann::json result(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    const nlohmann::json answer = call(method, params);
    EXPECT_EQ(answer["ok"], true) << method << " " << params << " " << answer;
    return answer["result"];
  }

 private:
  HelperProcess helper_;
  long long id_ = 0;
  std::map<long long, nlohmann::json> replies_;
};

// A data root with calendars, reminders and contacts allowed, made by a first helper.
struct SharedDataTest : ::testing::Test {
  TempDir home;
  std::filesystem::path data = home.path() / "mirl";

  std::map<std::string, std::string> env() const {
    return {{"XDG_DATA_HOME", home.path().string()}, {"TZ", "Europe/Berlin"}};
  }
  void SetUp() override {
    writeText(data / "privacy.json",
              R"({"calendar":{"state":"authorized"},"reminders":{"state":"authorized"},)"
              R"("contacts":{"state":"authorized"}})");
  }
  // The file of the item with that id: the one file under `folder` whose name starts with it.
  static std::filesystem::path fileOf(const std::filesystem::path& folder, const std::string& id) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().filename().string().starts_with(id)) return entry.path();
    }
    return {};
  }
};

// `text` with the value of the first content line of `name` set to `value` (a line is added
// before END:<component> when there is none).
inline std::string withLine(std::string text, const std::string& name, const std::string& value,
                            const std::string& component) {
  const std::string start = "\r\n" + name + ":";
  const auto at = text.find(start);
  if (at == std::string::npos) {
    const auto end = text.find("\r\nEND:" + component);
    return text.insert(end, start + value);
  }
  const auto lineEnd = text.find("\r\n", at + start.size());
  return text.replace(at + start.size(), lineEnd - at - start.size(), value);
}

// The value of the first content line of `name` in `text`, or empty.
inline std::string lineValue(const std::string& text, const std::string& name) {
  const std::string start = "\n" + name + ":";
  auto at = text.find(start);
  if (at == std::string::npos) return {};
  at += start.size();
  return text.substr(at, text.find_first_of("\r\n", at) - at);
}

}  // namespace mirl::test
