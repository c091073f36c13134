// The store kept in step with a real CalDAV/CardDAV server: Radicale on the loopback, vdirsyncer
// between it and the helper's folders, and a second synced copy that other programs change.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "helper_fixture.h"
#include "loopback_port.h"
#include "shell_command.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sends calendar items, reminders and contacts back and forth between the helper's own folders, a
// CalDAV/CardDAV server and a second synced copy, and checks what arrives at each end. The helper
// writes into its folders, the `mirl_*` pairs carry them to the server and the `mirror_*` pairs
// carry them on into `mirror`; edits made in `mirror` take the same way back. A change therefore
// shows up at the far end only after both groups of pairs have synced, the group nearest the
// change first. The server has to be running before the configuration is written, since its port
// goes into the URLs.
const fs::path itemsScript = fs::path(MIRL_TEST_SOURCE_DIR) / "dav_items.py";

// Radicale with its storage in `folder`, any user name accepted; stopped with the object.
class Radicale {
 public:
  Radicale(const fs::path& folder, const fs::path& scratch) : port_(test::freeLoopbackPort()) {
    const fs::path config = folder / "radicale.conf";
    // With `owner_only` a user reaches just the collections under their own name, so every client
    // has to log in under the same name to see the same items.
    test::writeText(config, "[server]\nhosts = 127.0.0.1:" + std::to_string(port_) +
                                "\n[auth]\ntype = none\n[rights]\ntype = owner_only\n[storage]\n"
                                "filesystem_folder = " + (folder / "collections").string() +
                                "\n[logging]\nlevel = warning\n");
    // `exec` puts Python in the subshell's place, so `$!` is the server's own pid and not that of
    // a shell around it. The server's output goes to the log, which leaves the pid as the only
    // text to parse.
    const std::string started = test::runShell(
        "( exec /usr/bin/python3 -m radicale -C " + test::shellQuoted(config.string()) + " >" +
            test::shellQuoted((folder / "radicale.log").string()) + " 2>&1 ) & echo $!",
        scratch);
    pid_ = std::stoi(started);
    // It is ready once it takes connections; a server that died gives up at once.
    for (int tries = 0; tries < 1200 && !test::acceptsOnLoopback(port_) && ::kill(pid_, 0) == 0; ++tries) {
      // At most 1200 waits of 50 ms, about a minute. Signal 0 delivers nothing and just tells
      // whether the process still exists.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Waits up to 200 times 25 ms, 5 seconds, for the process to go. It is a child of the shell that
  // started it, not of this test, so it is polled with signal 0 instead of `waitpid`.
  ~Radicale() {
    // `kill` takes 0 as the caller's process group and -1 as every process it may signal, so
    // neither may get through to it.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int tries = 0; tries < 200 && ::kill(pid_, 0) == 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  // A copy would signal the same pid a second time when destroyed.
  Radicale(const Radicale&) = delete;
  Radicale& operator=(const Radicale&) = delete;
  int port() const { return port_; }
  // Probes the port afresh. The constructor reports nothing when its wait ends without a
  // connection, so callers have to ask here.
  bool ready() const { return test::acceptsOnLoopback(port_); }

 private:
  int port_;
  int pid_ = -1;
};

struct CalDavSync : test::CalendarHelperTest {
  fs::path config = home.path() / "vdirsyncer.conf";
  fs::path mirror = home.path() / "mirror";
  // Empty until the test creates it, and `writeConfig` dereferences it. As a member of the derived
  // fixture it is destroyed, and the server stopped, before the inherited `home`.
  std::unique_ptr<Radicale> server;

  std::map<std::string, std::string> env() const {
    auto vars = test::CalendarHelperTest::env();
    vars["VDIRSYNCER_CONFIG"] = config.string();
    return vars;
  }
  // Sends a single request line and takes the first reply; `at(0)` throws when there is none.
  json call(const std::string& method, const json& params = json::object()) {
    return test::exchange({json{{"id", 1}, {"method", method}, {"params", params}}.dump()}, env()).at(0);
  }
  // Uses EXPECT because the ASSERT macros work only in functions returning void; a refused request
  // is recorded and the test runs on.
  json result(const std::string& method, const json& params = json::object()) {
    const json reply = call(method, params);
    EXPECT_EQ(reply["ok"], true) << method << " " << params << " " << reply;
    return reply["result"];
  }

  // The configuration docs/sync.md shows, with the copy in `mirror` as a second client.
  void writeConfig(const std::string& conflictResolution) {
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
    // Only filesystem storages have a file extension; for the server types the argument is ignored
    // and passed empty.
    const auto storage = [](const std::string& name, const std::string& type, const std::string& where,
                            const std::string& extension) {
      if (type == "filesystem") {
        return "[storage " + name + "]\ntype = \"filesystem\"\npath = \"" + where + "\"\nfileext = \"" + extension + "\"\n\n";
      }
      return "[storage " + name + "]\ntype = \"" + type + "\"\nurl = \"" + where +
             "\"\nusername = \"mirl\"\npassword = \"not-checked-by-this-server\"\n\n";
    };
    // "from a" and "from b" together take in collections that exist on just one side, which is how
    // the mirror, empty at first, receives the helper's calendars.
    const auto pair = [](const std::string& name, const std::string& local, const std::string& remote,
                         const std::string& extra) {
      return "[pair " + name + "]\na = \"" + local + "\"\nb = \"" + remote +
             "\"\ncollections = [\"from a\", \"from b\"]\n" + extra + "\n";
    };
    // An empty argument leaves the line out, so that vdirsyncer has no rule for conflicts and
    // reports them as errors.
    const std::string resolution = conflictResolution.empty() ? "" : "conflict_resolution = \"" + conflictResolution + "\"\n";
    // Both calendar pairs share the storage `dav_calendars`, which makes the server the meeting
    // point. Calling this again changes nothing but the conflict rule of the `mirl_*` pairs: the
    // status path stays, and with it vdirsyncer's record of the last sync.
    test::writeText(config,
                    "[general]\nstatus_path = \"" + (home.path() / "status").string() + "/\"\n\n" +
                        pair("mirl_calendars", "mirl_calendars_local", "dav_calendars",
                             "metadata = [\"displayname\", \"color\"]\n" + resolution) +
                        storage("mirl_calendars_local", "filesystem", (tree / "dav").string() + "/", ".ics") +
                        storage("dav_calendars", "caldav", url, "") +
                        pair("mirl_contacts", "mirl_contacts_local", "dav_contacts", resolution) +
                        storage("mirl_contacts_local", "filesystem", (data / "contacts").string() + "/", ".vcf") +
                        storage("dav_contacts", "carddav", url, "") +
                        pair("mirror_calendars", "mirror_calendars_local", "dav_calendars",
                             "metadata = [\"displayname\", \"color\"]\nconflict_resolution = \"b wins\"\n") +
                        storage("mirror_calendars_local", "filesystem", (mirror / "calendars").string() + "/", ".ics") +
                        pair("mirror_contacts", "mirror_contacts_local", "dav_contacts", "") +
                        storage("mirror_contacts_local", "filesystem", (mirror / "contacts").string() + "/", ".vcf"));
  }

  // HOME points into the test's folder so that the tools don't pick up the user's own settings.
  // The exports come before the command, so they hold for each part of a pipeline.
  std::string run(const std::string& command) {
    return test::runShell("export HOME=" + test::shellQuoted(home.path().string()) +
                              " TZ=Europe/Berlin VDIRSYNCER_CONFIG=" + test::shellQuoted(config.string()) + "; " +
                              command,
                          home.path());
  }
  // vdirsyncer's exit status for `sync` of the pairs, without failing the test on its own.
  int syncStatus(const std::string& pairs) {
    // The sync's own output is discarded, so the status is all there is to parse, and the closing
    // `echo` lets the shell itself end with 0.
    const std::string out = run("vdirsyncer sync " + pairs + " >/dev/null 2>&1; echo $?");
    return std::stoi(out);
  }
  // Discovery comes first because `sync` refuses collections it has not yet discovered, and `yes`
  // answers its questions about creating missing ones. `metasync` is a step of its own, as `sync`
  // moves items but not names and colors.
  void sync(const std::string& pairs) {
    run("yes 2>/dev/null | vdirsyncer discover " + pairs + " >/dev/null");
    run("vdirsyncer sync " + pairs + " >/dev/null");
    run("vdirsyncer metasync " + pairs + " >/dev/null");
  }
  void syncOurs() { sync("mirl_calendars mirl_contacts"); }
  void syncMirror() { sync("mirror_calendars mirror_contacts"); }

  // The script's exit status becomes text through `&& echo same`. The comparison is exact, so any
  // other output counts as different.
  bool sameItem(const fs::path& a, const fs::path& b) {
    return run("/usr/bin/python3 " + test::shellQuoted(itemsScript.string()) + " same " +
               test::shellQuoted(a.string()) + " " + test::shellQuoted(b.string()) + " && echo same") == "same\n";
  }
  void retitle(const fs::path& file, const std::string& title) {
    run("/usr/bin/python3 " + test::shellQuoted(itemsScript.string()) + " retitle " +
        test::shellQuoted(file.string()) + " " + test::shellQuoted(title));
  }

  // The one file in `folder` (recursively) whose text holds `needle`; empty when none.
  static fs::path fileHolding(const fs::path& folder, const std::string& needle) {
    // With an error code a missing folder gives the end iterator instead of an exception, so it
    // reads as nothing found.
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->is_regular_file() && test::readText(it->path()).find(needle) != std::string::npos) return it->path();
    }
    return {};
  }
};

TEST_F(CalDavSync, ItemsGoUpComeBackChangedAndAreDeletedThroughTheServer) {
  server = std::make_unique<Radicale>(home.path(), home.path());
  ASSERT_TRUE(server->ready()) << test::readText(home.path() / "radicale.log");
  writeConfig("a wins");
  test::writeText(data / "privacy.json", R"({"calendar":{"state":"authorized"},"reminders":{"state":"authorized"},)"
                                         R"("contacts":{"state":"authorized"}})");
  result("calendar.status");
  fs::create_directories(tree / "dav");

  std::string accountId;
  const json sources = result("calendar.sources");
  // The account is recognized by the host part of the URL in the vdirsyncer configuration.
  for (const json& source : sources["sources"]) {
    if (source["name"] == "127.0.0.1") {
      accountId = source["id"];
      EXPECT_EQ(source["type"], "caldav");
    }
  }
  ASSERT_FALSE(accountId.empty());
  const json team = result("calendar.calendars.create", {{"name", "Team"}, {"source_id", accountId}});
  const json chores = result("reminders.lists.create", {{"name", "Chores"}, {"source_id", accountId}});
  EXPECT_EQ(team["type"], "caldav");
  // A second event and contact keep the calendar and the book from being emptied by the deletion below, which
  // vdirsyncer would refuse to pass on without --force-delete.
  result("calendar.events.create", {{"title", "Retro"}, {"calendar", team["id"]}, {"start", "2025-03-07T15:00"}});
  const json event = result("calendar.events.create", {{"title", "Standup"}, {"calendar", team["id"]},
                                                      {"start", "2025-03-03T09:00"}, {"notes", "Room 4"}});
  const json reminder = result("reminders.items.create", {{"title", "Buy milk"}, {"list", chores["id"]},
                                                         {"due", "2025-03-04"}});
  const json contact = result("contacts.create", {{"firstName", "Ada"}, {"lastName", "Lovelace"},
                                                  {"emails", {{{"label", "work"}, {"value", "ada@example.org"}}}}});
  result("contacts.create", {{"firstName", "Grace"}, {"lastName", "Hopper"}});
  ASSERT_TRUE(event.contains("event_id") && reminder.contains("reminder_id") && contact.contains("id"))
      << event << reminder << contact;

  syncOurs();
  syncMirror();
  // Every item came back through the server with the same properties.
  for (const std::string& needle : {std::string("Standup"), std::string("Buy milk"), std::string("Lovelace")}) {
    // Contacts are kept apart from the calendar tree; events and reminders both lie under `dav`.
    const fs::path ours = fileHolding(needle == "Lovelace" ? data / "contacts" : tree / "dav", needle);
    const fs::path theirs = fileHolding(mirror, needle);
    ASSERT_FALSE(ours.empty() || theirs.empty()) << needle;
    EXPECT_TRUE(sameItem(ours, theirs)) << needle;
  }
  EXPECT_EQ(test::readText(fileHolding(mirror / "calendars", "Standup").parent_path() / "displayname"), "Team");

  // Other programs change the copy; the change comes down to the helper.
  const fs::path mirroredEvent = fileHolding(mirror / "calendars", "Standup");
  retitle(mirroredEvent, "Standup moved");
  const fs::path todoman = home.path() / "todoman.py";
  test::writeText(todoman, "path = \"" + (mirror / "calendars").string() + "/*\"\ncache_path = \"" +
                               (home.path() / "todoman.sqlite3").string() + "\"\ndate_format = \"%Y-%m-%d\"\n"
                               "time_format = \"%H:%M\"\ndefault_due = 0\n");
  const json todos = json::parse(run("todoman --color never -c " + test::shellQuoted(todoman.string()) +
                                     " --porcelain list --status ANY"));
  ASSERT_EQ(todos.size(), 1u) << todos;
  run("todoman --color never -c " + test::shellQuoted(todoman.string()) + " done " +
      std::to_string(todos[0]["id"].get<int>()) + " >/dev/null");
  // The changes began in the mirror this time, so it syncs first.
  syncMirror();
  syncOurs();
  // The window ends before Retro on March 7, which leaves one event although the calendar holds
  // two.
  const json listed = result("calendar.events.list", {{"start", "2025-03-03"}, {"end", "2025-03-04"}});
  ASSERT_EQ(listed["events"].size(), 1u) << listed;
  EXPECT_EQ(listed["events"][0]["title"], "Standup moved");
  // The notes were never touched in the mirror, so they must survive the change of title.
  EXPECT_EQ(listed["events"][0]["notes"], "Room 4");
  const json got = result("reminders.items.get", {{"reminder_id", reminder["reminder_id"]}});
  EXPECT_EQ(got["completed"], true) << got;

  // Both sides change the event before the next sync. Without a rule vdirsyncer refuses to pick
  // one and leaves both as they are; with "a wins" the helper's side is kept everywhere.
  const std::string eventId = listed["events"][0]["event_id"];
  result("calendar.events.update", {{"event_id", eventId}, {"title", "Ours"}});
  retitle(fileHolding(mirror / "calendars", "Standup moved"), "Theirs");
  // Puts "Theirs" on the server while "Ours" is still only in the helper's folder, so both sides
  // of `mirl_calendars` have changed since their last sync.
  syncMirror();
  writeConfig("");
  // Uses `syncStatus` because this sync is meant to fail.
  EXPECT_NE(syncStatus("mirl_calendars"), 0);
  EXPECT_EQ(result("calendar.events.get", {{"event_id", eventId}})["title"], "Ours");
  EXPECT_FALSE(fileHolding(mirror / "calendars", "Theirs").empty());
  writeConfig("a wins");
  // The same conflict is still pending and is now settled for side a, the helper's folder.
  EXPECT_EQ(syncStatus("mirl_calendars"), 0);
  syncMirror();
  EXPECT_TRUE(fileHolding(mirror / "calendars", "Theirs").empty());
  EXPECT_FALSE(fileHolding(mirror / "calendars", "Ours").empty());

  // Deleting through the helper removes the items from the server.
  result("calendar.events.delete", {{"event_id", eventId}, {"confirmed", true}});
  result("contacts.delete", {{"id", contact["id"]}, {"confirmed", true}});
  // The deletion reaches the server here, and the mirror only with the sync after it.
  syncOurs();
  syncMirror();
  EXPECT_TRUE(fileHolding(mirror / "calendars", "Ours").empty());
  EXPECT_TRUE(fileHolding(mirror / "contacts", "Lovelace").empty());
  EXPECT_FALSE(fileHolding(mirror / "calendars", "Retro").empty()) << "what was not deleted stays";
  EXPECT_FALSE(fileHolding(mirror / "calendars", "Buy milk").empty());
  EXPECT_FALSE(fileHolding(mirror / "contacts", "Hopper").empty());
}

}  // namespace
}  // namespace mirl
