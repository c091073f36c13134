// What the Finder-tag and icon methods rely on of extended attributes, property lists and file
// icons, run against each backend.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <variant>

#include "helper_process.h"
#include "platform/extended_attributes.h"
#include "platform/icon_service.h"
#include "platform/linux/system/gtk_icon_service.h"
#include "platform/linux/system/xattr_attributes.h"
#include "platform/property_list.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

// ---- ExtendedAttributes ----

struct AttributesBackend {
  std::string name;
  // Called by the fixture for each test, so no backend object is shared between tests.
  std::function<std::shared_ptr<ExtendedAttributes>()> make;
};
// Test names show the backend by its name.
void PrintTo(const AttributesBackend& backend, std::ostream* out) { *out << backend.name; }

class ExtendedAttributesContract : public ::testing::TestWithParam<AttributesBackend> {
 protected:
  test::TempDir dir;
  // Members are built in the order they are declared, so dir exists before file derives its path
  // from it.
  std::shared_ptr<ExtendedAttributes> attributes = GetParam().make();
  std::string file = (dir.path() / "report.txt").string();
  static constexpr const char* kTags = "com.apple.metadata:_kMDItemUserTags";

  void SetUp() override {
    test::writeText(file, "text\n");
    // The probe tells a file system without extended attributes apart from a broken backend: only
    // ENOTSUP skips, and after any other error the tests still run and report it themselves. The
    // file is written first because setting an attribute on a missing path answers ENOENT.
    if (attributes->set(file, "com.mirl.probe", "x") == ENOTSUP) {
      GTEST_SKIP() << "the file system under " << dir.path() << " keeps no extended attributes";
    }
  }
};

TEST_P(ExtendedAttributesContract, ASetValueReadsBackByteForByteUntilRemoved) {
  // The length is given because the value holds a NUL, at which a plain literal would be cut to 8
  // bytes: 8 for "bplist00", then the NUL, 0x01, 0xff and the 5 bytes of " tags" make 16.
  const std::string value("bplist00\0\x01\xff tags", 16);
  EXPECT_EQ(attributes->set(file, kTags, value), 0);
  // get answers a string on success and an errno value on failure. Comparing the whole variant
  // checks which of the two came back as well as its content.
  EXPECT_EQ(attributes->get(file, kTags), (std::variant<std::string, int>(value)));
  // Replacing 16 bytes with 7 shows that set overwrites the whole value: a tail left over from the
  // longer one would make the next comparison fail.
  EXPECT_EQ(attributes->set(file, kTags, "shorter"), 0);
  EXPECT_EQ(attributes->get(file, kTags), (std::variant<std::string, int>(std::string("shorter"))));
  EXPECT_EQ(attributes->remove(file, kTags), 0);
  const auto gone = attributes->get(file, kTags);
  ASSERT_TRUE(std::holds_alternative<int>(gone));
  // Systems number this error differently (ENODATA on Linux, ENOATTR on macOS), so the tests ask
  // isMissingAttributeError instead of comparing with one constant.
  EXPECT_TRUE(isMissingAttributeError(std::get<int>(gone)));
  // Removing an attribute that is already gone is reported as an error, not as a quiet success.
  EXPECT_TRUE(isMissingAttributeError(attributes->remove(file, kTags)));
}

TEST_P(ExtendedAttributesContract, LinksAreFollowedAndMissingFilesAnswerENOENT) {
  const std::string link = (dir.path() / "link").string();
  fs::create_symlink(file, link);
  EXPECT_EQ(attributes->set(link, kTags, "via link"), 0);
  // Written through the link but read through the target, so a value stored on the link itself
  // would not be found here.
  EXPECT_EQ(attributes->get(file, kTags), (std::variant<std::string, int>(std::string("via link"))));
  const std::string missing = (dir.path() / "missing").string();
  EXPECT_EQ(attributes->get(missing, kTags), (std::variant<std::string, int>(ENOENT)));
  // set must not create the file it is pointed at; like get and remove it answers ENOENT.
  EXPECT_EQ(attributes->set(missing, kTags, "x"), ENOENT);
  EXPECT_EQ(attributes->remove(missing, kTags), ENOENT);
}

TEST_P(ExtendedAttributesContract, AttributesOfOneFileAreKeptApart) {
  EXPECT_EQ(attributes->set(file, kTags, "tags"), 0);
  EXPECT_EQ(attributes->set(file, "com.apple.FinderInfo", std::string(32, '\0')), 0);
  // Dropping the second attribute must leave the first intact, which a backend rewriting all of a
  // file's attributes together could get wrong.
  EXPECT_EQ(attributes->remove(file, "com.apple.FinderInfo"), 0);
  EXPECT_EQ(attributes->get(file, kTags), (std::variant<std::string, int>(std::string("tags"))));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ExtendedAttributesContract,
    ::testing::Values(AttributesBackend{"Xattr", [] { return std::make_shared<XattrAttributes>(); }}),
    [](const auto& info) { return info.param.name; });

// ---- PropertyList ----

struct PropertyListBackend {
  std::string name;
  std::function<std::string(const std::vector<std::string>&)> encode;
  // Gives nullopt for whatever is not an array of strings; an empty array is a valid result and
  // stays distinct from that.
  std::function<std::optional<std::vector<std::string>>(const std::string&)> parse;
};
// Test names show the backend by its name.
void PrintTo(const PropertyListBackend& backend, std::ostream* out) { *out << backend.name; }

// Needs no members, since a backend here is just a pair of functions without state.
class PropertyListContract : public ::testing::TestWithParam<PropertyListBackend> {};

TEST_P(PropertyListContract, EncodedStringArraysParseBackAsBinaryPropertyLists) {
  // The first element spells out its type so that the list's element type can be deduced; the bare
  // braces after it convert to it. The cases are an empty array, strings with a newline inside,
  // and text that is not ASCII beside a 300-byte string, whose length no longer fits in one byte
  // of the binary format.
  for (const std::vector<std::string>& strings :
       {std::vector<std::string>{}, {"Red\n6", "Work"}, {"Ünïcødé 标签 🏷️", std::string(300, 'x')}}) {
    const std::string bytes = GetParam().encode(strings);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(bytes.rfind("bplist00", 0), 0u);
    // For the empty array this needs an engaged optional holding an empty vector; nullopt would
    // not compare equal.
    EXPECT_EQ(GetParam().parse(bytes), strings);
  }
}

TEST_P(PropertyListContract, XmlParsesTooAndOtherShapesDoNot) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><array>"
      "<string>Green\n2</string><string>Home</string></array></plist>\n";
  // The line break inside the first string is content and must come through untrimmed.
  EXPECT_EQ(GetParam().parse(xml), (std::vector<std::string>{"Green\n2", "Home"}));
  EXPECT_EQ(GetParam().parse("not a property list"), std::nullopt);
  // One element of another type rejects the whole array; returning just "a" would hide that
  // something was dropped.
  EXPECT_EQ(GetParam().parse("<plist version=\"1.0\"><array><string>a</string><integer>1</integer></array></plist>"),
            std::nullopt);
  EXPECT_EQ(GetParam().parse("<plist version=\"1.0\"><dict/></plist>"), std::nullopt);
  EXPECT_EQ(GetParam().parse(""), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Backends, PropertyListContract,
                         ::testing::Values(PropertyListBackend{"Libplist", encodeBinaryStringArray, parseStringArray}),
                         [](const auto& info) { return info.param.name; });

// ---- IconService ----

struct IconBackend {
  std::string name;
  std::function<std::shared_ptr<IconService>()> make;
};
// Test names show the backend by its name.
void PrintTo(const IconBackend& backend, std::ostream* out) { *out << backend.name; }

// Reads four bytes, most significant first, as PNG stores its integers. The cast keeps bytes from
// 0x80 up from being sign-extended: 00 00 00 80 gives 128, where a signed char would turn the
// result into 0xFFFFFF80. Reading past the end throws, because at() checks its index.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

class IconServiceContract : public ::testing::TestWithParam<IconBackend> {
 protected:
  test::TempDir dir;
  std::shared_ptr<IconService> icons = GetParam().make();
};

TEST_P(IconServiceContract, AnythingThatExistsHasASquarePngIcon) {
  const fs::path file = dir.path() / "notes.txt";
  test::writeText(file, "text\n");
  fs::create_directory(dir.path() / "folder");
  for (const fs::path& path : {file, dir.path() / "folder"}) {
    EXPECT_TRUE(icons->exists(path.string()));
    for (const int size : {32, 128}) {
      const auto png = icons->drawPng(path.string(), size);
      ASSERT_TRUE(png) << path;
      // Signature (8 bytes), chunk length (4), chunk type (4), width (4) and height (4) fill the
      // first 24 bytes. Asserting the size first keeps the reads at 16 and 20 inside the string.
      ASSERT_GT(png->size(), 24u);
      EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
      EXPECT_EQ(bigEndian(*png, 16), static_cast<std::uint32_t>(size));  // IHDR width
      EXPECT_EQ(bigEndian(*png, 20), static_cast<std::uint32_t>(size));  // and height
    }
  }
}

TEST_P(IconServiceContract, NothingAtThePathDoesNotExist) {
  EXPECT_FALSE(icons->exists((dir.path() / "missing").string()));
  const fs::path dangling = dir.path() / "dangling";
  fs::create_symlink(dir.path() / "missing", dangling);
  // The link itself is there but its target is not, so exists has to follow links to answer false.
  EXPECT_FALSE(icons->exists(dangling.string()));
}

INSTANTIATE_TEST_SUITE_P(Backends, IconServiceContract,
                         ::testing::Values(IconBackend{"Gtk", [] { return std::make_shared<GtkIconService>(); }}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirl
