// A CalDAV calendar of the data server, against Radicale on the loopback with anonymous access
// (no password, so no keyring): it reads as a CalDAV account, and a change made through the
// helper reaches the server.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "eds_rig.h"
#include "helper_process.h"
#include "loopback_port.h"
#include "platform/linux/desktop_stores/eds_event_store.h"
#include "shell_command.h"

namespace mirl {
namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Waits for `done` to hold, looking again now and then; false when it never did within the cap,
// which only keeps a broken run from hanging.
bool eventually(const std::function<bool()>& done) {
  // At most 2400 sleeps of 50 ms, so about 120 seconds plus whatever time `done` itself takes.
  for (int tries = 0; tries < 2400; ++tries) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  // One more look after the last sleep, so a condition that came true during those final 50 ms
  // still counts.
  return done();
}

// A file that can't be opened gives an empty string rather than an error, so this can be used in
// failure messages and while polling.
std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With the error code passed in, a folder that does not exist yet simply yields no entries and an
// empty string. That lets a caller poll it before the server has created the collection.
std::string filesIn(const fs::path& folder) {
  std::string all;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".ics") all += textOf(entry.path());
  }
  return all;
}

// Radicale with its storage in `folder`, anyone let in without a password; stopped with the object.
class AnonymousRadicale {
 public:
  // The port is picked first because the configuration names it. Configuration, log and
  // collections all live in `folder`, which therefore has to outlast the server.
  explicit AnonymousRadicale(const fs::path& folder) : folder_(folder), port_(test::freeLoopbackPort()) {
    const fs::path config = folder / "radicale.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server is started on it.
    std::ofstream(config) << "[server]\nhosts = 127.0.0.1:" << port_
                          << "\n[auth]\ntype = none\n[rights]\ntype = authenticated\n[storage]\nfilesystem_folder = "
                          << (folder / "collections").string() << "\n[logging]\nlevel = warning\n";
    // `exec` replaces the subshell with Python, so `$!` is the server's own pid and a signal sent
    // to it reaches Radicale. Its output goes to the log, which leaves the pid as the text to
    // parse.
    const std::string started = test::runShell(
        "( exec /usr/bin/python3 -m radicale -C " + test::shellQuoted(config.string()) + " >" +
            test::shellQuoted((folder / "radicale.log").string()) + " 2>&1 ) & echo $!",
        folder);
    pid_ = std::stoi(started);
    // Signal 0 sends nothing and only asks whether the process still exists. A server that ended
    // at startup, say over a bad configuration, thus stops the wait at once instead of using up
    // the two minutes.
    eventually([this] { return test::acceptsOnLoopback(port_) || ::kill(pid_, 0) != 0; });
  }
  ~AnonymousRadicale() {
    // The check matters because `kill` with 0 or -1 addresses a whole group of processes rather
    // than one.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  // A copy would hold the same pid, and its destructor would stop the server under the original.
  AnonymousRadicale(const AnonymousRadicale&) = delete;
  AnonymousRadicale& operator=(const AnonymousRadicale&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Radicale keeps its collections below `collection-root`, so the URL path /shared/team/ is found
  // on disk at collections/collection-root/shared/team.
  fs::path collection(const std::string& path) const { return folder_ / "collections" / "collection-root" / path; }
  // A calendar collection holding one event.
  void calendarWithAnEvent(const fs::path& scratch) const {
    // Order matters: WebDAV refuses to make a collection whose parent is missing, so /shared/
    // comes before /shared/team/, and the event is put last. `-f` turns an HTTP error into a
    // failed command, so `&&` skips the later steps. `--data-binary` keeps the CRLF line ends that
    // `printf` writes.
    test::runShell("curl -sf -X MKCOL " + test::shellQuoted(url("/shared/")) + " && curl -sf -X MKCOL -H "
                   "'Content-Type: application/xml' --data '<?xml version=\"1.0\"?><D:mkcol xmlns:D=\"DAV:\" "
                   "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:resourcetype><D:collection/>"
                   "<C:calendar/></D:resourcetype><D:displayname>Team</D:displayname></D:prop></D:set>"
                   "</D:mkcol>' " + test::shellQuoted(url("/shared/team/")) +
                   " && printf 'BEGIN:VCALENDAR\\r\\nVERSION:2.0\\r\\nPRODID:x\\r\\nBEGIN:VEVENT\\r\\nUID:server-1"
                   "\\r\\nDTSTAMP:20240101T000000Z\\r\\nDTSTART:20240305T090000Z\\r\\nDTEND:20240305T100000Z"
                   "\\r\\nSUMMARY:Planning\\r\\nEND:VEVENT\\r\\nEND:VCALENDAR\\r\\n' | curl -sf -X PUT -H "
                   "'Content-Type: text/calendar' --data-binary @- " + test::shellQuoted(url("/shared/team/server-1.ics")),
                   scratch);
  }

 private:
  fs::path folder_;
  int port_;
  int pid_ = -1;
};

// A CalDAV calendar of the data server at `url`, without a user (and so without a password).
std::string addCalDavCalendar(eds::Connection& eds, const std::string& url) {
  GError* error = nullptr;
  GObjectPtr<ESource> scratch(e_source_new(nullptr, nullptr, &error));
  e_source_set_parent(scratch.get(), "caldav-stub");
  e_source_set_display_name(scratch.get(), "Team");
  // Getting an extension adds it to the source when it is not there yet, so this both makes the
  // source a calendar and picks its backend.
  e_source_backend_set_backend_name(E_SOURCE_BACKEND(e_source_get_extension(scratch.get(), E_SOURCE_EXTENSION_CALENDAR)),
                                    "caldav");
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  e_source_webdav_set_uri(E_SOURCE_WEBDAV(e_source_get_extension(scratch.get(), E_SOURCE_EXTENSION_WEBDAV_BACKEND)), uri);
  g_uri_unref(uri);
  // A failed commit marks the test as failed but does not leave the function; the uid, given to
  // the source when it was made, is returned either way.
  if (!e_source_registry_commit_source_sync(eds.registry(), scratch.get(), nullptr, &error)) {
    ADD_FAILURE() << eds::messageOf(error);
  }
  return e_source_get_uid(scratch.get());
}

TEST(EdsCalDav, AServerCalendarReadsAsCalDavAndTheHelpersChangeReachesTheServer) {
  const auto eds = test::edsConnection();
  test::freshDesktopData(*eds);
  test::TempDir serverHome;
  // Declared after `serverHome`, so it is destroyed first: the server is told to stop before its
  // folder object goes.
  const AnonymousRadicale server(serverHome.path());
  server.calendarWithAnEvent(serverHome.path());
  const std::string id = addCalDavCalendar(*eds, server.url("/shared/team/"));

  // The data server fetches the server's events once it has opened the calendar.
  ECalClient* client = eds->calendar(eds->source(id).get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
  ASSERT_NE(client, nullptr);
  e_client_refresh_sync(E_CLIENT(client), nullptr, nullptr);
  // The refresh result is not looked at; what counts is that the event can be fetched by its UID.
  // Each successful fetch hands over a reference, which is dropped here.
  ASSERT_TRUE(eventually([&] {
    ICalComponent* found = nullptr;
    if (!e_cal_client_get_object_sync(client, "server-1", nullptr, &found, nullptr, nullptr)) return false;
    g_object_unref(found);
    return true;
  })) << textOf(serverHome.path() / "radicale.log");

  EdsEventStore store(eds);
  const auto calendars = store.calendars(EntityType::event);
  // Looked up by id because other calendars are present, among them the one `freshDesktopData`
  // adds.
  const auto team = std::find_if(calendars.begin(), calendars.end(), [&](const Calendar& c) { return c.id == id; });
  ASSERT_NE(team, calendars.end());
  EXPECT_EQ(team->type, CalendarType::caldav);
  EXPECT_TRUE(team->writable);
  ASSERT_TRUE(team->source);
  EXPECT_EQ(team->source->type, SourceType::caldav);

  const test::PrivateDesktopSession& session = test::PrivateDesktopSession::shared();
  const fs::path root = session.environment().at("XDG_DATA_HOME") + "/mirl";
  fs::create_directories(root);
  // Written before the first request, so the helper finds calendar access already granted when it
  // starts.
  std::ofstream(root / "privacy.json") << R"({"calendar":{"state":"authorized"}})";
  std::map<std::string, std::string> env = session.environment();
  env["MIRL_DESKTOP_STORES"] = "eds";
  // Each call is an exchange of one request, and `at(0)` throws if no reply came back.
  const auto ask = [&](const std::string& method, const json& params) {
    return test::exchange({json{{"id", 1}, {"method", method}, {"params", params}}.dump()}, env).at(0);
  };
  // The one-day window holds the 09:00 to 10:00 event of 5 March, and the calendar filter keeps
  // others out, so exactly one event is expected.
  const json listed = ask("calendar.events.list", {{"start", "2024-03-05T00:00:00Z"}, {"end", "2024-03-06T00:00:00Z"},
                                                   {"calendar_ids", {id}}});
  ASSERT_EQ(listed["result"]["events"].size(), 1u) << listed;
  EXPECT_EQ(listed["result"]["events"][0]["title"], "Planning");
  const json made = ask("calendar.events.create", {{"title", "From the helper"}, {"start", "2024-03-06T09:00:00Z"},
                                                   {"end", "2024-03-06T10:00:00Z"}, {"calendar", id}});
  ASSERT_EQ(made["ok"], true) << made;
  // The helper's reply alone does not show that the event got to the server, so the files in
  // Radicale's storage are polled for its summary.
  EXPECT_TRUE(eventually([&] { return filesIn(server.collection("shared/team")).find("SUMMARY:From the helper") != std::string::npos; }))
      << filesIn(server.collection("shared/team"));
}

}  // namespace
}  // namespace mirl
