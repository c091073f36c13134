// The calendar.* and reminders.* container methods end to end, over temporary data roots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "helper_fixture.h"
#include "helper_process.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Nothing is added to the base fixture; the type just gives these tests a suite name of their own.
struct Methods : test::CalendarHelperTest {};

// Status is the one call that must work without access, because it tells the person how to grant
// it. It therefore succeeds and leaves out what it could not read, namely the counts and the
// default.
TEST_F(Methods, StatusWithoutAccessHasHintAndNoCounts) {
  test::writeText(data / "privacy.json", R"({"calendar":{"state":"denied"}})");
  json status = result("calendar.status");
  EXPECT_EQ(status["authorization"], "denied");
  EXPECT_EQ(status["full_access"], false);
  EXPECT_EQ(status["hint"], "Turn on Mirl in System Settings → Privacy & Security → Calendars (Full Access).");
  EXPECT_EQ(status["timezone"], "Europe/Berlin");
  EXPECT_TRUE(status["os_version"].is_string());
  EXPECT_FALSE(status.contains("containers"));
  EXPECT_FALSE(status.contains("default"));
  status = result("reminders.status");
  // The privacy file says nothing about reminders, and a missing group counts as not asked yet,
  // not as denied.
  EXPECT_EQ(status["authorization"], "not_determined");
  EXPECT_EQ(status["hint"],
            "Not asked yet: the person connects this group in Mirl → Settings → Devices on this computer (macOS asks once).");
}

// No calendar is made here by hand: with access granted, the first call sets up one default
// calendar and one default reminder list.
TEST_F(Methods, StatusWithAccessCountsAndNamesTheDefault) {
  test::grantCalendars(data);
  json status = result("calendar.status");
  EXPECT_EQ(status["full_access"], true);
  // The reminder list is not counted, although it exists beside the calendar; each group counts
  // its own containers.
  EXPECT_EQ(status["containers"], 1);
  EXPECT_EQ(status["default"]["name"], "Calendar");
  EXPECT_FALSE(status.contains("hint"));
  const json lists = result("reminders.lists.list")["lists"];
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["name"], "Reminders");
  EXPECT_EQ(lists[0]["is_default"], true);
  EXPECT_EQ(result("reminders.status")["default"]["id"], lists[0]["id"]);
}

// Two kinds of refusal are covered by one file: calendars are set to write-only, and reminders are
// left out and so have not been asked for.
TEST_F(Methods, EveryContainerMethodIsGuarded) {
  test::writeText(data / "privacy.json", R"({"calendar":{"state":"write_only"}})");
  for (const char* method : {"calendar.sources", "calendar.calendars.list", "calendar.calendars.get",
                             "calendar.calendars.create", "calendar.calendars.update",
                             "calendar.calendars.delete"}) {
    // A name and an id are passed along so that a missing argument is not what stops the call. The
    // id does not exist, so a permission error also shows that access is checked before the
    // lookup.
    const json error = call(method, {{"name", "x"}, {"calendar_id", "x"}})["error"];
    EXPECT_EQ(error["code"], "os_permission") << method;
    EXPECT_EQ(error["message"],
              "macOS only gave Mirl write-only access to Calendar. Open System Settings → Privacy & Security → Calendars → Mirl and choose Full Access.");
    EXPECT_EQ(error["details"]["settingsUrl"],
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars");
  }
  for (const char* method : {"reminders.sources", "reminders.lists.list", "reminders.lists.create",
                             "reminders.lists.update", "reminders.lists.delete"}) {
    // The message differs from the calendar one because the state differs: here the person has not
    // been asked, so they are sent to Mirl and not to System Settings.
    const json error = call(method, {{"name", "x"}, {"list_id", "x"}})["error"];
    EXPECT_EQ(error["message"],
              "Mirl has not been allowed to access Reminders on this Mac yet. Connect \"提醒事项\" in Mirl → Settings → Devices on this computer (macOS will ask once).")
        << method;
    EXPECT_EQ(error["details"]["settingsUrl"],
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders");
  }
  // The refused create calls must not leave a folder behind.
  EXPECT_FALSE(fs::exists(tree / "x"));
}

// The calendar row returned by one call is compared with those of the next, so the calls must
// agree on every field of it and not just on the name.
TEST_F(Methods, CreateGetUpdateDeleteRoundTrip) {
  test::grantCalendars(data);
  const json made = result("calendar.calendars.create", {{"name", " Work "}, {"color", "#ff9500"}});
  // Blanks around the name are trimmed, and the colour is put in upper case before it is stored
  // and returned.
  EXPECT_EQ(made["name"], "Work");
  EXPECT_EQ(made["color"], "#FF9500");
  EXPECT_EQ(made["source"]["name"], "On My Mac");
  EXPECT_EQ(made["is_default"], false);
  const std::string id = made["id"];
  EXPECT_EQ(result("calendar.calendars.get", {{"calendar_id", id}}), made);
  // The text is the name of an existing calendar, yet it is refused, because a lookup goes by id
  // alone.
  EXPECT_EQ(call("calendar.calendars.get", {{"calendar_id", "Work"}})["error"]["message"],
            "No calendar with id Work on this Mac. Get ids from calendar.list.");
  EXPECT_EQ(call("calendar.calendars.get")["error"]["message"], "calendar_id is required");
  // A reminder method does not see event calendars.
  EXPECT_EQ(call("reminders.lists.update", {{"list_id", id}, {"name", "x"}})["error"]["message"],
            "No reminder list with id " + id + " on this Mac. Get ids from reminders.lists.");

  const json renamed = result("calendar.calendars.update", {{"calendar_id", id}, {"name", "Job"}});
  EXPECT_EQ(renamed["name"], "Job");
  // The update named no colour, and a field that is not passed keeps its value.
  EXPECT_EQ(renamed["color"], "#FF9500");

  // The text "true" is not the boolean true and does not count as consent, so the calendar
  // survives this call.
  json asked = call("calendar.calendars.delete", {{"calendar_id", id}, {"confirmed", "true"}});
  EXPECT_EQ(asked["error"]["code"], "needs_confirmation");
  EXPECT_EQ(asked["error"]["message"], "要删除「Job」及其中的全部内容吗？");
  // The question carries the calendar as it is now, under its new name, so the caller can show
  // what would be lost.
  EXPECT_EQ(asked["error"]["details"]["container"], renamed);
  const json deleted = result("calendar.calendars.delete", {{"calendar_id", id}, {"confirmed", true}});
  // The row is the one from before the deletion, since it can no longer be fetched afterwards.
  EXPECT_EQ(deleted, (json{{"deleted", true}, {"container", renamed}}));
  // The default calendar is the one left.
  EXPECT_EQ(result("calendar.calendars.list")["calendars"].size(), 1u);
}

// Create and update are tried for both kinds of container, and the stored state is compared
// afterwards, because an error reply alone would not prove that nothing was written.
TEST_F(Methods, NamesWithControlCharactersAreRefusedAndChangeNothing) {
  test::grantCalendars(data);
  const json list = result("reminders.lists.create", {{"name", "Errands"}});
  const json calendar = result("calendar.calendars.create", {{"name", "Work"}});
  const std::string refusal = "name must be one line of text, without line breaks or other control characters";
  // The name with null characters needs its length, because a string built from a plain literal
  // would end at the first one and become the harmless "Wo". The length of 6 takes in the closing
  // null too. The last name holds U+0085, a control character that takes two bytes in UTF-8, so a
  // check of single bytes below 0x20 would miss it.
  for (const std::string& name : {std::string("Wo\nrk"), std::string("Wo\rrk"), std::string("Wo\0rk", 6),
                                 std::string("Tab\there"), std::string("C1 \xC2\x85 line")}) {
    // Dumped as JSON, the control characters appear as escapes and the trace stays readable.
    SCOPED_TRACE(json(name).dump());
    // The last entry pairs the bad name with a valid colour. The whole update has to be refused,
    // not just the name, which is why the list's colour is checked further down.
    for (const auto& [method, params] : std::vector<std::pair<std::string, json>>{
             {"calendar.calendars.create", {{"name", name}}},
             {"reminders.lists.create", {{"name", name}}},
             {"calendar.calendars.update", {{"calendar_id", calendar["id"]}, {"name", name}}},
             {"reminders.lists.update", {{"list_id", list["id"]}, {"name", name}, {"color", "#00FF00"}}}}) {
      const json reply = call(method, params);
      EXPECT_EQ(reply["error"]["code"], "invalid_args") << method;
      EXPECT_EQ(reply["error"]["message"], refusal) << method;
    }
  }
  // Nothing was made or renamed, and no displayname holds a line break.
  EXPECT_EQ(result("calendar.calendars.list")["calendars"].size(), 2u);
  // The default list and "Errands" make two, so none of the refused names became a list.
  EXPECT_EQ(result("reminders.lists.list")["lists"].size(), 2u);
  EXPECT_EQ(result("calendar.calendars.get", {{"calendar_id", calendar["id"]}}), calendar);
  EXPECT_EQ(result("reminders.lists.get", {{"list_id", list["id"]}})["color"], list["color"]);
  // Letters of any script and a name padded with blanks are fine.
  EXPECT_EQ(result("calendar.calendars.update", {{"calendar_id", calendar["id"]}, {"name", " Arbeit · 工作 "}})["name"],
            "Arbeit · 工作");
}

// Two accounts are written by hand, one of type birthdays and one subscribed, because the helper's
// own setup gives just a local one. The ids are set in the metadata so that the calls can name
// them directly.
TEST_F(Methods, SystemAndSubscribedCalendars) {
  test::grantCalendars(data);
  result("calendar.status");  // first use
  test::makeAccount(tree, "zz-bday", {{"id", "BDAY"}, {"title", "Other"}, {"type", "birthdays"}});
  test::makeCalendar(tree / "zz-bday", "b", "Birthdays", "", {{"id", "B-1"}});
  test::makeAccount(tree, "zz-sub", {{"id", "SUB"}, {"title", "Subscribed Calendars"}, {"type", "subscribed"}});
  test::makeCalendar(tree / "zz-sub", "h", "Holidays", "#00AA00", {{"id", "H-1"}});

  // Consent is asked for before the calendar is checked, so even one that cannot be deleted first
  // gives the question. The reason for the refusal comes with the confirmed call.
  EXPECT_EQ(call("calendar.calendars.delete", {{"calendar_id", "B-1"}})["error"]["code"], "needs_confirmation");
  EXPECT_EQ(call("calendar.calendars.delete", {{"calendar_id", "B-1"}, {"confirmed", true}})["error"]["message"],
            "\"Birthdays\" is a system calendar and cannot be deleted.");
  // Neither a name nor a colour is passed, and that is reported before the calendar's own
  // protection is looked at.
  EXPECT_EQ(call("calendar.calendars.update", {{"calendar_id", "B-1"}})["error"]["message"],
            "Pass name and/or color to change.");
  EXPECT_EQ(call("calendar.calendars.update", {{"calendar_id", "H-1"}, {"color", "#000000"}})["error"]["message"],
            "The calendar \"Holidays\" cannot be changed (system or subscribed).");
  const json refused = call("calendar.calendars.create", {{"name", "New"}, {"source_id", "SUB"}})["error"];
  // The account exists but takes no new calendars, so this is a failed action that names the
  // account. An id that matches no account gets a different message below.
  EXPECT_EQ(refused["code"], "execution_failed");
  EXPECT_EQ(refused["message"],
            "The account \"Subscribed Calendars\" did not accept a new calendar: The account \"Subscribed "
            "Calendars\" does not allow calendars to be added. Try another source_id.");
  EXPECT_EQ(call("calendar.calendars.create", {{"name", "New"}, {"source_id", "NOPE"}})["error"]["message"],
            "No account source with id NOPE. Get ids from calendar.sources.list.");

  const json rows = result("calendar.calendars.list", {{"writable_only", true}})["calendars"];
  // The birthday and subscribed calendars are not writable, so the default calendar is left.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "Calendar");
  const json holidays = result("calendar.calendars.list", {{"source_id", "SUB"}})["calendars"];
  ASSERT_EQ(holidays.size(), 1u);
  // The whole row is compared, so an added field fails here as well. The account's type is
  // `subscribed` while the calendar's is `subscription`, and the calendar is not writable although
  // `immutable` is false.
  EXPECT_EQ(holidays[0], (json{{"id", "H-1"}, {"name", "Holidays"}, {"color", "#00AA00"},
                               {"type", "subscription"}, {"writable", false}, {"is_default", false},
                               {"immutable", false}, {"subscribed", true},
                               {"source", {{"id", "SUB"}, {"name", "Subscribed Calendars"}, {"type", "subscribed"}}}}));
  // Accounts without reminder lists are still listed, with no ids.
  const json sources = result("reminders.sources")["sources"];
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0]["name"], "On My Mac");
  // This is the default reminder list; the default calendar lies in the same account but is not
  // counted for reminders.
  EXPECT_EQ(sources[0]["container_ids"].size(), 1u);
  // This account does hold the calendar B-1, but reminder methods report the ids of reminder lists
  // alone.
  EXPECT_EQ(sources[1], (json{{"id", "BDAY"}, {"name", "Other"}, {"type", "birthdays"},
                              {"container_ids", json::array()}, {"is_delegate", false}}));
}

// The folders carry no metadata of this program, so what it knows about them has to come from
// their names, the files beside the items and the items themselves.
TEST_F(Methods, HandMadeVdirsyncerCollectionIsListed) {
  test::grantCalendars(data);
  result("calendar.status");  // first use
  const fs::path account = tree / "fastmail";
  test::makeCalendar(account, "work", "Work", "#3A87AD");
  // The kind of item decides where a folder is listed: a VEVENT makes it a calendar, and the VTODO
  // below makes the other one a reminder list.
  test::writeText(account / "work" / "1.ics", test::icsWith("VEVENT", "1"));
  test::makeCalendar(account, "chores", "Chores", "#FFCC00");
  test::writeText(account / "chores" / "1.ics", test::icsWith("VTODO", "1"));
  const json calendars = result("calendar.calendars.list")["calendars"];
  // These are the default calendar and "Work"; "Chores" must not appear among them.
  ASSERT_EQ(calendars.size(), 2u);
  EXPECT_EQ(calendars[0]["name"], "Calendar");  // "On My Mac" before "fastmail": code points
  EXPECT_EQ(calendars[1]["name"], "Work");
  const json lists = result("reminders.lists.list")["lists"];
  // A set leaves the order of the lists out of the comparison.
  std::set<std::string> names;
  for (const json& row : lists) names.insert(row["name"]);
  EXPECT_EQ(names, (std::set<std::string>{"Chores", "Reminders"}));
  for (const json& row : calendars) {
    if (row["name"] == "Work") {
      EXPECT_EQ(row["color"], "#3A87AD");
      // Without account metadata and without a configured server, the account is named after its
      // folder.
      EXPECT_EQ(row["source"]["name"], "fastmail");
      EXPECT_EQ(row["writable"], true);
    }
  }
}

// This checks the files through another program, so a layout that just the helper could read would
// fail. khal must be installed for the test to pass.
TEST_F(Methods, KhalListsACalendarThisProgramCreated) {
  test::grantCalendars(data);
  result("calendar.calendars.create", {{"name", "Choir Practice"}, {"color", "#AA00FF"}});
  const fs::path config = home.path() / "khal.conf";
  // The first `*` stands for the accounts and the second for the calendars in them. The database
  // is put in the temporary home, so khal does not touch the cache of the person running the test.
  test::writeText(config, "[calendars]\n[[mirl]]\npath = " + (tree / "*" / "*").string() +
                              "\ntype = discover\n[sqlite]\npath = " + (home.path() / "khal.db").string() +
                              "\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                              "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                              "longdatetimeformat = %Y-%m-%d %H:%M\n");
  const fs::path listing = home.path() / "khal.out";
  // Errors are written to the same file as the listing, so the message of a failed run can be
  // shown by the check below.
  const std::string command = "HOME='" + home.path().string() + "' khal -c '" + config.string() +
                              "' printcalendars > '" + listing.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << test::readText(listing);
  const std::string printed = test::readText(listing);
  EXPECT_NE(printed.find("Choir Practice"), std::string::npos) << printed;
  // The default calendar was set up by the helper on first use and has to be readable too.
  EXPECT_NE(printed.find("Calendar"), std::string::npos) << printed;
}

// One helper gets 200 requests before a single reply is read, so creations can overlap. Two that
// chose the same id or folder, or one that was lost, would change the counts below.
TEST_F(Methods, TwoHundredConcurrentCreatesAllLand) {
  test::grantCalendars(data);
  test::HelperProcess helper(env());
  constexpr int count = 200;
  for (int i = 0; i < count; ++i) {
    helper.request(i, "calendar.calendars.create", {{"name", "Parallel " + std::to_string(i)}});
  }
  // The replies are not matched to their requests, so they may come in any order. A set is used
  // because an id handed out twice would then leave fewer than 200.
  std::set<std::string> ids;
  for (int i = 0; i < count; ++i) {
    const auto reply = helper.readReply();
    // This stops the test at the first missing reply, since the next line reads its content.
    ASSERT_TRUE(reply) << "reply " << i << " missing";
    ASSERT_EQ((*reply)["ok"], true) << *reply;
    ids.insert((*reply)["result"]["id"].get<std::string>());
  }
  // Closing the input tells the helper that no more requests will come. It has to end by itself
  // with status 0.
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
  // The list is asked for after that helper has ended, so the calendars must have been written to
  // disk and not just held in its memory.
  const json calendars = result("calendar.calendars.list")["calendars"];
  // The one extra calendar is the default one, giving 201.
  EXPECT_EQ(calendars.size(), static_cast<std::size_t>(count + 1));
  std::size_t found = 0;
  // `count` on a set gives 0 or 1, so the default calendar adds nothing and the sum reaches 200
  // only if each id that was returned is also listed.
  for (const json& row : calendars) found += ids.count(row["id"].get<std::string>());
  EXPECT_EQ(found, static_cast<std::size_t>(count));
}

// The rows are sorted by account first and by title within it, so the single default calendar
// comes before the 45 others.
TEST_F(Methods, ManyCalendarsListBySourceThenTitle) {
  test::grantCalendars(data);
  result("calendar.status");
  const fs::path account = tree / "acct";
  for (int i = 0; i < 45; ++i) {
    // Numbering starts at 100 so that the titles have equal length and their order as text is also
    // their order as numbers; "Cal 10" would otherwise sort before "Cal 9".
    test::makeCalendar(account, "c" + std::to_string(100 + i), "Cal " + std::to_string(100 + i), "");
  }
  const json rows = result("calendar.calendars.list")["calendars"];
  // This is the default calendar plus the 45 made above. From row 1 on, row n holds "Cal " and 99
  // + n, so row 45 is "Cal 144".
  ASSERT_EQ(rows.size(), 46u);
  EXPECT_EQ(rows[0]["name"], "Calendar");  // "On My Mac" sorts before "acct"
  EXPECT_EQ(rows[1]["name"], "Cal 100");
  EXPECT_EQ(rows[45]["name"], "Cal 144");
}

}  // namespace
}  // namespace mirl
