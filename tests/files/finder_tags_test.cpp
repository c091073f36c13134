// Reading and writing Finder tags on real files of a temporary folder.
#include "files/finder_tags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <variant>

#include "helper_process.h"
#include "platform/linux/system/xattr_attributes.h"
#include "platform/property_list.h"
#include "python_runner.h"

namespace mirl {
namespace {

// Checks that tags survive the way from JSON to an extended attribute and back, and that bad input
// on either side does no harm. Tests write through writeFinderTags and look at the stored bytes,
// or plant bytes and read them through readFinderTags; the fixture's raw accessors bypass the tag
// code so that each direction can be checked alone. Damaged data reads as an empty list, while
// unusable tags and missing files raise HelperError. Every test has its own temporary folder,
// which must be on a file system with user extended attributes.
class FinderTagsTest : public ::testing::Test {
 protected:
  // The file needs to exist first, because an extended attribute belongs to a file and cannot
  // create one.
  std::string makeFile(const std::string& name) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path) << "x";
    return path;
  }
  // A failed ASSERT leaves only this function; the calling test carries on with the attribute
  // unset or unchanged.
  void storeRaw(const std::string& path, const std::string& bytes) {
    ASSERT_EQ(attributes.set(path, kFinderTagsAttribute, bytes), 0);
  }
  // Any read error becomes the marker "<errno>", which tests use to recognise an absent attribute.
  std::string raw(const std::string& path) {
    auto value = attributes.get(path, kFinderTagsAttribute);
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "<errno>";
  }

  test::TempDir dir;
  XattrAttributes attributes;
};

TEST_F(FinderTagsTest, FileWithoutAttributeHasNoTags) {
  EXPECT_EQ(readFinderTags(attributes, makeFile("plain")), Json::array());
}

TEST_F(FinderTagsTest, StoredStringsReadAsNameAndColour) {
  struct Case {
    std::string stored;
    Json tag;
  };
  // The name ends at the first line break and the rest must be one whole number with a known
  // colour. So "+7" is orange, but "6x", an empty rest, the overflowing number and "2\n5" all give
  // "none". The name is kept in each case.
  const std::vector<Case> cases = {
      {"Plain", {{"name", "Plain"}, {"color", "none"}}},
      {"Nine\n9", {{"name", "Nine"}, {"color", "none"}}},
      {"Minus\n-1", {{"name", "Minus"}, {"color", "none"}}},
      {"Red\n6", {{"name", "Red"}, {"color", "red"}}},
      {"Orange\n+7", {{"name", "Orange"}, {"color", "orange"}}},
      {"Junk\n6x", {{"name", "Junk"}, {"color", "none"}}},
      {"Empty\n", {{"name", "Empty"}, {"color", "none"}}},
      {"Two\n2\n5", {{"name", "Two"}, {"color", "none"}}},
      {"Huge\n99999999999999999999", {{"name", "Huge"}, {"color", "none"}}},
  };
  const std::string path = makeFile("stored");
  for (const Case& c : cases) {
    // The array around the string is well formed, so only the string's own content is under test.
    storeRaw(path, encodeBinaryStringArray({c.stored}));
    EXPECT_EQ(readFinderTags(attributes, path), Json::array({c.tag})) << c.stored;
  }
}

TEST_F(FinderTagsTest, DamagedOrForeignDataReadsAsNoTags) {
  const std::string path = makeFile("damaged");
  // The lengths are given because a std::string made from a plain literal ends at its first NUL.
  // The second value has the right header but nothing usable behind it.
  for (const std::string& bytes : {std::string("not a plist"), std::string("bplist00\x01\x02", 10),
                                   std::string("\0\0\0", 3)}) {
    storeRaw(path, bytes);
    EXPECT_EQ(readFinderTags(attributes, path), Json::array());
  }
  // A property list whose root holds something besides strings is not tag data either.
  storeRaw(path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>A</string><integer>3</integer></array></plist>");
  // The valid string "A" is not rescued: one element of another type makes the whole list
  // unusable.
  EXPECT_EQ(readFinderTags(attributes, path), Json::array());
}

// A binary property list of `levels` arrays, each referring twice to the next, ending in the
// string "x" (and the root holding `strings` shared copies of it when levels is 0).
std::string sharedArrays(int levels, int strings = 2) {
  std::string objects;
  // One entry per object, counted from the start of the file, hence the 8 for the "bplist00"
  // header.
  std::vector<std::size_t> offsets;
  const int count = levels + 1;
  for (int i = 0; i < levels; ++i) {
    offsets.push_back(8 + objects.size());
    objects += '\xA2';  // an array of two references, each one byte
    // Object i points twice at object i + 1. With 3 levels the arrays are objects 0, 1 and 2, and
    // the last points at object 3, the string.
    objects += static_cast<char>(i + 1);
    objects += static_cast<char>(i + 1);
  }
  if (levels == 0) {
    offsets.push_back(8);
    // The low four bits hold the element count, and 15 there announces a longer count, so strings
    // must stay below 15. For 3 the byte is 0xA3 and the string starts at offset 8 + 4 = 12.
    objects += static_cast<char>(0xA0 | strings);
    for (int i = 0; i < strings; ++i) objects += '\x01';
    offsets.push_back(8 + objects.size());
  } else {
    offsets.push_back(8 + objects.size());
  }
  objects += "\x51x";  // the ASCII string "x"
  std::string out = "bplist00" + objects;
  // Offsets are written as single bytes, so this value must not pass 255. It is 8 + 3 * levels +
  // 2, or 130 for 40 levels, which allows at most 81.
  const std::size_t table = out.size();
  for (std::size_t offset : offsets) out += static_cast<char>(offset);
  // The last three trailer fields are eight-byte big-endian numbers, so a small value sits in the
  // final byte: 15 for the object count, 31 for the table's position. The root index between them
  // stays zero, as the outermost array is object 0.
  std::string trailer(32, '\0');
  trailer[6] = 1;  // offset width
  trailer[7] = 1;  // reference width
  trailer[15] = static_cast<char>(levels == 0 ? 2 : count);
  trailer[31] = static_cast<char>(table);
  return out + trailer;
}

TEST_F(FinderTagsTest, SharedObjectsCannotBlowUpTheParser) {
  // Shared strings are what writers that unique their strings produce: still tag data.
  EXPECT_EQ(parseStringArray(sharedArrays(0, 3)), (std::vector<std::string>{"x", "x", "x"}));
  EXPECT_FALSE(parseStringArray(sharedArrays(3)).has_value()) << "arrays in an array are no tag list";
  // Forty levels would be 2^40 nodes once every reference is copied.
  const std::string path = makeFile("bomb");
  // The whole value is only 203 bytes, so a size limit on the input would not help; the reader has
  // to give up before it expands the references.
  storeRaw(path, sharedArrays(40));
  EXPECT_EQ(readFinderTags(attributes, path), Json::array());
}

TEST_F(FinderTagsTest, WritesTrimmedNamesAndColourNumbersAndReadsThemBack) {
  const std::string path = makeFile("written");
  // Elements that are not objects are skipped as long as at least one tag object remains. The line
  // break in the first name is at its end and goes with the trimming, so it is not refused.
  writeFinderTags(attributes, path, Json::parse(R"([{"name":"  Work \n","color":"red"},{"name":"Later"},"skip",7])"));
  EXPECT_EQ(parseStringArray(raw(path)), (std::vector<std::string>{"Work\n6", "Later"}));
  EXPECT_EQ(raw(path).substr(0, 8), "bplist00");
  EXPECT_EQ(readFinderTags(attributes, path),
            Json::parse(R"([{"name":"Work","color":"red"},{"name":"Later","color":"none"}])"));
}

TEST_F(FinderTagsTest, EmptyListRemovesTheAttributeAndSucceedsWithoutOne) {
  const std::string path = makeFile("cleared");
  writeFinderTags(attributes, path, Json::parse(R"([{"name":"A","color":"blue"}])"));
  writeFinderTags(attributes, path, Json::array());
  // The attribute itself is gone; an empty array has not been stored in its place.
  EXPECT_EQ(raw(path), "<errno>");
  EXPECT_NO_THROW(writeFinderTags(attributes, path, Json::array()));
}

constexpr const char* kNoTagObjects =
    "tags holds no tag object: pass objects such as {\"name\": \"Work\", \"color\": \"red\"}, "
    "or an empty list to remove all tags";

TEST_F(FinderTagsTest, InvalidTagsFailBeforeAnythingIsWritten) {
  struct Case {
    const char* tags;
    const char* message;
  };
  // The first two rows begin with a valid tag, so writing tags as they are checked would show up
  // as a changed file. The first also fixes that colour names are case-sensitive.
  const Case cases[] = {
      {R"([{"name":"Ok"},{"name":"Bad","color":"Red"}])",
       "unknown tag color Red; use one of none, gray, green, purple, blue, yellow, red, orange"},
      {R"([{"name":"Ok"},{"name":"   "}])", "every tag needs a name"},
      {R"([{"color":"red"}])", "every tag needs a name"},
      {R"([{"name":5}])", "every tag needs a name"},
      {R"([{"name":"two\nlines"}])", "tag names cannot contain line breaks"},
      {R"([{"name":"A\u0000B","color":"red"}])", "tag names cannot contain NUL characters"},
      // Names given as plain strings would otherwise all be skipped, and the list read as "remove all".
      {R"(["Red","Project X"])", kNoTagObjects},
      {R"([null,7,["Work"]])", kNoTagObjects},
  };
  const std::string path = makeFile("kept");
  // Existing tags make both an overwrite and a removal visible; on an untagged file a wrong
  // removal would go unnoticed.
  writeFinderTags(attributes, path, Json::parse(R"([{"name":"Keep","color":"green"}])"));
  const std::string before = raw(path);
  for (const Case& c : cases) {
    // The exception is caught by hand because EXPECT_THROW would check its type but not its code
    // and message.
    try {
      writeFinderTags(attributes, path, Json::parse(c.tags));
      ADD_FAILURE() << "accepted " << c.tags;
    } catch (const HelperError& error) {
      EXPECT_EQ(error.code, code::invalidArgs);
      EXPECT_EQ(error.message, c.message);
    }
    EXPECT_EQ(raw(path), before) << c.tags;
  }
}

TEST_F(FinderTagsTest, FollowsSymbolicLinks) {
  const std::string target = makeFile("target");
  const std::string link = (dir.path() / "link").string();
  std::filesystem::create_symlink(target, link);
  // Written through the link but read from the target, which proves that the tags belong to the
  // file and not to the link.
  writeFinderTags(attributes, link, Json::parse(R"([{"name":"Via link","color":"purple"}])"));
  EXPECT_EQ(readFinderTags(attributes, target), Json::parse(R"([{"name":"Via link","color":"purple"}])"));
}

TEST(PosixMessage, MapsErrorNumbersToCodesAndTexts) {
  // EPERM and EACCES are kept apart: the first points to the privacy settings, the second gives
  // the path and the system's own text. Of the three errors here, only a missing file counts as an
  // invalid argument.
  const HelperError denied = posixMessage(EPERM, "/x");
  EXPECT_EQ(denied.code, code::executionFailed);
  EXPECT_EQ(denied.message, "macOS did not let Mirl read /x (Privacy & Security → Files and Folders / Full Disk Access)");
  const HelperError missing = posixMessage(ENOENT, "/gone");
  EXPECT_EQ(missing.code, code::invalidArgs);
  EXPECT_EQ(missing.message, "not found: /gone");
  const HelperError other = posixMessage(EACCES, "/locked");
  EXPECT_EQ(other.code, code::executionFailed);
  EXPECT_EQ(other.message, "/locked: Permission denied");
}

TEST_F(FinderTagsTest, MissingFileIsNotFound) {
  const std::string path = (dir.path() / "missing").string();
  try {
    readFinderTags(attributes, path);
    ADD_FAILURE();
  } catch (const HelperError& error) {
    EXPECT_EQ(error.message, "not found: " + path);
  }
  // The list holds a tag, so this call has to store something, and it must fail rather than create
  // the file.
  EXPECT_THROW(writeFinderTags(attributes, path, Json::parse(R"([{"name":"A"}])")), HelperError);
}

// Another program's property-list reader sees exactly what Finder would store, and what such
// a program writes (in XML form) reads back here.
TEST_F(FinderTagsTest, InteroperatesWithPythonPlistlib) {
  const std::string path = makeFile("shared");
  // Binary property lists store ASCII and other text as different object types, so the list has
  // one name of each kind.
  writeFinderTags(attributes, path, Json::parse(R"([{"name":"Work","color":"red"},{"name":"标签"}])"));
  const std::string read = test::runPython(
      "import os, plistlib, sys\n"
      "b = os.getxattr(sys.argv[1], 'user.com.apple.metadata:_kMDItemUserTags')\n"
      "assert b.startswith(b'bplist00'), b[:8]\n"
      "print(repr(plistlib.loads(b)))\n",
      {path});
  EXPECT_EQ(read, "['Work\\n6', '标签']\n");

  test::runPython(
      "import os, plistlib, sys\n"
      "os.setxattr(sys.argv[1], 'user.com.apple.metadata:_kMDItemUserTags',\n"
      "            plistlib.dumps(['Home\\n4', 'Misc'], fmt=plistlib.FMT_XML))\n",
      {path});
  // The XML form must be accepted on reading although this code writes the binary one. 4 is blue,
  // and a string without a number has no colour.
  EXPECT_EQ(readFinderTags(attributes, path),
            Json::parse(R"([{"name":"Home","color":"blue"},{"name":"Misc","color":"none"}])"));
}

}  // namespace
}  // namespace mirl
