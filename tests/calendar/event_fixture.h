// A vdir store over a temporary tree with its first event calendar, for the event store's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "helper_process.h"
#include "platform/linux/calendar_store/vdir_event_store.h"
#include "tree_fixture.h"

namespace mirl::test {

// Sets TZ for the test's life, as the machine's zone.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (saved_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", saved_.c_str(), 1);
    }
    ::tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::string saved_;
};

struct StoreFixture : ::testing::Test {
  TempDir home;
  std::filesystem::path root = home.path() / "calendars";
  VdirEventStore store{root};
  Calendar calendar = store.calendars(EntityType::event).at(0);
  std::filesystem::path folder = folderOf(calendar.id);

  std::filesystem::path folderOf(const std::string& id) const { return calendarFolder(root, id); }

  // Writes one item file (the VEVENT lines between BEGIN:VCALENDAR and END:VCALENDAR).
  std::filesystem::path writeItem(const std::string& name, const std::string& body) const {
    const auto path = folder / name;
    writeText(path, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n");
    return path;
  }
};

}  // namespace mirl::test
