// Personal data is the owner's alone: what the helper creates is 0700 or 0600 whatever the
// umask, and a file another program made keeps its mode when it is rewritten.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "data_root_fixture.h"
#include "shell_command.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Uses lstat, so a link is judged by itself and not by its target. The mask keeps the setuid,
// setgid and sticky bits, which means that comparing with 0700 also demands that none of them is
// set. If the call fails, the zeroed struct gives mode 0.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs one helper under `umask` with the data in `xdg`, sending `requests` (method, params).
std::string runUnderUmask(const std::string& umask, const fs::path& xdg, const fs::path& scratch,
                          const std::vector<std::pair<std::string, json>>& requests) {
  // The helper reads one JSON request per line; the id is the position in the list.
  std::string lines;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    lines += json{{"id", i}, {"method", requests[i].first}, {"params", requests[i].second}}.dump() + "\n";
  }
  // The scratch folder must lie outside the data folder, or this file would be found by the walk
  // that checks modes.
  writeText(scratch / "requests", lines);
  // The umask is set in the shell that starts the helper, so the helper inherits it while the test
  // process keeps its own.
  return runShell("umask " + umask + " && XDG_DATA_HOME=" + shellQuoted(xdg.string()) + " TZ=UTC " +
                      shellQuoted(helperBinary().string()) + " < " + shellQuoted((scratch / "requests").string()),
                  scratch);
}

TEST(FileModes, WhatTheHelperCreatesIsPrivateUnderAnyUmask) {
  // Under 000 nothing is masked, so files made with the usual defaults would be 0666 and folders
  // 0777; under 022 they would be 0644 and 0755. Either would fail the checks below.
  for (const std::string umask : {"000", "022"}) {
    SCOPED_TRACE("umask " + umask);
    TempDir home;
    const fs::path xdg = home.path() / "share";  // missing: the helper makes it
    const fs::path scratch = home.path() / "scratch";
    fs::create_directories(scratch);
    // The grants come from a run of their own, so they must have reached the disk before the
    // second helper starts; without them its requests would not be allowed.
    runUnderUmask(umask, xdg, scratch,
                  {{"permissions.request", {{"kind", "calendar"}}},
                   {"permissions.request", {{"kind", "reminders"}}},
                   {"permissions.request", {{"kind", "contacts"}}}});
    const std::string replies = runUnderUmask(
        umask, xdg, scratch,
        {{"calendar.calendars.create", {{"name", "Trips"}, {"color", "#FF9500"}}},
         {"calendar.events.create", {{"title", "Walk"}, {"start", "2024-05-01T10:00:00Z"}}},
         {"reminders.items.create", {{"title", "Call"}}},
         {"contacts.create", {{"firstName", "Ada"}}}});
    EXPECT_EQ(replies.find("\"ok\":false"), std::string::npos) << replies;
    std::size_t files = 0;
    // The walk below yields only what is inside the folder, so the folder itself is checked here.
    EXPECT_EQ(modeOf(xdg), 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(xdg)) {
      const bool folder = entry.is_directory();
      files += folder ? 0 : 1;
      EXPECT_EQ(modeOf(entry.path()), folder ? 0700u : 0600u) << entry.path();
    }
    // A walk that found too little would pass the mode checks for nothing, so a minimum of files
    // is required.
    EXPECT_GE(files, 10u) << "privacy, tree metadata, an event, a reminder and a contact";
  }
}

TEST_F(DataRootTest, AFileAnotherProgramMadeKeepsItsMode) {
  // Asking for the account folder also makes the helper create the calendar tree, so the shared
  // calendar is added to one that already exists.
  const fs::path calendar = accountFolder() / "shared";
  writeText(calendar / "displayname", "Shared");
  writeText(calendar / "e.ics", eventText("e-1", "Theirs"));
  writeText(contacts / "local" / "A1.vcf", cardText("A1", "Astrid"));
  // The modes are set explicitly after writing, since the umask of the test would otherwise shape
  // them. All differ from 0700 and 0600, so a rewrite that gave a file the helper's own default
  // mode would show.
  fs::permissions(calendar, fs::perms(0755));
  fs::permissions(calendar / "displayname", fs::perms(0640));
  fs::permissions(calendar / "e.ics", fs::perms(0644));
  fs::permissions(contacts / "local" / "A1.vcf", fs::perms(0604));

  std::string calendarId;
  const json listed = result("calendar.calendars.list");
  // The calendar's id is assigned by the helper, so it is looked up by the name written above.
  for (const json& c : listed["calendars"])
    if (c["name"] == "Shared") calendarId = c["id"];
  const json events = result("calendar.events.list", {{"start", "2024-05-01"}, {"end", "2024-05-02"}});
  ASSERT_EQ(events["events"].size(), 1u);
  result("calendar.calendars.update", {{"calendar_id", calendarId}, {"name", "Shared 2"}});
  result("calendar.events.update", {{"event_id", events["events"][0]["event_id"]}, {"title", "Changed"}});
  result("contacts.update", {{"id", "A1"}, {"firstName", "Astra"}});

  // Shows that the rename really rewrote the file; otherwise an unchanged mode would prove
  // nothing.
  EXPECT_EQ(readText(calendar / "displayname"), "Shared 2");
  EXPECT_EQ(modeOf(calendar), 0755u);
  EXPECT_EQ(modeOf(calendar / "displayname"), 0640u);
  EXPECT_EQ(modeOf(calendar / "e.ics"), 0644u);
  EXPECT_EQ(modeOf(contacts / "local" / "A1.vcf"), 0604u);
}

}  // namespace
}  // namespace mirl::test
