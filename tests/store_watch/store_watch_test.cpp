// One running helper sees, at its next request, every change another program finished before it
// (files written, renamed, removed; calendar folders made, moved and removed; metadata changed),
// with the kernel's reports, after its queue overflowed, and without them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "../calendar/tree_fixture.h"
#include "helper_process.h"
#include "shell_command.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// There is no due date and no status, so the item counts as open. Titles of equal length give
// files of equal size, which the reminder test uses to change a file without changing its size.
std::string todoFile(const std::string& uid, const std::string& title) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
         "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:" + title + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

// The fixed time, 10:00 to 11:00 UTC on 1 May 2024, lies inside the window that Session::events
// asks for, so a file missing from a listing was not seen rather than out of range.
std::string eventFile(const std::string& uid, const std::string& title) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240501T100000Z\r\nDTEND:20240501T110000Z\r\nSUMMARY:" + title +
         "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A shell command writing `text` to `path`, as another program would.
std::string printfTo(const fs::path& path, const std::string& text) {
  // The text is an argument and not the format, so a percent sign or backslash in it stays as it
  // is. The redirection truncates an existing file and writes it in place, which reaches a watcher
  // differently from a rename over it.
  return "printf '%s' " + shellQuoted(text) + " > " + shellQuoted(path.string());
}

// Holds two accounts in a temporary tree: "acc" starts with the calendar Work and one event,
// "other" starts with no calendar. Tests start their own helpers after SetUp, so a helper's first
// listing finds this state.
struct StoreWatch : ::testing::Test {
  TempDir home;
  TempDir elsewhere;  // outside the tree
  TempDir scratch;
  // Members are initialised in the order declared and each path is built from one above it, so
  // this order has to stay.
  fs::path data = home.path() / "mirl";
  fs::path tree = data / "calendars";
  fs::path account = tree / "acc";
  fs::path other = tree / "other";
  fs::path work = account / "work";

  void SetUp() override {
    grantCalendars(data);
    makeAccount(tree, "acc", {{"id", "ACC"}, {"title", "Mine"}, {"type", "local"}});
    makeAccount(tree, "other", {{"id", "OTHER"}, {"title", "Other"}, {"type", "local"}});
    makeCalendar(account, "work", "Work", "#112233", {{"id", "WORK"}, {"entity", "event"}});
    writeText(work / "first.ics", eventFile("first", "First"));
  }

  std::map<std::string, std::string> env(bool kernelReports = true) const {
    // These entries override the test's own environment: the data folder is the temporary one,
    // times are read as UTC, and the vdirsyncer setting names a path this fixture never creates,
    // so settings of the machine running the test stay out.
    std::map<std::string, std::string> vars{{"XDG_DATA_HOME", home.path().string()}, {"TZ", "UTC"},
                                            {"VDIRSYNCER_CONFIG", (home.path() / "none").string()}};
    if (!kernelReports) vars["MIRL_FOLDER_WATCH"] = "off";
    return vars;
  }
  void shell(const std::string& command) { runShell(command, scratch.path()); }
};

// Requests to one running helper, answered in turn.
class Session {
 public:
  // The helper starts here and lives as long as the session, so whatever it keeps in memory
  // carries over from one request to the next.
  explicit Session(const std::map<std::string, std::string>& env) : helper_(env) {}
  // Sends one request and waits for its reply before returning. As no second request is under way
  // meanwhile, the next line read belongs to this one and its id is not compared.
  json result(const std::string& method, const json& params = json::object()) {
    helper_.request(++id_, method, params);
    const auto reply = helper_.readReply();
    if (!reply) {
      ADD_FAILURE() << method << ": no reply";
      return json::object();
    }
    EXPECT_EQ((*reply)["ok"], true) << method << " " << params << " " << *reply;
    return (*reply)["result"];
  }
  // "title@calendar name" of every event of May 2024.
  std::set<std::string> events() {
    // A set ignores the order of the listing and folds equal entries: two files with the same
    // title in the same calendar show up once.
    std::set<std::string> found;
    const json listed = result("calendar.events.list", {{"start", "2024-05-01T00:00:00Z"}, {"end", "2024-06-01T00:00:00Z"}, {"limit", 500}});
    for (const json& e : listed["events"]) {
      found.insert(e["title"].get<std::string>() + "@" + e["calendar"].get<std::string>());
    }
    return found;
  }
  // The titles of every open reminder.
  std::set<std::string> reminders() {
    std::set<std::string> found;
    const json listed = result("reminders.items.list");
    for (const json& r : listed["reminders"]) found.insert(r["title"].get<std::string>());
    return found;
  }
  // "name color source" of every event calendar.
  std::set<std::string> calendars() {
    std::set<std::string> found;
    const json listed = result("calendar.calendars.list");
    for (const json& c : listed["calendars"]) {
      // A colour that is not a string becomes empty text, which leaves two spaces in the entry: a
      // calendar Home without colour in account Mine reads "Home  Mine".
      const std::string color = c["color"].is_string() ? c["color"].get<std::string>() : "";
      found.insert(c["name"].get<std::string>() + " " + color + " " + c["source"]["name"].get<std::string>());
    }
    return found;
  }

 private:
  HelperProcess helper_;
  long long id_ = 0;
};

// Another program changes the tree between two requests of one helper; each step says what the
// next listing must show.
void changesBetweenRequests(StoreWatch& t, Session& session) {
  // These first listings make the helper read the tree before anything changes; without them a
  // later request could be right just by reading everything for the first time. They also stop the
  // run early if the starting state differs.
  ASSERT_EQ(session.events(), (std::set<std::string>{"First@Work"}));
  ASSERT_EQ(session.calendars(), (std::set<std::string>{"Work #112233 Mine"}));
  const fs::path outside = t.elsewhere.path();
  // Prepared outside the tree, so that the step which brings it in is a single rename and no write
  // happens inside the watched folder.
  writeText(outside / "staged.ics", eventFile("second", "Second"));
  writeText(outside / "home" / "h.ics", eventFile("home", "Home"));
  writeText(outside / "home" / "displayname", "Home");

  // The steps build on each other, so their order matters, and each row gives the whole state
  // after its command, not the difference. Renaming first.ics to first.ics.old, for example,
  // leaves only Second@Work, and renaming it back brings Renamed@Work again.
  const struct {
    const char* what;
    std::string command;
    // After second.ics is copied over first.ics both files hold the same event, so the set has
    // Second@Work once. Removing second.ics then changes nothing here, since first.ics still holds
    // the copy.
    std::set<std::string> events;
    // The folder "new" gets neither a display name nor a colour, so its folder name stands in and
    // the entry reads "new  Other" with two spaces.
    std::set<std::string> calendars;
  } steps[] = {
      {"a file renamed into the folder", "mv " + shellQuoted((outside / "staged.ics").string()) + " " +
                                             shellQuoted((t.work / "second.ics").string()),
       {"First@Work", "Second@Work"}, {"Work #112233 Mine"}},
      {"a file written in place", printfTo(t.work / "first.ics", eventFile("first", "Renamed")),
       {"Renamed@Work", "Second@Work"}, {"Work #112233 Mine"}},
      {"a file renamed to a name no item file has", "mv " + shellQuoted((t.work / "first.ics").string()) + " " +
                                                        shellQuoted((t.work / "first.ics.old").string()),
       {"Second@Work"}, {"Work #112233 Mine"}},
      {"and back", "mv " + shellQuoted((t.work / "first.ics.old").string()) + " " + shellQuoted((t.work / "first.ics").string()),
       {"Renamed@Work", "Second@Work"}, {"Work #112233 Mine"}},
      {"a folder named like an item file made", "mkdir " + shellQuoted((t.work / "folder.ics").string()),
       {"Renamed@Work", "Second@Work"}, {"Work #112233 Mine"}},
      {"a file renamed over another", "cp " + shellQuoted((t.work / "second.ics").string()) + " " +
                                          shellQuoted((outside / "copy.ics").string()) + " && mv " +
                                          shellQuoted((outside / "copy.ics").string()) + " " +
                                          shellQuoted((t.work / "first.ics").string()),
       {"Second@Work"}, {"Work #112233 Mine"}},
      {"a file removed (the copy over the first stays)", "rm " + shellQuoted((t.work / "second.ics").string()),
       {"Second@Work"}, {"Work #112233 Mine"}},
      {"a file written anew", printfTo(t.work / "first.ics", eventFile("first", "Renamed")), {"Renamed@Work"},
       {"Work #112233 Mine"}},
      {"the display name changed", printfTo(t.work / "displayname", "Job"), {"Renamed@Job"}, {"Job #112233 Mine"}},
      {"the colour changed", printfTo(t.work / "color", "#445566"), {"Renamed@Job"}, {"Job #445566 Mine"}},
      {"a calendar folder copied in", "cp -r " + shellQuoted((outside / "home").string()) + " " +
                                          shellQuoted(t.account.string()),
       {"Renamed@Job", "Home@Home"}, {"Job #445566 Mine", "Home  Mine"}},
      {"a calendar moved to another account", "mv " + shellQuoted((t.account / "home").string()) + " " +
                                                  shellQuoted(t.other.string()),
       {"Renamed@Job", "Home@Home"}, {"Job #445566 Mine", "Home  Other"}},
      {"a file added in the moved calendar", printfTo(t.other / "home" / "late.ics", eventFile("late", "Late")),
       {"Renamed@Job", "Home@Home", "Late@Home"}, {"Job #445566 Mine", "Home  Other"}},
      {"a calendar moved out of the tree", "mv " + shellQuoted((t.other / "home").string()) + " " +
                                               shellQuoted((outside / "gone").string()),
       {"Renamed@Job"}, {"Job #445566 Mine"}},
      {"a folder made with a file in it", "mkdir " + shellQuoted((t.other / "new").string()) + " && " +
                                              printfTo(t.other / "new" / "n.ics", eventFile("n", "New")),
       {"Renamed@Job", "New@new"}, {"Job #445566 Mine", "new  Other"}},
      {"a calendar folder removed", "rm -r " + shellQuoted(t.work.string()), {"New@new"}, {"new  Other"}},
  };
  for (const auto& step : steps) {
    t.shell(step.command);
    // Events are asked for first, so this request is the one that has to notice the change; the
    // calendar listing after it must agree. A mismatch is recorded and the remaining steps still
    // run.
    EXPECT_EQ(session.events(), step.events) << step.what;
    EXPECT_EQ(session.calendars(), step.calendars) << step.what;
  }
}

TEST_F(StoreWatch, ChangesByAnotherProgramAreSeenByTheNextRequest) {
  Session session(env());
  changesBetweenRequests(*this, session);
}

TEST_F(StoreWatch, WithoutTheKernelsReportsListingsStayCorrect) {
  // The same steps with the same expected results: turning the reports off may change how the
  // helper finds a change, but not what it answers.
  Session session(env(false));
  changesBetweenRequests(*this, session);
}

// Reminder lists are read from the same kept tree: a file of a list no change was reported for
// is not looked at again, so each kind of change must reach the list through the watch.
TEST_F(StoreWatch, RemindersChangedByAnotherProgramAreSeenByTheNextRequest) {
  const fs::path list = account / "todo";
  makeCalendar(account, "todo", "Todo", "", {{"id", "TODO"}, {"entity", "reminder"}});
  writeText(list / "a.ics", todoFile("a", "Alpha"));
  writeText(elsewhere.path() / "b.ics", todoFile("b", "Beta"));
  // Both rounds share one tree. The last two steps move b.ics back outside and give a.ics its
  // first title again, so the second round starts from the state the first one began with.
  for (const bool kernelReports : {true, false}) {
    // A helper of its own for each round, because the setting is passed in the environment at its
    // start.
    Session session(env(kernelReports));
    ASSERT_EQ(session.reminders(), (std::set<std::string>{"Alpha"})) << kernelReports;
    const struct {
      std::string command;
      std::set<std::string> titles;
    } steps[] = {
        {"mv " + shellQuoted((elsewhere.path() / "b.ics").string()) + " " + shellQuoted((list / "b.ics").string()),
         {"Alpha", "Beta"}},
        {printfTo(list / "a.ics", todoFile("a", "Gamma")), {"Gamma", "Beta"}},  // same size, in place
        {"mv " + shellQuoted((list / "b.ics").string()) + " " + shellQuoted((elsewhere.path() / "b.ics").string()),
         {"Gamma"}},
        {printfTo(list / "a.ics", todoFile("a", "Alpha")), {"Alpha"}},
    };
    for (const auto& step : steps) {
      shell(step.command);
      // The second step turns Alpha into Gamma, five letters each, so the file keeps its length
      // and a comparison of sizes alone would go on listing Alpha.
      EXPECT_EQ(session.reminders(), step.titles) << step.command << " (kernel reports: " << kernelReports << ")";
    }
  }
}

TEST_F(StoreWatch, AnOverflowedQueueStillGivesACorrectListing) {
  Session session(env());
  // This listing comes before the flood, so the helper already holds First@Work and would go on
  // showing it if the overflow were ignored.
  ASSERT_EQ(session.events(), (std::set<std::string>{"First@Work"}));
  // The default stays in place when the file cannot be opened. Counting from 0 to the limit gives
  // one name more than the limit: with 16384 that is 16385 files, each causing at least one
  // report. Their names are bare numbers without the .ics ending, so they add no events.
  int limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // More changes than the queue holds, while the helper waits between requests; among them an
  // event removed and one added, which only a full rescan can find after the overflow.
  shell("cd " + shellQuoted(work.string()) + " && seq 0 " + std::to_string(limit) + " | xargs touch && rm first.ics && " +
        printfTo(work / "after.ics", eventFile("after", "After")));
  EXPECT_EQ(session.events(), (std::set<std::string>{"After@Work"}));
  // One plain change after the recovery shows that the watch still works once the overflow has
  // been dealt with.
  shell(printfTo(work / "later.ics", eventFile("later", "Later")));
  EXPECT_EQ(session.events(), (std::set<std::string>{"After@Work", "Later@Work"}));
}

TEST_F(StoreWatch, LinkedCalendarsAndItemFilesAreSeenWhereTheyPoint) {
  const fs::path shared = elsewhere.path() / "shared";
  makeCalendar(shared.parent_path(), "shared", "Shared", "");
  writeText(shared / "s.ics", eventFile("s", "Linked"));
  // The links are made before the helper starts, so its first listing already has to follow them,
  // one to a whole calendar folder and one to a single item file.
  fs::create_directory_symlink(shared, account / "shared");
  const fs::path single = elsewhere.path() / "single.ics";
  writeText(single, eventFile("single", "Single"));
  fs::create_symlink(single, work / "single.ics");
  Session session(env());
  ASSERT_EQ(session.events(), (std::set<std::string>{"First@Work", "Linked@Shared", "Single@Work"}));
  // Both writes go to the targets outside the tree and leave every entry inside it untouched, so
  // watching only the folders of the tree would miss them.
  shell(printfTo(shared / "s.ics", eventFile("s", "Relinked")) + " && " + printfTo(single, eventFile("single", "Changed")));
  EXPECT_EQ(session.events(), (std::set<std::string>{"First@Work", "Relinked@Shared", "Changed@Work"}));
  // A new file, unlike the rewrite above, changes the linked folder itself and has to show up as
  // an added event.
  shell(printfTo(shared / "t.ics", eventFile("t", "Added")));
  EXPECT_EQ(session.events(), (std::set<std::string>{"First@Work", "Relinked@Shared", "Added@Shared", "Changed@Work"}));
}

TEST_F(StoreWatch, TwoHelpersOnOneTreeSeeEachOthersWrites) {
  Session one(env());
  Session two(env());
  // The second helper lists before the first one writes, so it holds an older state that the
  // following requests must replace.
  ASSERT_EQ(two.events(), (std::set<std::string>{"First@Work"}));
  const json made = one.result("calendar.events.create", {{"title", "Shared"}, {"calendar_id", "WORK"},
                                                          {"start", "2024-05-03T10:00:00Z"}, {"end", "2024-05-03T11:00:00Z"}});
  EXPECT_EQ(two.events(), (std::set<std::string>{"First@Work", "Shared@Work"}));
  // The id came from the other helper's reply, so both processes have to know the event by the
  // same id. The writes alternate, which tests the watch in both directions.
  two.result("calendar.events.update", {{"event_id", made["event_id"]}, {"title", "Changed"}});
  EXPECT_EQ(one.events(), (std::set<std::string>{"First@Work", "Changed@Work"}));
  one.result("calendar.events.delete", {{"event_id", made["event_id"]}, {"confirmed", true}});
  EXPECT_EQ(two.events(), (std::set<std::string>{"First@Work"}));
  two.result("calendar.calendars.update", {{"calendar_id", "WORK"}, {"name", "Office"}});
  // Only the name was sent, so the colour and the account have to come through the update
  // unchanged.
  EXPECT_EQ(one.calendars(), (std::set<std::string>{"Office #112233 Mine"}));
}

}  // namespace
}  // namespace mirl::test
