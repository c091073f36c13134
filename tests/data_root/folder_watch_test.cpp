// The folder watch names exactly the folders that changed since the last drain, follows folders
// made, moved and linked in, and falls back to "everything" when the kernel cannot tell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "../calendar/tree_fixture.h"
#include "helper_process.h"
#include "platform/linux/file_io/folder_watch.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;

// Runs a folder watch against real folders and compares what each drain reports with the change
// just made. The home folder holds the watched tree of root, account and calendar, while a second
// temporary folder lies outside it and supplies things to move or link in. Tests usually take the
// opening report through started(), change something on disk, then drain and compare paths. A
// drain also uses up what it reports, so a test that wants an exact answer must first drain away
// the effects of its own preparation.
struct FolderWatchTest : ::testing::Test {
  TempDir home;
  TempDir elsewhere;
  fs::path root = home.path() / "calendars";
  fs::path account = root / "account";
  fs::path calendar = account / "work";

  void SetUp() override { writeText(calendar / "a.ics", "a"); }

  // A watch of the tree, its first drain (which reports everything) already taken.
  std::unique_ptr<FolderWatch> started() {
    auto watch = std::make_unique<FolderWatch>(root, 2);
    EXPECT_TRUE(watch->drain().everything);
    return watch;
  }
};

TEST_F(FolderWatchTest, NamesTheFolderOfEachChangeAndNothingWhenQuiet) {
  const auto watch = started();
  EXPECT_FALSE(watch->drain().any());
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"file made", [&] { writeText(calendar / "b.ics", "b"); }},
      {"file written in place", [&] { std::ofstream(calendar / "a.ics", std::ios::app) << "more"; }},
      {"file renamed in", [&] {
         // Written outside the tree first, so the rename is the one step that touches the
         // calendar.
         writeText(elsewhere.path() / "c.ics", "c");
         fs::rename(elsewhere.path() / "c.ics", calendar / "c.ics");
       }},
      {"file renamed over another", [&] {
         // The temporary file and the rename both touch the calendar, and together they must still
         // give one folder.
         writeText(calendar / ".c.ics.tmp", "c2");
         fs::rename(calendar / ".c.ics.tmp", calendar / "c.ics");
       }},
      {"file removed", [&] { fs::remove(calendar / "b.ics"); }},
      {"file re-stamped", [&] { fs::last_write_time(calendar / "a.ics", fs::file_time_type::clock::now()); }},
  };
  // The cases share one tree and one watch, so their order matters: the rename over c.ics needs
  // the file the case before it moved in, and the removal needs the b.ics made by the first.
  for (const auto& c : cases) {
    c.change();
    const FolderChanges changes = watch->drain();
    EXPECT_FALSE(changes.everything) << c.what;
    // The folders form a set, so a change that raises several events, such as making a file and
    // writing it, still compares equal to a single path.
    EXPECT_EQ(changes.folders, std::set<fs::path>{calendar}) << c.what;
    EXPECT_FALSE(watch->drain().any()) << c.what << ": reported twice";
  }
}

TEST_F(FolderWatchTest, FoldersMadeOrMovedInAreReportedAndWatchedFromThenOn) {
  const auto watch = started();
  // Made with its content before the watch could see it: the folder itself is reported.
  const fs::path made = account / "home";
  writeText(made / "x.ics", "x");
  FolderChanges changes = watch->drain();
  // The account gained an entry, so it is reported along with the new folder.
  EXPECT_TRUE(changes.folders.contains(account));
  EXPECT_TRUE(changes.folders.contains(made));
  writeText(made / "y.ics", "y");
  // A file inside the new folder does not alter the account's own entries, so this time the
  // account must be absent.
  EXPECT_EQ(watch->drain().folders, std::set<fs::path>{made});

  // A whole account moved in from outside, with a calendar inside.
  const fs::path outside = elsewhere.path() / "other";
  writeText(outside / "cal" / "z.ics", "z");
  // A rename works within one file system, so both temporary folders have to be on the same one.
  fs::rename(outside, root / "other");
  changes = watch->drain();
  EXPECT_TRUE(changes.folders.contains(root));
  // The move itself changes just the root's entries. The calendar that came along inside must be
  // named too, or its z.ics would go unnoticed.
  EXPECT_TRUE(changes.folders.contains(root / "other" / "cal"));
  writeText(root / "other" / "cal" / "w.ics", "w");
  EXPECT_EQ(watch->drain().folders, std::set<fs::path>{root / "other" / "cal"});
}

TEST_F(FolderWatchTest, FoldersMovedAwayAreForgottenAndFollowedToTheirNewPlace) {
  const auto watch = started();
  const fs::path second = root / "second";
  fs::create_directories(second);
  // Takes the report of the new folder, so the next drain tells of the rename alone.
  watch->drain();

  fs::rename(calendar, second / "work");
  FolderChanges changes = watch->drain();
  // A move changes two parents, the one that lost the folder and the one that gained it.
  EXPECT_TRUE(changes.folders.contains(account));
  EXPECT_TRUE(changes.folders.contains(second));
  writeText(second / "work" / "n.ics", "n");
  // The exact set shows that the moved folder goes by its new path and no longer by the old one.
  EXPECT_EQ(watch->drain().folders, std::set<fs::path>{second / "work"});

  fs::rename(second / "work", elsewhere.path() / "work");
  EXPECT_TRUE(watch->drain().folders.contains(second));
  writeText(elsewhere.path() / "work" / "m.ics", "m");
  EXPECT_FALSE(watch->drain().any()) << "a folder moved out of the tree is still watched";

  fs::remove_all(account);
  changes = watch->drain();
  // Losing watched folders is an ordinary change: the root, which lost an entry, is named without
  // falling back to everything.
  EXPECT_FALSE(changes.everything);
  EXPECT_TRUE(changes.folders.contains(root));
}

TEST_F(FolderWatchTest, LinkedFoldersAreWatchedWhereTheyPoint) {
  const fs::path target = elsewhere.path() / "shared";
  writeText(target / "s.ics", "s");
  fs::create_directory_symlink(target, account / "linked");
  const auto watch = started();
  writeText(target / "t.ics", "t");
  // The change is named by the link's path inside the tree, not by the target's path outside it.
  EXPECT_EQ(watch->drain().folders, std::set<fs::path>{account / "linked"});

  // A link added later is followed too, and a link removed is forgotten.
  const fs::path later = elsewhere.path() / "later";
  fs::create_directories(later);
  fs::create_directory_symlink(later, account / "later");
  EXPECT_TRUE(watch->drain().folders.contains(account / "later"));
  writeText(later / "u.ics", "u");
  EXPECT_EQ(watch->drain().folders, std::set<fs::path>{account / "later"});
  fs::remove(account / "later");
  // Takes the report of the link's removal, so the check below concerns the write at the old
  // target alone.
  watch->drain();
  writeText(later / "v.ics", "v");
  EXPECT_FALSE(watch->drain().any());

  // The folder a link points to renamed away: the link's path is reported.
  fs::rename(target, elsewhere.path() / "moved");
  EXPECT_TRUE(watch->drain().folders.contains(account / "linked"));
}

TEST_F(FolderWatchTest, AnOverflowedQueueReportsEverythingThenWatchesAgain) {
  const auto watch = started();
  int limit = 16384;
  // If the file cannot be opened, the read fails before touching limit and 16384 stays.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // Makes one file more than the limit, so 16384 gives 16385. Each has its own name because
  // inotify merges identical events that follow one another.
  for (int i = 0; i <= limit; ++i) std::ofstream(calendar / ("f" + std::to_string(i)));
  EXPECT_TRUE(watch->drain().everything);
  // One report of everything stands for the lost events, and nothing left in the queue may be
  // reported after it.
  EXPECT_FALSE(watch->drain().any());
  writeText(calendar / "after.ics", "after");
  EXPECT_EQ(watch->drain().folders, std::set<fs::path>{calendar});
}

TEST_F(FolderWatchTest, AMissingRootReportsEverythingUntilItExists) {
  FolderWatch watch(home.path() / "later", 2);
  EXPECT_TRUE(watch.drain().everything);
  // Unlike with an existing root, the first drain does not settle it: the answer stays the same
  // while the root is missing.
  EXPECT_TRUE(watch.drain().everything);
  writeText(home.path() / "later" / "acc" / "cal" / "a.ics", "a");
  // The root exists now, but a.ics was written before it could be watched, so this drain still has
  // to report everything.
  EXPECT_TRUE(watch.drain().everything);
  writeText(home.path() / "later" / "acc" / "cal" / "b.ics", "b");
  EXPECT_EQ(watch.drain().folders, std::set<fs::path>{home.path() / "later" / "acc" / "cal"});
}

TEST_F(FolderWatchTest, SwitchedOffEveryDrainReportsEverything) {
  ::setenv("MIRL_FOLDER_WATCH", "off", 1);
  // The variable is set just while the watch is constructed, so the drains below rely on what the
  // constructor took from it, and later tests in this process do not inherit it.
  FolderWatch watch(root, 2);
  ::unsetenv("MIRL_FOLDER_WATCH");
  EXPECT_FALSE(watch.watching());
  EXPECT_TRUE(watch.drain().everything);
  EXPECT_TRUE(watch.drain().everything);
}

}  // namespace
}  // namespace mirl::test
