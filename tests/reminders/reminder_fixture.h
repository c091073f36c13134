// A vdir store over a temporary tree, its reminder list, and calls of the reminder methods' work.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bridge/helper_error.h"
#include "bridge/params.h"
#include "event_fixture.h"
#include "platform/linux/calendar_store/vdir_event_store.h"

namespace mirl::test {

struct ReminderFixture : ::testing::Test {
  ZoneScope zone{"Asia/Shanghai"};
  TempDir home;
  std::filesystem::path root = home.path() / "calendars";
  VdirEventStore store{root};
  Calendar reminders = store.calendars(EntityType::reminder).at(0);
  std::filesystem::path folder = folderOf(reminders.id);

  std::filesystem::path folderOf(const std::string& id) const { return calendarFolder(root, id); }

  // Writes an item file holding one VTODO with these lines (UID and SUMMARY included).
  std::filesystem::path writeTodo(const std::string& uid, const std::string& lines,
                                  const std::filesystem::path& into = {}) const {
    const auto path = (into.empty() ? folder : into) / (uid + ".ics");
    writeText(path, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
                        "\r\nDTSTAMP:20240101T000000Z\r\n" + lines + "END:VTODO\r\nEND:VCALENDAR\r\n");
    return path;
  }

  // The message of the HelperError that `work` throws, or "" when it succeeds.
  template <typename Work>
  static std::string failure(Work work, const char* code = code::invalidArgs) {
    try {
      work();
    } catch (const HelperError& error) {
      EXPECT_EQ(error.code, code) << error.message;
      return error.message;
    }
    ADD_FAILURE() << "no error";
    return {};
  }
};

inline Params params(nlohmann::json object) { return Params(std::move(object)); }

}  // namespace mirl::test
