// The helper over the desktop's own data: calendars, a task list and an address book made the
// way GNOME's programs make them (through the data server's own API) are listed, changed,
// deleted with confirmation and exported through the built helper, and a second client of the
// data server reads back what the helper wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "eds_rig.h"
#include "helper_process.h"
#include "bridge/dates.h"
#include "platform/linux/desktop_stores/eds_event_store.h"

namespace mirl {
namespace {
using json = nlohmann::json;

ICalComponent* parsed(const std::string& text) { return i_cal_component_new_from_string(text.c_str()); }

void check(gboolean done, GError* error) {
  if (!done) FAIL() << (error != nullptr ? error->message : "failed");
}

struct DesktopData {
  std::string calendar, tasks, book;
};

// A local calendar holding a weekly series of four with its second occurrence moved, a task
// list with one task and an address book with one contact, made as GNOME Calendar, GNOME To Do
// and GNOME Contacts make them.
DesktopData gnomeStyleData(eds::Connection& eds) {
  DesktopData made{test::addLocalSource(eds, E_SOURCE_EXTENSION_CALENDAR, "Work"),
                   test::addLocalSource(eds, E_SOURCE_EXTENSION_TASK_LIST, "Chores"),
                   test::addLocalSource(eds, E_SOURCE_EXTENSION_ADDRESS_BOOK, "Friends")};
  GError* error = nullptr;
  ECalClient* calendar = eds.calendar(eds.source(made.calendar).get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
  GObjectPtr<ICalComponent> series(parsed(
      "BEGIN:VEVENT\r\nUID:standup@gnome\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240304T080000Z\r\n"
      "DTEND:20240304T081500Z\r\nSUMMARY:Standup\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\n"));
  check(e_cal_client_create_object_sync(calendar, series.get(), E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, &error),
        error);
  GObjectPtr<ICalComponent> moved(parsed(
      "BEGIN:VEVENT\r\nUID:standup@gnome\r\nDTSTAMP:20240101T000000Z\r\nRECURRENCE-ID:20240311T080000Z\r\n"
      "DTSTART:20240311T100000Z\r\nDTEND:20240311T101500Z\r\nSUMMARY:Standup (late)\r\nEND:VEVENT\r\n"));
  check(e_cal_client_modify_object_sync(calendar, moved.get(), E_CAL_OBJ_MOD_THIS, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                        &error),
        error);
  ECalClient* tasks = eds.calendar(eds.source(made.tasks).get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS);
  GObjectPtr<ICalComponent> task(parsed(
      "BEGIN:VTODO\r\nUID:bins@gnome\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Take out the bins\r\n"
      "DUE;VALUE=DATE:20240308\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"));
  check(e_cal_client_create_object_sync(tasks, task.get(), E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, &error), error);
  EBookClient* book = eds.book(eds.source(made.book).get());
  GObjectPtr<EContact> ada(e_contact_new_from_vcard(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ada@gnome\r\nFN:Ada Lovelace\r\nN:Lovelace;Ada;;;\r\n"
      "EMAIL;TYPE=HOME:ada@example.org\r\nTEL;TYPE=CELL:+44 20 7946 0000\r\nEND:VCARD\r\n"));
  check(e_book_client_add_contact_sync(book, ada.get(), E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error), error);
  return made;
}

class EdsEndToEnd : public ::testing::Test {
 protected:
  std::shared_ptr<eds::Connection> eds = test::edsConnection();
  DesktopData data = (test::freshDesktopData(*eds), gnomeStyleData(*eds));
  const test::PrivateDesktopSession& session = test::PrivateDesktopSession::shared();

  // The helper as the person's session starts it: nothing names a store, the data root is new.
  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> env = session.environment();
    env["MIRL_DESKTOP_STORES"] = "";
    env["TZ"] = "Europe/Berlin";
    return env;
  }

  void SetUp() override {
    const std::filesystem::path root = session.environment().at("XDG_DATA_HOME") + "/mirl";
    std::filesystem::create_directories(root);
    std::ofstream(root / "privacy.json")
        << R"({"calendar":{"state":"authorized"},"reminders":{"state":"authorized"},"contacts":{"state":"authorized"}})";
  }

  json result(const std::string& method, const json& params) {
    const json reply = call(method, params);
    EXPECT_EQ(reply["ok"], true) << method << " " << params << " " << reply;
    return reply["result"];
  }
  json call(const std::string& method, const json& params) {
    return test::exchange({json{{"id", 1}, {"method", method}, {"params", params}}.dump()}, env()).at(0);
  }
};

TEST_F(EdsEndToEnd, TheDesktopsDataIsListedChangedDeletedAndExported) {
  // Listed: the series with its moved occurrence, the task, the contact.
  const json window = {{"start", "2024-03-01T00:00"}, {"end", "2024-04-01T00:00"}, {"calendar_ids", {data.calendar}}};
  json listed = result("calendar.events.list", window);
  ASSERT_EQ(listed["events"].size(), 4u) << listed;
  EXPECT_EQ(listed["events"][1]["title"], "Standup (late)");
  EXPECT_EQ(listed["events"][1]["start"].get<std::string>().substr(0, 16), "2024-03-11T11:00");
  const json calendars = result("calendar.calendars.list", json::object())["calendars"];
  bool named = false;
  for (const json& c : calendars) named = named || (c["id"] == data.calendar && c["name"] == "Work");
  EXPECT_TRUE(named) << calendars;
  const json tasks = result("reminders.items.list", {{"list_ids", {data.tasks}}});
  ASSERT_EQ(tasks["reminders"].size(), 1u) << tasks;
  EXPECT_EQ(tasks["reminders"][0]["title"], "Take out the bins");
  const json contacts = result("contacts.list", {{"search", "Ada"}});
  ASSERT_EQ(contacts["contacts"].size(), 1u) << contacts;

  // Changed: the third occurrence alone, then the contact.
  const std::string third = listed["events"][2]["event_id"];
  result("calendar.events.update", {{"event_id", third}, {"title", "Retro"}, {"span", "this"}});
  result("contacts.update", {{"id", contacts["contacts"][0]["id"]}, {"jobTitle", "Programmer"}});

  // Deleted with confirmation: the last occurrence.
  const std::string fourth = listed["events"][3]["event_id"];
  EXPECT_EQ(call("calendar.events.delete", {{"event_id", fourth}, {"span", "this"}})["error"]["code"],
            "needs_confirmation");
  result("calendar.events.delete", {{"event_id", fourth}, {"span", "this"}, {"confirmed", true}});

  listed = result("calendar.events.list", window);
  ASSERT_EQ(listed["events"].size(), 3u) << listed;
  EXPECT_EQ(listed["events"][2]["title"], "Retro");
  const std::string series = result("calendar.events.export", window)["ics"];
  EXPECT_NE(series.find("RRULE:FREQ=WEEKLY"), std::string::npos) << series;
  json each = window;
  each["occurrence_only"] = true;
  const std::string occurrences = result("calendar.events.export", each)["ics"];
  EXPECT_NE(occurrences.find("SUMMARY:Retro"), std::string::npos) << occurrences;
  EXPECT_NE(occurrences.find("SUMMARY:Standup (late)"), std::string::npos) << occurrences;

  // A second client of the data server reads back what the helper wrote.
  ECalClient* calendar = eds->calendar(eds->source(data.calendar).get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
  GSList* instances = nullptr;
  GError* error = nullptr;
  ASSERT_TRUE(e_cal_client_get_objects_for_uid_sync(calendar, "standup@gnome", &instances, nullptr, &error))
      << (error != nullptr ? error->message : "");
  std::map<std::string, std::string> titles;  // by RECURRENCE-ID, "" for the series
  for (GSList* each = instances; each != nullptr; each = each->next) {
    auto* component = static_cast<ECalComponent*>(each->data);
    GCharPtr rid(e_cal_component_get_recurid_as_string(component));
    ECalComponentText* summary = e_cal_component_get_summary(component);
    titles[rid ? rid.get() : ""] = summary != nullptr ? e_cal_component_text_get_value(summary) : "";
    if (summary != nullptr) e_cal_component_text_free(summary);
  }
  g_slist_free_full(instances, g_object_unref);
  EXPECT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[""], "Standup");
  bool retro = false;
  for (const auto& [rid, title] : titles) retro = retro || title == "Retro";
  EXPECT_TRUE(retro);
  EBookClient* book = eds->book(eds->source(data.book).get());
  EContact* ada = nullptr;
  ASSERT_TRUE(e_book_client_get_contact_sync(book, "ada@gnome", &ada, nullptr, &error));
  GObjectPtr<EContact> held(ada);
  EXPECT_STREQ(static_cast<const char*>(e_contact_get_const(ada, E_CONTACT_TITLE)), "Programmer");
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

// The store kept by this process hears of a change another process made (here the helper):
// its generation moves on and its kept items are read again.
TEST_F(EdsEndToEnd, AChangeByAnotherProcessReachesAKeptStore) {
  EdsEventStore store(eds);
  const Instant from = *parseDate("2024-03-01T00:00"), to = *parseDate("2024-04-01T00:00");
  ASSERT_EQ(store.events(from, to, std::vector<std::string>{data.calendar}, 100).size(), 4u);
  const std::uint64_t before = store.generation();
  result("calendar.events.create", {{"title", "Lunch"}, {"start", "2024-03-20T12:00"}, {"end", "2024-03-20T13:00"},
                                    {"calendar", data.calendar}});
  // The data server's notice comes over the bus to the connection's own thread: looked for
  // until it has come (the cap only keeps a broken run from hanging).
  std::vector<Event> found;
  for (int tries = 0; tries < 2400; ++tries) {
    found = store.events(from, to, std::vector<std::string>{data.calendar}, 100);
    if (found.size() == 5u) break;
    g_usleep(5000);
  }
  EXPECT_NE(store.generation(), before);
  ASSERT_EQ(found.size(), 5u);
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const Event& e) { return e.title == "Lunch"; }));
}

}  // namespace
}  // namespace mirl
