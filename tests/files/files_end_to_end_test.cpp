// The built helper answering tag, volume, icon, footprint and battery requests on this machine.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "helper_process.h"
#include "python_runner.h"

namespace mirl {
namespace {

using nlohmann::json;

// Sends single requests to the built helper and checks the JSON that comes back, using Python or
// the running system as a second opinion. A new process serves each request, so only what is on
// disk carries over from one call to the next, as when tags are set and then read. The shared
// request function also requires exit status 0 and an empty error stream, so every test checks
// these too, even where the reply is an error. A reply that never came is passed on as null JSON.
json ask(const std::string& method, const json& params) {
  test::HelperProcess helper;
  helper.request(1, method, params);
  std::optional<json> reply = helper.readReply();
  // The input is closed before the wait, since a helper still expecting requests would have no
  // reason to end.
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(helper.standardError(), "") << method;  // no library chatter, nothing logged
  return reply.value_or(json());
}

TEST(FilesEndToEnd, SetsTagsThatOtherProgramsReadAndReportsMissingPaths) {
  test::TempDir dir;
  const std::string file = (dir.path() / "report.txt").string();
  const std::string missing = (dir.path() / "missing.txt").string();
  std::ofstream(file) << "x";

  // The name has spaces around it and the second tag has no colour, so the reply shows the
  // normalised form: trimmed, with the colour "none" filled in.
  const json set = ask("files.tags.set",
                       {{"path", file}, {"tags", json::parse(R"([{"name":" Work ","color":"red"},{"name":"Later"}])")}});
  ASSERT_EQ(set["ok"], true) << set.dump();
  EXPECT_EQ(set["result"]["tags"], json::parse(R"([{"name":"Work","color":"red"},{"name":"Later","color":"none"}])"));
  // Python reads the attribute independently. The first eight bytes show that the binary form was
  // written, and the list shows the storage rule: name, line break and colour number (6 for red),
  // or the name alone without a colour.
  EXPECT_EQ(test::runPython("import os, plistlib, sys\n"
                            "b = os.getxattr(sys.argv[1], 'user.com.apple.metadata:_kMDItemUserTags')\n"
                            "print(b[:8].decode(), plistlib.loads(b))\n",
                            {file}),
            "bplist00 ['Work\\n6', 'Later']\n");

  // A missing path gets an error entry of its own, in request order, and does not fail the whole
  // request.
  const json got = ask("files.tags.get", {{"paths", {file, missing}}});
  ASSERT_EQ(got["result"]["results"].size(), 2u);
  EXPECT_EQ(got["result"]["results"][0]["tags"].size(), 2u);
  EXPECT_EQ(got["result"]["results"][1], json({{"path", missing}, {"error", "not found: " + missing}}));

  EXPECT_EQ(ask("files.tags.set", {{"path", file}, {"tags", json::array()}})["result"]["tags"], json::array());
  // The attribute is already gone here, so removing all tags must also succeed when there is
  // nothing to remove.
  EXPECT_EQ(ask("files.tags.set", {{"path", file}, {"tags", json::array()}})["ok"], true);
}

TEST(FilesEndToEnd, RefusesMissingParameters) {
  struct Case {
    const char* method;
    json params;
    const char* message;
  };
  // The path /tmp exists, so in the rows that use it only the tags can be at fault. A string in
  // place of the list counts as missing, while a list of plain strings gets a message of its own.
  const Case cases[] = {
      {"files.tags.get", json::object(), "paths is required"},
      {"files.tags.get", {{"paths", json::array()}}, "paths is required"},
      {"files.tags.set", {{"tags", json::array()}}, "path is required"},
      {"files.tags.set", {{"path", "/tmp"}, {"tags", "Work"}}, "tags is required (an empty list removes all tags)"},
      {"files.tags.set", {{"path", "/tmp"}, {"tags", {"Red", "Project X"}}},
       "tags holds no tag object: pass objects such as {\"name\": \"Work\", \"color\": \"red\"}, or an empty "
       "list to remove all tags"},
      {"files.tags.set", {{"path", "/tmp"}, {"tags", json::parse(R"([{"name":"A","color":"Red"}])")}},
       "unknown tag color Red; use one of none, gray, green, purple, blue, yellow, red, orange"},
  };
  for (const Case& c : cases) {
    const json reply = ask(c.method, c.params);
    EXPECT_EQ(reply["error"]["code"], "invalid_args") << c.params.dump();
    EXPECT_EQ(reply["error"]["message"], c.message) << c.params.dump();
  }
}

TEST(FilesEndToEnd, VolumesIncludeTheRootFileSystem) {
  const json reply = ask("files.volumes", json::object());
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  // Counting instead of stopping at the first match also catches a root that is listed twice.
  int roots = 0;
  for (const json& volume : reply["result"]["volumes"]) {
    if (volume["isRoot"] == true && volume["mountPoint"] == "/") ++roots;
  }
  EXPECT_EQ(roots, 1) << reply.dump();
}

TEST(FilesEndToEnd, IconsAreDecodablePngsOfTheAskedSize) {
  test::TempDir dir;
  const std::string file = (dir.path() / "notes.txt").string();
  std::ofstream(file) << "hello";
  struct Case {
    json size;
    int expected;
  };
  // A size within the limits is kept (40), others are clamped (8 becomes 16, 2000 becomes 512),
  // and with no size the icon is 96 pixels wide.
  const Case cases[] = {{40, 40}, {8, 16}, {2000, 512}, {nullptr, 96}};
  for (const Case& c : cases) {
    // The middle path does not exist and is left out of the answer without an error, so three
    // paths give two icons and the folder is at index 1.
    json params = {{"paths", {file, (dir.path() / "missing").string(), dir.path().string()}}};
    // The null row leaves the key out altogether, which is what brings in the default.
    if (!c.size.is_null()) params["size"] = c.size;
    const json reply = ask("icons.files", params);
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    const json& icons = reply["result"]["icons"];
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0]["path"], file);
    EXPECT_EQ(icons[0]["mimeType"], "image/png");
    EXPECT_EQ(icons[1]["path"], dir.path().string());
    for (const json& icon : icons) {
      // Image.open reads little more than the header, so image.load() is needed to prove that the
      // pixels decode. With validate=True, characters outside the base64 alphabet are an error
      // instead of being skipped.
      const std::string decoded = test::runPython(
          "import base64, io, sys\nfrom PIL import Image\n"
          "image = Image.open(io.BytesIO(base64.b64decode(sys.stdin.read(), validate=True)))\n"
          "image.load()\nprint(image.format, image.width, image.height, image.mode)\n",
          {}, icon["data"].get<std::string>());
      const std::string side = std::to_string(c.expected);
      EXPECT_EQ(decoded, "PNG " + side + " " + side + " RGBA\n");
    }
  }
}

TEST(FilesEndToEnd, FootprintLooksOnlyAtUsableIdsAndLeavesOutEndedProcesses) {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the test process, which could
  // otherwise print test output twice. The wait that follows reaps the child, so its id no longer
  // names a process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);

  // 1.9 is cut to process 1; the string, the negative number and zero are ignored, and the reaped
  // child has no entry. That leaves process 1 and this test, hence the size of 2 below.
  const json reply = ask("process.footprint", {{"pids", json::array({1.9, "12", -5, 0, child, ::getpid()})}});
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  const json& footprints = reply["result"]["footprints"];
  EXPECT_TRUE(footprints.contains("1"));
  EXPECT_FALSE(footprints.contains(std::to_string(child)));
  ASSERT_TRUE(footprints.contains(std::to_string(::getpid())));
  EXPECT_GT(footprints[std::to_string(::getpid())].get<long long>(), 0);
  EXPECT_EQ(footprints.size(), 2u);
}

TEST(FilesEndToEnd, BatteryStatusAnswersWithEveryKey) {
  const json reply = ask("battery.status", json::object());
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  // The keys must be present on a machine without a battery too, so callers need not test for
  // them.
  for (const char* key : {"has_battery", "batteries", "providing_power_source", "low_power_mode", "thermal_state"}) {
    EXPECT_TRUE(reply["result"].contains(key)) << key;
  }
  // Comparing the two fields with each other lets the test run on machines with and without a
  // battery.
  EXPECT_EQ(reply["result"]["has_battery"], !reply["result"]["batteries"].empty());
}

}  // namespace
}  // namespace mirl
