// The picture libraries are loaded by the built helper from its module on first use: found
// beside the program or where it is installed, and a clear error for the requests that need
// them when it is missing or broken, while every other method keeps working.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helper_process.h"
#include "vision_fixtures.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* moduleName = "mirl-mac-helper-pictures.so";

// The built helper copied into <root>/bin, with its picture module wherever a case puts it.
struct CopiedHelper {
  test::TempDir root;
  fs::path program = root.path() / "bin" / "mirl-mac-helper";

  CopiedHelper() {
    fs::create_directories(program.parent_path());
    fs::copy_file(test::helperBinary(), program);
    fs::permissions(program, fs::perms::owner_all);
  }

  fs::path installedModule() const { return root.path() / "lib" / "mirl-mac-helper" / moduleName; }

  // Replies to OCR of a picture, icons of a folder, OCR again and the battery, by id.
  std::vector<json> ask() const {
    test::HelperProcess helper({{"XDG_DATA_HOME", (root.path() / "data").string()}}, program);
    const json ocr = {{"path", test::visionFixture("blank.png").string()}};
    helper.request(1, "vision.ocr", ocr);
    helper.request(2, "icons.files", {{"paths", {root.path().string()}}, {"size", 32}});
    helper.request(3, "vision.ocr", ocr);
    helper.request(4, "battery.status");
    helper.closeInput();
    std::vector<json> replies(5);
    for (int i = 0; i < 4; ++i) {
      const auto reply = helper.readReply();
      if (!reply) break;
      replies.at((*reply)["id"].get<std::size_t>()) = *reply;
    }
    EXPECT_EQ(helper.wait(), 0);
    return replies;
  }
};

std::string errorOf(const json& reply) {
  if (!reply.contains("error")) return "no error: " + reply.dump();
  return reply["error"]["code"].get<std::string>() + ": " + reply["error"]["message"].get<std::string>();
}

TEST(PictureModule, AMissingModuleFailsOnlyTheRequestsThatNeedIt) {
  const CopiedHelper copied;
  const std::vector<json> replies = copied.ask();
  const std::string expected = "execution_failed: The picture libraries could not be loaded: " +
                               std::string(moduleName) + " is missing (looked for " +
                               (copied.program.parent_path() / moduleName).string() + ", " +
                               copied.installedModule().string() + ")";
  EXPECT_EQ(errorOf(replies[1]), expected);
  EXPECT_EQ(errorOf(replies[2]), expected);
  EXPECT_EQ(errorOf(replies[3]), expected);
  EXPECT_EQ(replies[4]["ok"], true) << replies[4].dump();
}

TEST(PictureModule, AModuleThatCannotBeLoadedSaysWhy) {
  const CopiedHelper copied;
  std::ofstream(copied.program.parent_path() / moduleName) << "not a shared object";
  const std::vector<json> replies = copied.ask();
  const std::string message = errorOf(replies[1]);
  EXPECT_TRUE(message.starts_with("execution_failed: The picture libraries could not be loaded: " +
                                  (copied.program.parent_path() / moduleName).string() + ": "))
      << message;
  EXPECT_EQ(errorOf(replies[2]), message);
  EXPECT_EQ(replies[4]["ok"], true) << replies[4].dump();
}

TEST(PictureModule, AnInstalledModuleIsFoundBesideTheProgramsFolder) {
  const CopiedHelper copied;
  fs::create_directories(copied.installedModule().parent_path());
  fs::copy_file(test::helperBinary().parent_path() / moduleName, copied.installedModule());
  const std::vector<json> replies = copied.ask();
  ASSERT_EQ(replies[1]["ok"], true) << replies[1].dump();
  EXPECT_EQ(replies[1]["result"]["lineCount"], 0);
  ASSERT_EQ(replies[2]["ok"], true) << replies[2].dump();
  EXPECT_EQ(replies[2]["result"]["icons"].size(), 1u);
  EXPECT_EQ(replies[3]["ok"], true) << replies[3].dump();
}

}  // namespace
}  // namespace mirl
