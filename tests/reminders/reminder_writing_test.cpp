// Writing reminders: fields applied, due dates and their alarms, lists, completion and deletion.
#include <gtest/gtest.h>

#include "reminder_fixture.h"
#include "reminders/reminder_changes.h"
#include "reminders/reminder_fetch.h"

namespace mirl {
namespace {

using nlohmann::json;
using test::params;

// Sends JSON parameters to the handlers that create, update, complete and delete reminders, and
// checks the row in the reply and the text of the .ics file. The update and complete helpers put
// the id into their own copy of the parameters, so callers pass only what changes. The tests share
// the fixture's store and folder and expect local times at +08:00. Files are looked up in the
// fixture's own list, so a reminder in another list needs its path spelt out.
struct ReminderWriting : test::ReminderFixture {
  json create(json p) { return createReminder(store, params(std::move(p))); }
  json update(const std::string& id, json p) {
    p["reminder_id"] = id;
    return updateReminder(store, params(std::move(p)));
  }
  json complete(const std::string& id, json p = json::object()) {
    p["reminder_id"] = id;
    return completeReminder(store, params(std::move(p)));
  }
  std::string fileOf(const json& row) { return test::readText(folder / (row["reminder_id"].get<std::string>() + ".ics")); }
};

TEST_F(ReminderWriting, DueAsDayOrTimeWithItsAlarm) {
  // A day without a time gets no alarm by default, while a due time gets one at that very moment.
  const json day = create({{"title", "day"}, {"due", "2024-05-01"}});
  EXPECT_EQ(day["due"], "2024-05-01");
  EXPECT_EQ(day["due_all_day"], true);
  EXPECT_FALSE(day.contains("alarms"));
  EXPECT_NE(fileOf(day).find("DUE;VALUE=DATE:20240501"), std::string::npos);

  // 01:30 UTC is 09:30 at +08:00. Reply and file both use the machine's zone, so the offset of the
  // request does not survive, and the file defines the zone it names.
  const json timed = create({{"title", "timed"}, {"due", "2024-05-01T01:30:00Z"}});
  EXPECT_EQ(timed["due"], "2024-05-01T09:30:00+08:00");
  EXPECT_FALSE(timed.contains("due_all_day"));
  EXPECT_EQ(timed["alarms"], json::parse(R"([{"at":"2024-05-01T09:30:00+08:00"}])"));
  EXPECT_NE(fileOf(timed).find("DUE;TZID=Asia/Shanghai:20240501T093000"), std::string::npos);
  EXPECT_NE(fileOf(timed).find("BEGIN:VTIMEZONE"), std::string::npos);

  // Both false and the number 0 switch the alarm off. The due text with a space instead of T and
  // no offset is accepted and read as local time.
  for (const json& off : {json(false), json(0)}) {
    const json quiet = create({{"title", "quiet"}, {"due", "2024-05-01 09:30"}, {"alarm", off}});
    EXPECT_EQ(quiet["due"], "2024-05-01T09:30:00+08:00");
    EXPECT_FALSE(quiet.contains("alarms")) << "alarm " << off;
  }
  const json loud = create({{"title", "loud"}, {"due", "2024-05-01 09:30"}, {"alarm", "no"}});
  EXPECT_EQ(loud["alarms"].size(), 1u) << "a text is not a flag";
}

TEST_F(ReminderWriting, ChangingDueReplacesAbsoluteAlarmsAndKeepsOthers) {
  const std::string id = "00000000-0000-0000-0000-000000000001";
  // The absolute alarm at 01:00 UTC is the due time itself, 09:00 at +08:00. The location alarm
  // has a date-time trigger too, so its proximity and place lines are what set it apart from an
  // absolute one.
  writeTodo(id,
            "SUMMARY:a\r\nDUE;TZID=Asia/Shanghai:20240501T090000\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT15M\r\nEND:VALARM\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20240501T010000Z\r\nEND:VALARM\r\n"
            "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;VALUE=DATE-TIME:19760401T005545Z\r\nX-APPLE-PROXIMITY:DEPART\r\n"
            "X-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-APPLE-RADIUS=50;X-TITLE=Office:geo:1.5,2.5\r\n"
            "X-KEEP-ME:yes\r\nEND:VALARM\r\n");
  json row = update(id, {{"due", "2024-06-01T10:00:00"}});
  // Braces around one text make a JSON array of one element, so this compares with the list of
  // changed fields.
  EXPECT_EQ(row["changed"], json{"due"});
  // The absolute alarm gives way to one at the new due time, placed last. The 15 minutes stay as
  // they are and now count from the new date.
  EXPECT_EQ(row["alarms"], json::parse(R"([{"minutes_before":15},{"location":"Office"},
                                          {"at":"2024-06-01T10:00:00+08:00"}])"));
  // The location alarm is left as it was written, unknown lines and all.
  const std::string file = test::readText(folder / (id + ".ics"));
  EXPECT_NE(file.find("X-KEEP-ME:yes"), std::string::npos);
  EXPECT_NE(file.find("X-APPLE-PROXIMITY:DEPART"), std::string::npos);

  // Without a due in the request, 0 takes off the absolute alarm alone; the relative and location
  // alarms stay.
  row = update(id, {{"alarm", 0}});
  EXPECT_EQ(row["changed"], json{"alarm"});
  EXPECT_EQ(row["alarms"], json::parse(R"([{"minutes_before":15},{"location":"Office"}])"));

  row = update(id, {{"due", nullptr}});
  EXPECT_EQ(row["changed"], json{"due"});
  EXPECT_FALSE(row.contains("due"));
  EXPECT_EQ(test::readText(folder / (id + ".ics")).find("DUE"), std::string::npos);
}

TEST_F(ReminderWriting, DuesInAWindowsNamedOrCalendarZoneReadThereAndKeepTheirSpelling) {
  const std::string tokyo = "00000000-0000-0000-0000-000000000011";
  // Tokyo Standard Time is the Windows name of a zone at +09:00, so 09:00 there is 08:00 at
  // +08:00.
  writeTodo(tokyo, "SUMMARY:tokyo\r\nDUE;TZID=Tokyo Standard Time:20240501T090000\r\n");
  EXPECT_EQ(getReminder(store, params({{"reminder_id", tokyo}}))["due"], "2024-05-01T08:00:00+08:00");
  const std::string floating = "00000000-0000-0000-0000-000000000012";
  // The due time has neither TZID nor Z, so X-WR-TIMEZONE has to supply the zone. Read in the
  // machine's zone instead, it would come out as 09:00.
  test::writeText(folder / (floating + ".ics"),
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nX-WR-TIMEZONE:Asia/Tokyo\r\n"
                  "BEGIN:VTODO\r\nUID:" + floating + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:floating\r\n"
                  "DUE:20240501T090000\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(getReminder(store, params({{"reminder_id", floating}}))["due"], "2024-05-01T08:00:00+08:00");

  // Moved in this machine's zone, which the file names by its Windows name.
  const std::string shanghai = "00000000-0000-0000-0000-000000000013";
  writeTodo(shanghai, "SUMMARY:shanghai\r\nDUE;TZID=China Standard Time:20240501T090000\r\n");
  EXPECT_EQ(update(shanghai, {{"due", "2024-06-01T10:00:00"}})["due"], "2024-06-01T10:00:00+08:00");
  const std::string file = test::readText(folder / (shanghai + ".ics"));
  // The update has to see that China Standard Time is the machine's own zone, or it would write a
  // second spelling. No zone definition is added either, unlike for a new reminder.
  EXPECT_NE(file.find("DUE;TZID=China Standard Time:20240601T100000\r\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("VTIMEZONE"), std::string::npos) << file;
  EXPECT_EQ(getReminder(store, params({{"reminder_id", shanghai}}))["due"], "2024-06-01T10:00:00+08:00");
}

TEST_F(ReminderWriting, FieldsAndTheirRefusals) {
  const std::string id = create({{"title", "t"}})["reminder_id"];
  // Due goes into the same request because a recurrence is refused without one.
  json row = update(id, {{"title", "new"}, {"notes", "n"}, {"url", "https://a.example"}, {"priority", "medium"},
                         {"recurrence", {{"frequency", "daily"}}}, {"due", "2024-05-01"}});
  // The order is the handler's own: the JSON object of the request sorts its keys, which would put
  // due first.
  EXPECT_EQ(row["changed"], json::parse(R"(["title","notes","url","priority","due","recurrence"])"));
  EXPECT_EQ(row["priority"], "medium");
  EXPECT_EQ(row["recurrence"], "FREQ=DAILY");
  // Empty text, null and none each clear a field. A cleared field leaves the reply altogether but
  // still counts as changed.
  row = update(id, {{"notes", ""}, {"url", nullptr}, {"priority", "none"}});
  EXPECT_FALSE(row.contains("notes"));
  EXPECT_FALSE(row.contains("url"));
  EXPECT_FALSE(row.contains("priority"));
  EXPECT_EQ(row["changed"], json::parse(R"(["notes","url","priority"])"));
  row = update(id, {{"recurrence", {{"frequency", "none"}}}});
  EXPECT_FALSE(row.contains("recurring"));
  // Every kind of line break is kept as one; the file cannot hold a carriage return.
  row = update(id, {{"title", "a\rb"}, {"notes", "c\r\nd\ne"}});
  EXPECT_EQ(row["title"], "a\nb");
  EXPECT_EQ(row["notes"], "c\nd\ne");
  // In the file the break is a backslash followed by n, the iCalendar escape, so the summary stays
  // one property.
  EXPECT_NE(fileOf(row).find("SUMMARY:a\\nb"), std::string::npos);

  struct Case { json params; const char* message; };
  // Each case goes to the same reminder, which has a due day and no recurrence by now, so the
  // repeating case must clear due itself. Words match by exact case, and a true alarm alone is not
  // a change.
  const std::vector<Case> cases = {
      {{{"priority", "High"}}, "priority must be high / medium / low / none, got High"},
      {{{"url", "example.org"}}, "url must be an absolute URL, got example.org"},
      {{{"due", "tomorrow"}}, "due must be an ISO 8601 date or date-time, got tomorrow"},
      {{{"due", nullptr}, {"recurrence", {{"frequency", "weekly"}}}},
       "A repeating reminder needs a due date: pass due as well."},
      {{{"recurrence", {{"frequency", "Weekly"}}}},
       "recurrence.frequency must be daily / weekly / monthly / yearly / none, got Weekly"},
      {{{"alarm", true}},
       "Nothing to change: pass at least one field (title, notes, due, priority, url, list, alarm, recurrence)."},
      {{{"list", "Elsewhere"}}, "No reminder list named \"Elsewhere\" on this Mac. Available: Reminders"},
  };
  const std::string before = fileOf(row);
  for (const Case& c : cases) EXPECT_EQ(failure([&] { update(id, c.params); }), c.message) << c.params;
  EXPECT_EQ(fileOf(row), before);  // nothing of a refused request was saved
  EXPECT_EQ(failure([&] { create({{"title", "x"}, {"recurrence", {{"frequency", "daily"}}}}); }),
            "A repeating reminder needs a due date: pass due as well.");
  EXPECT_EQ(failure([&] { create({{"title", "  "}}); }), "title is required");
  // Called directly, since the update helper would add the id.
  EXPECT_EQ(failure([&] { updateReminder(store, params({})); }), "reminder_id is required");
}

TEST_F(ReminderWriting, ListOfNewAndMovedReminders) {
  const Calendar work = store.createCalendar({EntityType::reminder, "Work", std::nullopt, reminders.source->id});
  EXPECT_EQ(create({{"title", "a"}})["list_id"], reminders.id);  // the default
  // List names match regardless of case, and the reply gives the list's own spelling.
  const json moved = create({{"title", "b"}, {"list", "work"}});
  EXPECT_EQ(moved["list"], "Work");
  const std::string id = create({{"title", "c"}})["reminder_id"];
  json row = update(id, {{"list", reminders.id}});
  EXPECT_EQ(row["changed"], json{"list"});
  // The move keeps the id and with it the file name, so the same name must appear in one folder
  // and vanish from the other.
  row = update(id, {{"list", "Work"}});
  EXPECT_EQ(row["list_id"], work.id);
  EXPECT_EQ(row["reminder_id"], id);
  EXPECT_TRUE(std::filesystem::exists(folderOf(work.id) / (id + ".ics")));
  EXPECT_FALSE(std::filesystem::exists(folder / (id + ".ics")));

  // Without a default, the first writable list by account and title; read-only ones never.
  std::filesystem::remove(root / ".mirl-defaults.json");
  // With Reminders read-only and the default gone, Work is the writable list left, so it takes the
  // new reminder. Naming a read-only list outright is refused instead of being redirected.
  test::writeText(folder / ".mirl-calendar.json", json{{"id", reminders.id}, {"entity", "reminder"}, {"writable", false}}.dump());
  EXPECT_EQ(create({{"title", "d"}})["list_id"], work.id);
  EXPECT_EQ(failure([&] { create({{"title", "e"}, {"list", "Reminders"}}); }),
            "The reminder list \"Reminders\" is read-only; pick a writable one.");
  // Has to be created while Work can still be written; the next step locks that list.
  const std::string locked = create({{"title", "f"}, {"list", "Work"}})["reminder_id"];
  test::writeText(folderOf(work.id) / ".mirl-calendar.json",
            json{{"id", work.id}, {"entity", "reminder"}, {"writable", false}}.dump());
  EXPECT_EQ(failure([&] { update(locked, {{"title", "g"}}); }), "\"f\" is in a read-only list and cannot be changed.");
  // Both lists are read-only now, so the search for a fallback finds nothing.
  EXPECT_EQ(failure([&] { create({{"title", "h"}}); }, code::executionFailed),
            "This Mac's Reminders has no writable list.");
  // Here the store's own refusal comes through behind a prefix, unlike update, which answers with
  // a sentence naming the reminder.
  EXPECT_EQ(failure([&] { complete(locked); }, code::executionFailed), "Reminders did not save it: The list is read-only");
}

TEST_F(ReminderWriting, CompletingAndReopening) {
  const std::string id = create({{"title", "t"}})["reminder_id"];
  json row = complete(id, {{"completion_date", "2024-05-02T10:00:00+08:00"}});
  EXPECT_EQ(row["completed"], true);
  EXPECT_EQ(row["completed_at"], "2024-05-02T10:00:00+08:00");
  EXPECT_FALSE(row.contains("created"));  // the summary row
  EXPECT_NE(fileOf(row).find("STATUS:COMPLETED"), std::string::npos);
  row = complete(id);  // already completed: the date stays
  EXPECT_EQ(row["completed_at"], "2024-05-02T10:00:00+08:00");
  row = complete(id, {{"completed", false}});
  EXPECT_EQ(row["completed"], false);
  EXPECT_FALSE(row.contains("completed_at"));
  EXPECT_EQ(fileOf(row).find("COMPLETED:"), std::string::npos);
  // iCalendar times hold whole seconds. Without rounding down, a completion at 10:00:00.7 would be
  // saved as 10:00:00 and seem earlier than the moment taken before it.
  const Instant before = std::chrono::floor<std::chrono::seconds>(now());
  row = complete(id);
  const auto saved = store.reminderWithItemId(id);
  ASSERT_TRUE(saved && saved->completionDate);
  EXPECT_GE(*saved->completionDate, before);
  EXPECT_EQ(failure([&] { complete(id, {{"completion_date", "yesterday"}}); }).empty(), false);
}

TEST_F(ReminderWriting, DeletingAsksFirst) {
  const std::string id = create({{"title", "Milk"}, {"due", "2024-05-01"}})["reminder_id"];
  try {
    // The text true is not the boolean true, so this must still ask.
    deleteReminder(store, params({{"reminder_id", id}, {"confirmed", "true"}}));
    // Reached only if nothing was thrown; without it a missing question would pass this block
    // unnoticed.
    ADD_FAILURE() << "deleted without confirmation";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.code, code::needsConfirmation);
    EXPECT_EQ(error.message, "要删除提醒「Milk」吗？");
    ASSERT_TRUE(error.details);
    EXPECT_EQ((*error.details)["reminder"]["reminder_id"], id);
    EXPECT_EQ((*error.details)["reminder"]["due"], "2024-05-01");
  }
  EXPECT_TRUE(store.reminderWithItemId(id));
  const json reply = deleteReminder(store, params({{"reminder_id", id}, {"confirmed", true}}));
  EXPECT_EQ(reply["deleted"], true);
  // The reply still describes the reminder, although its file is gone by then.
  EXPECT_EQ(reply["reminder"]["title"], "Milk");
  EXPECT_FALSE(store.reminderWithItemId(id));
  EXPECT_FALSE(std::filesystem::exists(folder / (id + ".ics")));
}

}  // namespace
}  // namespace mirl
