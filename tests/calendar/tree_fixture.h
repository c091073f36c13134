// Builds calendar trees by hand, as vdirsyncer or another account would leave them, for tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace mirl::test {

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder of the calendar with this id in the tree under `root`; empty when none has it.
inline std::filesystem::path calendarFolder(const std::filesystem::path& root, const std::string& id) {
  for (const auto& account : std::filesystem::directory_iterator(root)) {
    if (!account.is_directory()) continue;
    for (const auto& c : std::filesystem::directory_iterator(account.path())) {
      if (c.is_directory() && readText(c.path() / ".mirl-calendar.json").find(id) != std::string::npos) {
        return c.path();
      }
    }
  }
  return {};
}

// An account folder under `root` with its metadata (id, title, type, ...).
inline std::filesystem::path makeAccount(const std::filesystem::path& root, const std::string& folder,
                                         const nlohmann::json& meta) {
  const auto path = root / folder;
  writeText(path / ".mirl-account.json", meta.dump());
  return path;
}

// A calendar folder in the vdirsyncer layout; `meta` (if not null) is this program's own file.
inline std::filesystem::path makeCalendar(const std::filesystem::path& account, const std::string& folder,
                                          const std::string& displayName, const std::string& color,
                                          const nlohmann::json& meta = nullptr) {
  const auto path = account / folder;
  std::filesystem::create_directories(path);
  if (!displayName.empty()) writeText(path / "displayname", displayName);
  if (!color.empty()) writeText(path / "color", color);
  if (!meta.is_null()) writeText(path / ".mirl-calendar.json", meta.dump());
  return path;
}

inline std::string icsWith(const std::string& component, const std::string& uid) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:" + component +
         "\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:x\r\nEND:" + component +
         "\r\nEND:VCALENDAR\r\n";
}

// The privacy file granting full access to calendars and reminders.
inline void grantCalendars(const std::filesystem::path& dataRoot) {
  writeText(dataRoot / "privacy.json",
            R"({"calendar":{"state":"authorized"},"reminders":{"state":"authorized"}})");
}

}  // namespace mirl::test
