// Accounts that vdirsyncer keeps in step with a CalDAV server: what its configuration says, and
// how the accounts and calendars it names are reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "helper_fixture.h"
#include "platform/linux/calendar_store/vdirsyncer_config.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The pair and storages vdirsyncer's documentation shows, around the local path given.
std::string calDavConfig(const std::string& localPath, const std::string& collections,
                         const std::string& url = "https://jane@dav.example.org:8443/cal/") {
  // The `collections` text goes in as it stands, so a caller passes `null` or a bracketed list
  // with its own quotes, while `localPath` and `url` are quoted here. The default address carries
  // a user name, a port and a path, so a test that expects `dav.example.org` also shows that these
  // are cut away.
  return "[general]\nstatus_path = \"~/.vdirsyncer/status/\"\n\n"
         "[pair work]\na = \"work_local\"\nb = \"work_remote\"\ncollections = " + collections + "\n\n"
         "[storage work_local]\ntype = \"filesystem\"\npath = \"" + localPath + "\"\nfileext = \".ics\"\n\n"
         "[storage work_remote]\ntype = \"caldav\"\nurl = \"" + url + "\"\nusername = \"jane\"\n"
         "password.fetch = [\"command\", \"pass\", \"dav\"]\n";
}

// The cases run in turn against one config path. A case with an expected folder must give exactly
// that folder, and a case without one must give an empty list and not an error.
TEST(VdirsyncerConfig, ReadsTheFoldersPairedWithACalDavServer) {
  test::TempDir dir;
  const fs::path config = dir.path() / "config";
  struct Case {
    const char* name;
    std::string text;
    // No value here means that the reader must report no folder for this text.
    std::optional<vdirsyncer::SyncedFolder> expected;
  };
  // The reader expands `~` from the environment of this process, so the expectation is built from
  // the same variable: with HOME at /home/jane, `~/cal/` must come back as /home/jane/cal.
  const fs::path home = std::getenv("HOME") ? fs::path(std::getenv("HOME")) : fs::path();
  // Local paths are written with a closing slash in some cases and expected without it, which
  // matters because std::filesystem holds `/a/` and `/a` to be different paths. The flag is true
  // where `collections` is a list, so that the folder holds calendars, and false for `null`, where
  // the folder is itself the calendar.
  const Case cases[] = {
      {"collections", calDavConfig("/data/calendars/work/", "[\"from a\", \"from b\"]"),
       vdirsyncer::SyncedFolder{"/data/calendars/work", true, "dav.example.org"}},
      {"one collection", calDavConfig("/data/calendars/work/team", "null"),
       vdirsyncer::SyncedFolder{"/data/calendars/work/team", false, "dav.example.org"}},
      {"home folder", calDavConfig("~/cal/", "[\"from b\"]"),
       vdirsyncer::SyncedFolder{home / "cal", true, "dav.example.org"}},
      {"the server as side a",
       "[pair p]\na = \"remote\"\nb = \"local\"\ncollections = null\n"
       "[storage remote]\ntype = \"caldav\"\nurl = \"http://[::1]:5232/\"\n"
       "[storage local]\ntype = \"filesystem\"\npath = \"/x/y\"\nfileext = \".ics\"\n",
       vdirsyncer::SyncedFolder{"/x/y", false, "::1"}},
      {"colons, comments and upper-case keys",
       "# mine\n; also a comment\n[pair p]\nA: \"l\"\nB: \"r\"\ncollections: null\n"
       "[storage l]\nTYPE = \"filesystem\"\npath = \"/x/y\"\n[storage r]\ntype = \"caldav\"\n"
       "url = \"https://CalDAV.Example.COM\"\npassword = \"secret\"\n",
       vdirsyncer::SyncedFolder{"/x/y", false, "caldav.example.com"}},
      {"CardDAV is not a calendar server",
       "[pair p]\na = \"l\"\nb = \"r\"\ncollections = null\n[storage l]\ntype = \"filesystem\"\n"
       "path = \"/x/y\"\n[storage r]\ntype = \"carddav\"\nurl = \"https://dav.example.org/\"\n",
       std::nullopt},
      {"a storage the pair does not define", "[pair p]\na = \"l\"\nb = \"gone\"\ncollections = null\n"
       "[storage l]\ntype = \"filesystem\"\npath = \"/x/y\"\n", std::nullopt},
      {"not an INI file at all", "\x01\x02 [[[ ]]] = = =\n", std::nullopt},
  };
  for (const Case& c : cases) {
    test::writeText(config, c.text);
    const auto synced = vdirsyncer::readSyncedFolders(config);
    // For the refused texts an empty list is the whole expectation, and there is no element to
    // look at below.
    if (!c.expected) {
      EXPECT_TRUE(synced.empty()) << c.name;
      continue;
    }
    // This has to stop the test when it fails, because the lines below read element 0.
    ASSERT_EQ(synced.size(), 1u) << c.name;
    EXPECT_EQ(synced[0].path, c.expected->path) << c.name;
    EXPECT_EQ(synced[0].collections, c.expected->collections) << c.name;
    EXPECT_EQ(synced[0].serverHost, c.expected->serverHost) << c.name;
  }
  EXPECT_TRUE(vdirsyncer::readSyncedFolders(dir.path() / "missing").empty());
}

// The steps add one candidate at a time, from the weakest to the strongest, so each check shows
// that the newest one beats those still in place. The checks are EXPECT and not ASSERT, because an
// early return would skip the loop at the end and leave later tests in this process with a changed
// environment.
TEST(VdirsyncerConfig, IsFoundWhereVdirsyncerLooks) {
  test::TempDir home;
  const auto set = [](const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); };
  // The values are copied into strings because a pointer from getenv may go stale once setenv
  // changes the variable. The order must match `names` below, which is paired with this array by
  // index.
  const std::optional<std::string> saved[] = {
      std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt,
      std::getenv("XDG_CONFIG_HOME") ? std::optional<std::string>(std::getenv("XDG_CONFIG_HOME")) : std::nullopt,
      std::getenv("VDIRSYNCER_CONFIG") ? std::optional<std::string>(std::getenv("VDIRSYNCER_CONFIG")) : std::nullopt};
  set("HOME", home.path().string());
  ::unsetenv("VDIRSYNCER_CONFIG");
  ::unsetenv("XDG_CONFIG_HOME");
  // No file exists at this place, so the path is an answer about where to look and not a sign that
  // a configuration is there.
  EXPECT_EQ(vdirsyncer::configPath(), home.path() / ".config/vdirsyncer/config");
  set("XDG_CONFIG_HOME", (home.path() / "xdg").string());
  EXPECT_EQ(vdirsyncer::configPath(), home.path() / "xdg/vdirsyncer/config");
  // An empty file is enough: its presence alone moves the answer away from the XDG folder, which
  // is still set.
  test::writeText(home.path() / ".vdirsyncer/config", "");
  EXPECT_EQ(vdirsyncer::configPath(), home.path() / ".vdirsyncer/config");
  set("VDIRSYNCER_CONFIG", "/etc/named");
  // The named path is returned unchanged, even though it lies outside the temporary home and the
  // file in `.vdirsyncer` still exists.
  EXPECT_EQ(vdirsyncer::configPath(), fs::path("/etc/named"));
  const char* names[] = {"HOME", "XDG_CONFIG_HOME", "VDIRSYNCER_CONFIG"};
  for (int i = 0; i < 3; ++i) {
    // A variable that was not set before is removed again, since one set to an empty value is not
    // the same as none.
    if (saved[i]) set(names[i], *saved[i]);
    else ::unsetenv(names[i]);
  }
}

TEST(VdirsyncerConfig, HostOfAUrl) {
  // In the second address a colon stands before the `@` as well as before the port, so the user
  // part must go before a port is looked for. In the third the colons within the brackets belong
  // to the host, and the brackets themselves are dropped. The host comes back in lower case, and
  // text that is no address gives an empty host.
  const std::pair<const char*, const char*> cases[] = {
      {"https://dav.example.org/", "dav.example.org"},
      {"http://jane:pw@Dav.Example.org:5232/jane/", "dav.example.org"},
      {"https://[2001:db8::1]:8443/x", "2001:db8::1"},
      {"https://example.org?x=1", "example.org"},
      {"not a url", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(vdirsyncer::hostOf(url), host) << url;
}

// The configuration may be written or replaced between calls, and the next call must follow it.
// The account folders lie in the `tree` of the base fixture.
struct CalDavAccounts : test::CalendarHelperTest {
  // The base class is constructed before this member, so `home` already exists here.
  fs::path config = home.path() / "vdirsyncer.conf";

  // The variable points the helper at the test's own file, which keeps a configuration of the
  // person running the tests out of the results. The file need not exist yet: the tests make their
  // first call before they write it.
  std::map<std::string, std::string> env() const {
    auto vars = test::CalendarHelperTest::env();
    vars["VDIRSYNCER_CONFIG"] = config.string();
    return vars;
  }
  json call(const std::string& method, const json& params = json::object()) {
    // `at(0)` throws when no reply came, so a helper that died ends the test here.
    return test::exchange({json{{"id", 1}, {"method", method}, {"params", params}}.dump()}, env()).at(0);
  }
  json sourceNamed(const std::string& id) {
    const json reply = call("calendar.sources");
    for (const json& source : reply["result"]["sources"]) {
      // The match is on the id, which stays the same while the tests below change the name of the
      // account.
      if (source["id"] == id) return source;
    }
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // the caller goes on with an empty object.
    ADD_FAILURE() << "no source " << id << " in " << reply;
    return json::object();
  }
};

TEST_F(CalDavAccounts, AnAccountFolderSyncedWithAServerIsThatServersCalDavAccount) {
  test::grantCalendars(data);
  // The first call lets the helper set up its tree before the test adds a foreign account to it.
  ASSERT_EQ(call("calendar.status")["ok"], true);
  const fs::path account = tree / "fastmail";
  test::makeCalendar(account, "work", "Work", "#FF0000");
  // Through a link, as a person who keeps the tree elsewhere would name it.
  fs::create_symlink(tree, home.path() / "linked");
  // As text, `linked/fastmail/` under the home and `fastmail` under the tree have little in
  // common. The account is recognised only if the link is resolved and the closing slash ignored.
  test::writeText(config, calDavConfig((home.path() / "linked/fastmail/").string(), "[\"from a\", \"from b\"]"));
  const json sources = call("calendar.sources")["result"]["sources"];
  std::string accountId;
  // The folder has no account metadata, so its id is not known beforehand. The host from the
  // configured address serves as its name and is used to find it.
  for (const json& source : sources) {
    if (source["name"] == "dav.example.org") accountId = source["id"];
  }
  ASSERT_FALSE(accountId.empty()) << sources;
  EXPECT_EQ(sourceNamed(accountId)["type"], "caldav");

  // A calendar made through the helper in this account takes over the account's type, although the
  // request names none.
  const json created = call("calendar.calendars.create", {{"name", "Team"}, {"source_id", accountId}});
  ASSERT_EQ(created["ok"], true) << created;
  EXPECT_EQ(created["result"]["type"], "caldav");
  const json accountCalendars = call("calendar.calendars.list", {{"source_id", accountId}});
  for (const json& row : accountCalendars["result"]["calendars"]) {
    EXPECT_EQ(row["type"], "caldav") << row;
    EXPECT_EQ(row["source"]["type"], "caldav") << row;
    EXPECT_EQ(row["source"]["name"], "dav.example.org") << row;
  }

  // The account's own metadata has the last word.
  test::writeText(account / ".mirl-account.json", json{{"title", "Fastmail"}}.dump());
  // The metadata gives a title but no type, so the name comes from it and the type still comes
  // from the configuration.
  const json named = sourceNamed(accountId);
  EXPECT_EQ(named["name"], "Fastmail");
  EXPECT_EQ(named["type"], "caldav");
  test::writeText(account / ".mirl-account.json", json{{"type", "local"}}.dump());
  // The file now holds a type but no title. Once the account is declared local, the server no
  // longer lends its host as a name, and the folder name is used.
  EXPECT_EQ(sourceNamed(accountId)["type"], "local");
  EXPECT_EQ(sourceNamed(accountId)["name"], "fastmail");
}

// With `collections = null` the configuration names one calendar folder and not an account, so the
// type can change for that calendar while its account stays local.
TEST_F(CalDavAccounts, ASingleSyncedCalendarIsCalDavInItsLocalAccount) {
  test::grantCalendars(data);
  ASSERT_EQ(call("calendar.status")["ok"], true);
  const json calendars = call("calendar.calendars.list")["result"]["calendars"];
  // Element 0 is read next, so an empty list has to end the test here.
  ASSERT_FALSE(calendars.empty());
  const std::string id = calendars[0]["id"];
  test::writeText(config, calDavConfig(test::calendarFolder(tree, id).string(), "null"));
  // This program recorded its own calendar as local, and its record wins.
  const json recorded = call("calendar.calendars.list");
  for (const json& row : recorded["result"]["calendars"]) {
    EXPECT_EQ(row["type"], "local") << row;
  }
  // A folder another program made, without our metadata, follows the configuration.
  const fs::path foreign = test::makeCalendar(tree / "elsewhere", "team", "Team", "");
  // This replaces the first configuration, so the helper's own calendar is no longer paired with a
  // server.
  test::writeText(config, calDavConfig(foreign.string(), "null"));
  // Without this flag the loop would pass even if the calendar were not listed.
  bool seen = false;
  const json followed = call("calendar.calendars.list");
  for (const json& row : followed["result"]["calendars"]) {
    if (row["name"] != "Team") continue;
    seen = true;
    EXPECT_EQ(row["type"], "caldav");
    EXPECT_EQ(row["source"]["type"], "local") << "the account holds more than the one synced calendar";
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace mirl
