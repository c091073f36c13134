// Another program (a sync client, an editor, khal or khard) writes or deletes an item file while
// a helper changes it: its finished change is never written over and a file it deleted never
// comes back. The privacy file likewise keeps a revocation written during a request.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "other_program.h"
#include "sharing_fixture.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sets the line `name` of the file to `value` as another program does: read, change, write,
// again until its write is in the file.
void changeLine(const fs::path& path, const std::string& name, const std::string& value,
                const std::string& component, Writer how) {
  for (;;) {
    const std::string now = readText(path);
    if (now.empty()) continue;  // between another writer's steps
    std::string next = withLine(now, name, value, component);
    // Always longer than it was, so that a write in place leaves nothing of the old text behind
    // and a reader can tell from the size that it read while the write went on.
    if (next.size() <= now.size()) {
      next = withLine(now, name, value + std::string(now.size() - next.size() + 1, '.'), component);
    }
    if (otherProgramWrites(path, next, how)) return;
  }
}

// Where the other program's step falls in round `round`: a little later each round, so that
// the rounds sweep it across the helper's reading and writing, however fast either is.
std::chrono::microseconds delayOf(int round) { return std::chrono::microseconds(150 * (round % 12)); }

struct Case {
  const char* name;
  bool contact;
  Writer how;
};

// Named in test output by its name.
inline void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class AnotherProgramWrites : public SharedDataTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AnotherProgramWrites, ItsFinishedChangeIsNeverWrittenOver) {
  const Case& c = GetParam();
  Session helper(env());
  const json made = c.contact ? helper.result("contacts.create", {{"firstName", "Other"}, {"note", "start"}})
                              : helper.result("calendar.events.create", {{"title", "Other"},
                                                                         {"start", "2024-05-03T10:00:00Z"},
                                                                         {"notes", "start"}});
  const std::string id = made[c.contact ? "id" : "event_id"];
  const fs::path file = fileOf(data / (c.contact ? "contacts" : "calendars"), id);
  ASSERT_FALSE(file.empty());
  const std::string line = c.contact ? "NOTE" : "DESCRIPTION";
  const std::string component = c.contact ? "VCARD" : "VEVENT";
  for (int round = 0; round < 60; ++round) {
    const std::string theirs = "theirs " + std::to_string(round);
    const long long sent = c.contact
                               ? helper.send("contacts.update", {{"id", id}, {"jobTitle", "mine " + std::to_string(round)}})
                               : helper.send("calendar.events.update",
                                             {{"event_id", id}, {"location", "mine " + std::to_string(round)}});
    std::this_thread::sleep_for(delayOf(round));
    changeLine(file, line, theirs, component, c.how);
    const json reply = helper.reply(sent);
    EXPECT_EQ(reply["ok"], true) << reply;
    ASSERT_TRUE(lineValue(readText(file), line).starts_with(theirs))
        << "round " << round << ": the other program's change was written over:\n" << readText(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, AnotherProgramWrites,
                         ::testing::Values(Case{"EventRenamed", false, Writer::renamed},
                                           Case{"EventInPlace", false, Writer::inPlace},
                                           Case{"ContactRenamed", true, Writer::renamed},
                                           Case{"ContactInPlace", true, Writer::inPlace}),
                         [](const auto& info) { return std::string(info.param.name); });

class AnotherProgramDeletes : public SharedDataTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AnotherProgramDeletes, TheDeletedFileNeverComesBack) {
  const bool contact = GetParam();
  Session helper(env());
  for (int round = 0; round < 40; ++round) {
    const json made = contact ? helper.result("contacts.create", {{"firstName", "Gone" + std::to_string(round)}})
                              : helper.result("calendar.events.create",
                                              {{"title", "Gone"}, {"start", "2024-05-03T10:00:00Z"}});
    const std::string id = made[contact ? "id" : "event_id"];
    const fs::path file = fileOf(data / (contact ? "contacts" : "calendars"), id);
    ASSERT_FALSE(file.empty());
    const long long sent = contact ? helper.send("contacts.update", {{"id", id}, {"note", "late"}})
                                   : helper.send("calendar.events.update", {{"event_id", id}, {"notes", "late"}});
    std::this_thread::sleep_for(delayOf(round));
    fs::remove(file);  // as vdirsyncer does after a deletion on the server
    const json reply = helper.reply(sent);
    if (reply["ok"] != true) {
      EXPECT_EQ(reply["error"]["code"], "invalid_args") << reply;
      EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with("No ")) << reply;
    }
    ASSERT_FALSE(fs::exists(file)) << "round " << round << ": the deleted file was written back";
  }
}

INSTANTIATE_TEST_SUITE_P(Items, AnotherProgramDeletes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Contact" : "Event"; });

TEST_F(SharedDataTest, ARevocationWrittenDuringAPermissionRequestStays) {
  const fs::path privacy = data / "privacy.json";
  Session helper(env());
  for (int round = 0; round < 100; ++round) {
    writeText(privacy, R"({"contacts":{"state":"authorized"},"calendar":{"answer":"allow"}})");
    const long long sent = helper.send("permissions.request", {{"kind", "calendar"}});
    std::this_thread::sleep_for(delayOf(round) / 3);
    const fs::path temporary = data / ".other-program.tmp";
    writeText(temporary, R"({"contacts":{"state":"authorized"},"calendar":{"state":"denied"}})");
    fs::rename(temporary, privacy);
    const json reply = helper.reply(sent);
    EXPECT_EQ(reply["ok"], true) << reply;
    ASSERT_NE(readText(privacy).find("denied"), std::string::npos)
        << "round " << round << ": the revocation was written over: " << readText(privacy);
    EXPECT_EQ(helper.result("permissions.status")["calendar"], "denied") << "round " << round;
  }
}

}  // namespace
}  // namespace mirl::test
