// On a file system whose clock ticks in whole seconds (here ext4 with 128-byte inodes, as ext3,
// FAT, exFAT and many network file systems behave), a rewrite of the same size within the
// second of the last one leaves size, times and inode as they were: the next request still
// sees it, for events, reminders and contacts alike.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "helper_process.h"
#include "sharing_fixture.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A small ext4 image with 128-byte inodes, loop-mounted for the test, when this machine lets a
// test mount one (root, with loop devices).
class WholeSecondClock : public ::testing::Test {
 protected:
  TempDir scratch;
  fs::path image = scratch.path() / "ext4.img";
  fs::path mountPoint = scratch.path() / "mnt";
  bool mounted = false;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop image needs root";
    fs::create_directories(mountPoint);
    const std::string make = "truncate -s 32M " + quoted(image) + " && mkfs.ext4 -q -F -I 128 " + quoted(image) +
                             " >/dev/null 2>&1 && mount -o loop " + quoted(image) + " " + quoted(mountPoint) +
                             " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "this machine cannot loop-mount an ext4 image here";
    mounted = true;
    writeText(mountPoint / "mirl" / "privacy.json",
              R"({"calendar":{"state":"authorized"},"reminders":{"state":"authorized"},)"
              R"("contacts":{"state":"authorized"}})");
  }
  void TearDown() override {
    if (mounted) std::system(("umount " + quoted(mountPoint)).c_str());
  }
  std::map<std::string, std::string> env() const {
    return {{"XDG_DATA_HOME", mountPoint.string()}, {"TZ", "Europe/Berlin"}};
  }
};

struct Stat {
  off_t size;
  time_t changed;
  long changedNanoseconds;
  ino_t inode;
  bool operator==(const Stat&) const = default;
};

Stat statOf(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return {info.st_size, info.st_ctim.tv_sec, info.st_ctim.tv_nsec, info.st_ino};
}

// Rewrites `file` in place with `text` of the same length; true when its stat stayed as it was
// (the rewrite fell into the same second), which is the case under test.
bool rewriteKeepingStat(const fs::path& file, const std::string& text) {
  const Stat before = statOf(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  return statOf(file) == before;
}

struct Kind {
  const char* name;
  const char* create;
  json createParams;
  const char* idKey;  // of the created row, and the parameter naming the item
  const char* get;
  const char* titleKey;
  const char* line;  // the content line holding the title
  const char* tree;
};

// Named in test output by its name.
inline void PrintTo(const Kind& value, std::ostream* out) { *out << value.name; }

class SameSecondRewrite : public WholeSecondClock, public ::testing::WithParamInterface<Kind> {};

TEST_P(SameSecondRewrite, IsSeenByTheNextRequest) {
  ASSERT_EQ(statOf(mountPoint).changedNanoseconds, 0) << "this file system keeps parts of seconds";
  const Kind& kind = GetParam();
  Session helper(env());
  const json made = helper.result(kind.create, kind.createParams);
  const std::string id = made[kind.idKey];
  const fs::path file = SharedDataTest::fileOf(mountPoint / "mirl" / kind.tree, id);
  ASSERT_FALSE(file.empty());
  int sameStat = 0;
  // Until a few rewrites kept their stat: rewrites a moment apart all but always share a second.
  for (int round = 0; sameStat < 5 && round < 1000; ++round) {
    ASSERT_EQ(helper.result(kind.get, {{kind.idKey, id}})[kind.titleKey],
              "Title " + std::to_string(round % 10))
        << "round " << round;
    const std::string next = "Title " + std::to_string((round + 1) % 10);
    std::string text = readText(file);
    text = withLine(text, kind.line, next, kind.name);
    sameStat += rewriteKeepingStat(file, text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, SameSecondRewrite,
    ::testing::Values(Kind{"VEVENT", "calendar.events.create",
                           {{"title", "Title 0"}, {"start", "2024-05-03T10:00:00Z"}}, "event_id",
                           "calendar.events.get", "title", "SUMMARY", "calendars"},
                      Kind{"VTODO", "reminders.items.create", {{"title", "Title 0"}}, "reminder_id",
                           "reminders.items.get", "title", "SUMMARY", "calendars"},
                      Kind{"VCARD", "contacts.create", {{"organization", "Title 0"}}, "id", "contacts.get",
                           "organization", "ORG", "contacts"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WholeSecondClock, ListingsSeeASameSecondRewrite) {
  Session helper(env());
  const json event = helper.result("calendar.events.create", {{"title", "Title 0"}, {"start", "2024-05-03T10:00:00Z"}});
  const json reminder = helper.result("reminders.items.create", {{"title", "Title 0"}});
  const fs::path eventFile = SharedDataTest::fileOf(mountPoint / "mirl" / "calendars", event["event_id"]);
  const fs::path reminderFile = SharedDataTest::fileOf(mountPoint / "mirl" / "calendars", reminder["reminder_id"]);
  const json may = {{"start", "2024-05-01T00:00:00Z"}, {"end", "2024-05-31T00:00:00Z"}};
  for (int round = 0; round < 10; ++round) {
    const std::string title = "Title " + std::to_string(round);
    ASSERT_EQ(helper.result("calendar.events.list", may)["events"][0]["title"], title) << "round " << round;
    ASSERT_EQ(helper.result("reminders.items.list")["reminders"][0]["title"], title) << "round " << round;
    const std::string next = "Title " + std::to_string(round + 1);
    rewriteKeepingStat(eventFile, withLine(readText(eventFile), "SUMMARY", next, "VEVENT"));
    rewriteKeepingStat(reminderFile, withLine(readText(reminderFile), "SUMMARY", next, "VTODO"));
  }
}

}  // namespace
}  // namespace mirl::test
