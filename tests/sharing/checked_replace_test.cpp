// Replacing a file only while it is the version read: what another program wrote before the
// check, between the check and the rename, or meanwhile in place is never written over.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../calendar/tree_fixture.h"
#include "helper_process.h"
#include "other_program.h"
#include "platform/linux/file_io/checked_files.h"
#include "platform/linux/file_io/file_replace.h"
#include "platform/linux/file_io/file_version.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

TEST(CheckedReplace, WritesOnlyOverTheVersionReadAndNeverWhereAFileAppeared) {
  test::TempDir temp;
  const fs::path file = temp.path() / "item.ics";
  test::writeText(file, "one");
  const auto read = readVersioned(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bytes, "one");

  // Same size, so only the times and the hash tell the versions apart.
  test::writeText(file, "two");
  EXPECT_FALSE(replaceIfUnchanged(file, "mine", read->version));
  EXPECT_EQ(test::readText(file), "two");

  const auto now = readVersioned(file);
  ASSERT_TRUE(now);
  const auto written = replaceIfUnchanged(file, "mine", now->version);
  ASSERT_TRUE(written);
  EXPECT_EQ(test::readText(file), "mine");
  EXPECT_EQ(readVersioned(file)->version, *written);

  EXPECT_FALSE(replaceIfUnchanged(file, "new", std::nullopt)) << "a new file replaced one that was there";
  EXPECT_EQ(test::readText(file), "mine");
  EXPECT_TRUE(replaceIfUnchanged(temp.path() / "other.ics", "new", std::nullopt));

  EXPECT_EQ(removeIfUnchanged(file, now->version), RemoveOutcome::changed);
  EXPECT_EQ(test::readText(file), "mine");
  EXPECT_EQ(removeIfUnchanged(file, *written), RemoveOutcome::removed);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(removeIfUnchanged(file, *written), RemoveOutcome::gone);
  // Nothing of the checks is left behind.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(temp.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"other.ics"}));
}

TEST(CheckedReplace, ThroughALinkTheTargetIsCheckedAndReplaced) {
  test::TempDir temp;
  const fs::path target = temp.path() / "elsewhere" / "card.vcf";
  test::writeText(target, "one");
  const fs::path link = temp.path() / "book" / "card.vcf";
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
  CheckedFiles files;
  ASSERT_EQ(files.read(link), "one");
  test::writeText(target, "two");
  EXPECT_THROW(files.write(link, "mine"), FileMovedOn);
  EXPECT_EQ(test::readText(target), "two");
  CheckedFiles again;
  ASSERT_EQ(again.read(link), "two");
  again.write(link, "two, mine");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::readText(target), "two, mine");
}

using test::otherProgramWrites;
using test::Writer;

// Both sides add lines to one file, each by reading it and writing it back: the checked side
// in turns of read, change and checked replace, the other program without looking. The other
// program may lose the checked side's lines (it does not check); no line of the other program
// that reached the file may ever be lost to the checked side.
class AgainstAnotherWriter : public ::testing::TestWithParam<Writer> {};

TEST_P(AgainstAnotherWriter, NoLineOfTheOtherProgramIsWrittenOver) {
  test::TempDir temp;
  const fs::path file = temp.path() / "shared.txt";
  test::writeText(file, "start\n");
  constexpr int rounds = 300;
  std::atomic<bool> done{false};
  std::vector<std::string> landed;
  std::thread other([&] {
    for (int i = 0; i < rounds; ++i) {
      const std::string line = "other " + std::to_string(i) + "\n";
      // Until its line is in the file: a write that met a replacement is made again.
      for (;;) {
        const std::string now = test::readText(file);
        if (otherProgramWrites(file, now + line, GetParam())) break;
      }
      landed.push_back(line);
    }
    done = true;
  });
  int mine = 0;
  // Both sides go on for a number of writes of their own, however fast each is.
  while (!done || mine < 50) {
    const std::string line = "mine " + std::to_string(mine) + "\n";
    try {
      CheckedFiles files;
      const auto now = files.read(file);
      if (!now) continue;
      files.write(file, *now + line);
      ++mine;
    } catch (const FileMovedOn&) {
      // Read again and made again, as a store does.
    }
  }
  other.join();
  const std::string final = test::readText(file);
  for (const std::string& line : landed) EXPECT_NE(final.find(line), std::string::npos) << "lost: " << line;
}

INSTANTIATE_TEST_SUITE_P(Writers, AgainstAnotherWriter, ::testing::Values(Writer::renamed, Writer::inPlace),
                         [](const auto& info) { return info.param == Writer::renamed ? "Renamed" : "InPlace"; });

}  // namespace
}  // namespace mirl
