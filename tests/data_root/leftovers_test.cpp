// What writes cut short by kill -9 leave is swept when the helper starts: this program's own
// temporary names, once old enough not to be another running helper's, and nothing else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "data_root_fixture.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;

// Dates the entry (not what a link points to) an hour back.
void makeOld(const fs::path& path) {
  const struct timespec hourAgo {time(nullptr) - 3600, 0};
  const struct timespec times[2]{hourAgo, hourAgo};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

const std::string uuid = "0F6E7C1A-2B3D-4E5F-8091-A2B3C4D5E6F7";

TEST_F(DataRootTest, LeftoversOfOurOwnAreSweptAtStartAndOthersFilesKept) {
  const fs::path account = accountFolder();
  fs::path calendar;
  for (const auto& entry : fs::directory_iterator(account))
    if (entry.is_directory()) calendar = entry.path();
  const fs::path linkedCalendar = elsewhere.path() / "cal";
  writeText(linkedCalendar / "displayname", "Linked");
  fs::create_directory_symlink(linkedCalendar, account / "linked");
  const fs::path linkedBook = elsewhere.path() / "book";
  writeText(linkedBook / "A1.vcf", cardText("A1", "Astrid"));
  fs::create_directories(contacts / "local");
  fs::create_directory_symlink(linkedBook, contacts / "work");

  const std::vector<fs::path> ours{
      data / ".privacy.json.tmp-29384756101928374650",
      data / (".new-calendars-" + uuid),
      calendars / ".mirl-defaults.json.tmp-12",
      account / (".new-" + uuid),
      account / ".mirl-account.json.tmp-4000000000123",
      calendar / ".E1.ics.tmp-31415926535",
      calendar / ".displayname.tmp-2718281828",
      linkedCalendar / ".inner.ics.tmp-1234567890",
      contacts / "local" / ".C1.vcf.tmp-9876543210",
      linkedBook / ".A1.vcf.tmp-11223344",
  };
  const std::vector<fs::path> others{
      calendar / ".E1.ics.tmp-abc",                  // not our digits
      calendar / ".E1.ics.tmp-123456789012345678901",  // more digits than ours have
      calendar / ".tmp-12345",                       // no file name before the marker
      calendar / ".___atomicwrite.E2.ics",           // the atomicwrites library's, as vdirsyncer uses
      calendar / ".E1.ics.swp",
      account / ".new-Work",                         // not an id we make
      account / (".New-" + uuid),
      data / ".location.json.tmp",
      contacts / "local" / ".C1.vcf.tmp-",
  };
  for (const fs::path& path : ours) {
    if (path.filename().string().starts_with(".new-")) {
      writeText(path / "displayname", "half made");
    } else {
      writeText(path, "half written");
    }
  }
  for (const fs::path& path : others) writeText(path, "someone else's");
  fs::create_symlink(elsewhere.path() / "cal" / "displayname", calendar / ".E3.ics.tmp-5555");  // a link is never ours
  for (const fs::path& path : ours) makeOld(path);
  for (const fs::path& path : others) makeOld(path);
  makeOld(calendar / ".E3.ics.tmp-5555");
  // Recent ones may be another helper's writes in progress.
  const std::vector<fs::path> fresh{calendar / ".E4.ics.tmp-777777", account / (".new-1" + uuid.substr(1)),
                                    contacts / "local" / ".C2.vcf.tmp-888888"};
  for (const fs::path& path : fresh) writeText(path, "being written");

  result("calendar.calendars.list");
  for (const fs::path& path : ours) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  for (const fs::path& path : others) EXPECT_TRUE(fs::exists(path)) << path;
  for (const fs::path& path : fresh) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(calendar / ".E3.ics.tmp-5555"));
  EXPECT_TRUE(fs::exists(linkedCalendar / "displayname"));
  EXPECT_TRUE(fs::exists(linkedBook / "A1.vcf"));
}

}  // namespace
}  // namespace mirl::test
