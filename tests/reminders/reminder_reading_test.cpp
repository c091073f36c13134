// Reading reminders: rows, the listing's filters, order and pages, lookups and list counts.
#include <gtest/gtest.h>

#include <cstdio>

#include "reminder_fixture.h"
#include "reminders/reminder_changes.h"
#include "reminders/reminder_fetch.h"
#include "reminders/reminder_rows.h"

namespace mirl {
namespace {

using nlohmann::json;
using test::params;

// Writes small VTODO files into a temporary calendar tree, with the zone set to Asia/Shanghai, and
// reads them back through the store and the reading functions in the same process. A file is named
// after uuid(n), and that name is the reminder id which replies carry and lookups take. The number
// is padded to 12 digits, so ids have 36 characters and sort by number. Files are added while the
// store is open, so each read has to notice them. The last test uses no files and compares sort
// keys directly.
std::string uuid(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
  return text;
}

struct ReminderReading : test::ReminderFixture {
  json list(json p = json::object()) { return listReminders(store, params(std::move(p))); }
  std::vector<std::string> titles(json p) {
    std::vector<std::string> out;
    // The reply needs a name: looping over a member of a temporary would leave the loop reading a
    // destroyed object.
    const json reply = list(std::move(p));
    for (const json& row : reply["reminders"]) out.push_back(row["title"]);
    return out;
  }
  json get(const std::string& id) { return getReminder(store, params({{"reminder_id", id}})); }
};

// All four forms end up in the local zone, +08:00. 09:00 in Berlin is 07:00 UTC and so 15:00 here,
// 01:00 UTC is 09:00, and a time without a zone is taken as local already.
TEST_F(ReminderReading, DueDatesReadAsDayOrLocalTime) {
  writeTodo(uuid(1), "SUMMARY:day\r\nDUE;VALUE=DATE:20240501\r\n");
  writeTodo(uuid(2), "SUMMARY:zoned\r\nDUE;TZID=Europe/Berlin:20240501T090000\r\n");
  writeTodo(uuid(3), "SUMMARY:utc\r\nDUE:20240501T010000Z\r\n");
  writeTodo(uuid(4), "SUMMARY:floating\r\nDUE:20240501T090000\r\n");
  const json day = get(uuid(1));
  EXPECT_EQ(day["due"], "2024-05-01");
  EXPECT_EQ(day["due_all_day"], true);
  EXPECT_EQ(get(uuid(2))["due"], "2024-05-01T15:00:00+08:00");  // 09:00 in Berlin (CEST)
  // The key is left out for a timed reminder, not set to false.
  EXPECT_FALSE(get(uuid(2)).contains("due_all_day"));
  EXPECT_EQ(get(uuid(3))["due"], "2024-05-01T09:00:00+08:00");
  EXPECT_EQ(get(uuid(4))["due"], "2024-05-01T09:00:00+08:00");
  const auto r = store.reminderWithItemId(uuid(1));
  ASSERT_TRUE(r);
  EXPECT_FALSE(hasDueTime(*r));
  // A due day without a time still yields an instant, local midnight, even though hasDueTime is
  // false.
  EXPECT_EQ(localDateTimeText(*dueDate(*r)), "2024-05-01T00:00:00+08:00");
}

TEST_F(ReminderReading, PrioritiesNotesAlarmsAndDetailKeys) {
  struct Case { int priority; const char* word; };
  // Priority 0 stands for none in iCalendar, so its row must lack the key. Adding the priority to
  // 10 gives each case a file of its own.
  for (const Case c : {Case{3, "high"}, Case{5, "medium"}, Case{7, "low"}, Case{0, nullptr}}) {
    writeTodo(uuid(10 + c.priority), "SUMMARY:p\r\nPRIORITY:" + std::to_string(c.priority) + "\r\n");
    const json row = get(uuid(10 + c.priority));
    if (c.word) {
      EXPECT_EQ(row["priority"], c.word);
    } else {
      EXPECT_FALSE(row.contains("priority"));
    }
  }
  // One character more than a listing row keeps, so the listing has to cut the notes while the
  // single lookup returns them whole.
  const std::string notes(301, 'n');
  writeTodo(uuid(1),
            "SUMMARY:full\r\nDESCRIPTION:" + notes +
                "\r\nURL:https://example.org/a\r\nDTSTART;VALUE=DATE:20240420\r\nDUE;VALUE=DATE:20240501\r\n"
                "RRULE:FREQ=WEEKLY;UNTIL=20241231\r\nCREATED:20240101T000000Z\r\nLAST-MODIFIED:20240102T000000Z\r\n"
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT15M\r\nEND:VALARM\r\n"
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;RELATED=END:-PT90S\r\nEND:VALARM\r\n"
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20240430T010000Z\r\nEND:VALARM\r\n"
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:19760401T005545Z\r\n"
                "X-APPLE-PROXIMITY:ARRIVE\r\n"
                "X-APPLE-STRUCTURED-LOCATION;VALUE=URI;X-APPLE-RADIUS=100;X-TITLE=Home:geo:31.2,121.5\r\n"
                "END:VALARM\r\n");
  const json detail = get(uuid(1));
  EXPECT_EQ(detail["notes"], notes);
  EXPECT_FALSE(detail.contains("notes_truncated"));
  EXPECT_EQ(detail["url"], "https://example.org/a");
  EXPECT_EQ(detail["recurring"], true);
  EXPECT_EQ(detail["recurrence"], "FREQ=WEEKLY;UNTIL=20241231");
  EXPECT_EQ(detail["start"], "2024-04-20");
  EXPECT_EQ(detail["created"], "2024-01-01T08:00:00+08:00");
  EXPECT_EQ(detail["modified"], "2024-01-02T08:00:00+08:00");
  // The alarms keep the order of the file. 90 seconds before is 1.5 minutes and reads as 2, 01:00
  // UTC reads as 09:00 local, and the alarm with a place is given by its title alone, without its
  // 1976 trigger time.
  EXPECT_EQ(detail["alarms"], json::parse(R"([{"minutes_before":15},{"minutes_before":2},
                                             {"at":"2024-04-30T09:00:00+08:00"},{"location":"Home"}])"));
  const json summary = list({{"query", "full"}})["reminders"].at(0);
  EXPECT_EQ(summary["notes"].get<std::string>().size(), 300u);
  EXPECT_EQ(summary["notes_truncated"], true);
  // Alarms and the start date belong to the single lookup; listing rows leave them out.
  EXPECT_FALSE(summary.contains("alarms"));
  EXPECT_FALSE(summary.contains("start"));
}

// Leading and trailing spaces and tabs belong to the text, so trimming anywhere on the reading
// path fails here. Notes made only of spaces are still reported, not treated as absent.
TEST_F(ReminderReading, TitleAndNotesAsWritten) {
  struct Case { std::string lines, title, notes; };
  const Case cases[] = {
      {"SUMMARY: lead\r\nDESCRIPTION:a  \r\n", " lead", "a  "},
      {"SUMMARY:t\t\r\nDESCRIPTION:\tx\r\n", "t\t", "\tx"},
      {"SUMMARY:t\r\nDESCRIPTION:   \r\n", "t", "   "},
  };
  int n = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    writeTodo(uuid(++n), c.lines);
    const json row = get(uuid(n));
    EXPECT_EQ(row["title"], c.title);
    EXPECT_EQ(row["notes"], c.notes);
  }
}

// STATUS alone is enough to make a reminder completed; completed_at appears only when the file
// carries a COMPLETED time.
TEST_F(ReminderReading, CompletionFromStatusOrDate) {
  writeTodo(uuid(1), "SUMMARY:a\r\nSTATUS:COMPLETED\r\nCOMPLETED:20240502T020000Z\r\n");
  writeTodo(uuid(2), "SUMMARY:b\r\nSTATUS:COMPLETED\r\n");
  writeTodo(uuid(3), "SUMMARY:c\r\nSTATUS:NEEDS-ACTION\r\n");
  EXPECT_EQ(get(uuid(1))["completed_at"], "2024-05-02T10:00:00+08:00");
  EXPECT_EQ(get(uuid(2))["completed"], true);
  EXPECT_FALSE(get(uuid(2)).contains("completed_at"));
  // Without a status parameter only incomplete reminders are listed.
  EXPECT_EQ(titles(json::object()), std::vector<std::string>{"c"});
  EXPECT_EQ(titles({{"status", "completed"}}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list({{"status", "all"}})["total"], 3);
}

TEST_F(ReminderReading, DueWindowAndQuery) {
  writeTodo(uuid(1), "SUMMARY:late\r\nDUE;TZID=Asia/Shanghai:20240501T230000\r\n");
  writeTodo(uuid(2), "SUMMARY:Café\r\nDUE;VALUE=DATE:20240502\r\n");
  writeTodo(uuid(3), "SUMMARY:undated\r\nDESCRIPTION:ask at the CAFE\r\n");
  // A bare date as the upper bound takes in that whole day, so 23:00 on 1 May still matches, while
  // the midnight bound below excludes it. The undated reminder drops out as soon as a bound is
  // given.
  EXPECT_EQ(titles({{"due_before", "2024-05-01"}}), std::vector<std::string>{"late"});
  EXPECT_TRUE(titles({{"due_before", "2024-05-01T00:00:00"}}).empty());
  // The lower bound is inclusive: the first reminder is due at exactly this moment. The all-day
  // one counts from midnight of 2 May.
  EXPECT_EQ(titles({{"due_after", "2024-05-01T23:00:00+08:00"}}), (std::vector<std::string>{"late", "Café"}));
  // The query ignores case and accents and also searches the notes, which is how the undated
  // reminder matches.
  EXPECT_EQ(titles({{"query", "cafe"}}), (std::vector<std::string>{"Café", "undated"}));
  // A blank query filters nothing.
  EXPECT_EQ(list({{"query", "   "}})["total"], 3);
  EXPECT_EQ(failure([&] { list({{"due_before", "soon"}}); }).empty(), false);
}

// Status words are trimmed but matched with their case, so "Completed" is refused and " done " is
// quoted without its spaces. A wrong list name is answered with the names that exist.
TEST_F(ReminderReading, ParametersThatAreRefused) {
  struct Case { json params; const char* message; };
  const std::vector<Case> cases = {
      {{{"status", "Completed"}}, "status must be incomplete / completed / all, got Completed"},
      {{{"status", " done "}}, "status must be incomplete / completed / all, got done"},
      {{{"list_ids", {"nope"}}}, "No reminder list with id nope on this Mac. Get ids from reminders.lists."},
      {{{"list", "Nope"}}, "No reminder list named \"Nope\" on this Mac. Available: Reminders"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure([&] { list(c.params); }), c.message) << c.params;
  EXPECT_EQ(failure([&] { getReminder(store, params({})); }), "reminder_id is required");
  EXPECT_EQ(failure([&] { getReminderList(store, params({})); }), "list_id is required");
}

TEST_F(ReminderReading, OrderOfTheListing) {
  writeTodo(uuid(1), "SUMMARY:b\r\nSTATUS:COMPLETED\r\nCOMPLETED:20240501T000000Z\r\n");
  writeTodo(uuid(2), "SUMMARY:a\r\nSTATUS:COMPLETED\r\nCOMPLETED:20240501T000000Z\r\n");
  writeTodo(uuid(3), "SUMMARY:newest\r\nSTATUS:COMPLETED\r\nCOMPLETED:20240601T000000Z\r\n");
  writeTodo(uuid(4), "SUMMARY:undated\r\nSTATUS:COMPLETED\r\n");
  writeTodo(uuid(5), "SUMMARY:soon\r\nDUE;VALUE=DATE:20240501\r\n");
  writeTodo(uuid(6), "SUMMARY:later\r\nDUE;VALUE=DATE:20240601\r\n");
  writeTodo(uuid(7), "SUMMARY:Zed\r\n");
  writeTodo(uuid(8), "SUMMARY:apple\r\n");
  writeTodo(uuid(9), "SUMMARY:apple\r\n");
  writeTodo(uuid(10), "SUMMARY:Cafe\xCC\x81\r\n");  // decomposed é sorts as the composed one
  writeTodo(uuid(11), "SUMMARY:Caf\xC3\xA9s\r\n");
  const json rows = list({{"status", "all"}})["reminders"];
  std::vector<std::string> order;
  // Position 33 leaves the last three digits of the 36-character id, enough to tell equal titles
  // apart.
  for (const json& row : rows) order.push_back(row["title"].get<std::string>() + "/" + row["reminder_id"].get<std::string>().substr(33));
  // Incomplete reminders come first: by due date, then the undated ones by title, capitals before
  // small letters, with equal titles ordered by id. Completed ones follow with the newest
  // completion first; a and b share a time and fall back to the title, and the one without a
  // completion time is last.
  EXPECT_EQ(order, (std::vector<std::string>{"soon/005", "later/006", "Cafe\xCC\x81/010", "Caf\xC3\xA9s/011", "Zed/007",
                                              "apple/008", "apple/009", "newest/003", "a/002", "b/001", "undated/004"}));
}

TEST_F(ReminderReading, PagesOfTheListing) {
  for (int i = 0; i < 120; ++i) writeTodo(uuid(i), "SUMMARY:r" + std::to_string(1000 + i) + "\r\n");
  const json first = list();
  EXPECT_EQ(first["reminders"].size(), 50u);
  EXPECT_EQ(first["has_more"], true);
  // The cursor is the offset of the next page, written as text. The total counts every match, not
  // just this page.
  EXPECT_EQ(first["next_cursor"], "50");
  EXPECT_EQ(first["total"], 120);
  const json last = list({{"offset", 100}});
  EXPECT_EQ(last["reminders"].size(), 20u);
  EXPECT_EQ(last["has_more"], false);
  EXPECT_FALSE(last.contains("next_cursor"));
  // Limits below 1 are raised to 1 instead of being refused or giving an empty page.
  EXPECT_EQ(list({{"limit", 0}})["reminders"].size(), 1u);
  EXPECT_EQ(list({{"limit", -3}})["reminders"].size(), 1u);
  // An offset past the last of the 120 rows gives an empty final page, not an error.
  const json beyond = list({{"offset", 500}});
  EXPECT_TRUE(beyond["reminders"].empty());
  EXPECT_EQ(beyond["has_more"], false);
  EXPECT_FALSE(beyond.contains("next_cursor"));
}

TEST_F(ReminderReading, ListsSelectedByNameIdOrDefault) {
  const Calendar other = store.createCalendar({EntityType::reminder, "Work", std::nullopt, reminders.source->id});
  writeTodo(uuid(1), "SUMMARY:home\r\n");
  writeTodo(uuid(2), "SUMMARY:office\r\n", folderOf(other.id));
  // List names match regardless of case.
  EXPECT_EQ(titles({{"list", "WORK"}}), std::vector<std::string>{"office"});
  // A single id may be given as plain text instead of an array.
  EXPECT_EQ(titles({{"list_ids", other.id}}), std::vector<std::string>{"office"});
  EXPECT_EQ(titles({{"default_list", true}}), std::vector<std::string>{"home"});
  EXPECT_EQ(titles(json::object()), (std::vector<std::string>{"home", "office"}));
  const json row = list({{"list", "Work"}})["reminders"].at(0);
  EXPECT_EQ(row["list"], "Work");
  EXPECT_EQ(row["list_id"], other.id);
}

TEST_F(ReminderReading, NoDefaultList) {
  // With this file gone the store has no default list to offer. The failure is then
  // executionFailed, not invalidArgs, since the parameter itself is valid.
  std::filesystem::remove(root / ".mirl-defaults.json");
  EXPECT_EQ(failure([&] { list({{"default_list", true}}); }, code::executionFailed),
            "This Mac's Reminders has no default list.");
}

TEST_F(ReminderReading, LookupTellsRemindersFromEvents) {
  const Calendar events = store.calendars(EntityType::event).at(0);
  test::writeText(folderOf(events.id) / (uuid(7) + ".ics"),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\nUID:e\r\nDTSTAMP:20240101T000000Z\r\n"
            "DTSTART:20240101T100000Z\r\nSUMMARY:meeting\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  // Makes sure that the event is found under its file name, although its UID is "e"; otherwise the
  // refusal below could come from a missing file and not from the item's type.
  ASSERT_TRUE(store.eventWithItemId(uuid(7)));
  EXPECT_EQ(failure([&] { get(uuid(7)); }),
            "No reminder with reminder_id " + uuid(7) +
                " on this Mac (deleted, or not a reminder id). Find it with reminders.list.");
  // An id with path parts gives an empty result, not an exception.
  EXPECT_FALSE(store.reminderWithItemId("../../etc/passwd"));
}

TEST_F(ReminderReading, ListCounts) {
  json row = getReminderList(store, params({{"list_id", reminders.id}}));
  EXPECT_EQ(row["name"], "Reminders");
  // Counts appear only on request, and an empty list then reports zeros instead of leaving the
  // keys out.
  EXPECT_FALSE(row.contains("reminder_count"));
  row = getReminderList(store, params({{"list_id", reminders.id}, {"count", true}}));
  EXPECT_EQ(row["reminder_count"], 0);
  EXPECT_EQ(row["incomplete_count"], 0);
  writeTodo(uuid(1), "SUMMARY:a\r\n");
  writeTodo(uuid(2), "SUMMARY:b\r\nSTATUS:COMPLETED\r\n");
  // The two files were written after the previous count, so the numbers have to be read anew. The
  // completed reminder counts towards the total but not towards incomplete_count.
  row = getReminderList(store, params({{"list_id", reminders.id}, {"count", true}}));
  EXPECT_EQ(row["reminder_count"], 2);
  EXPECT_EQ(row["incomplete_count"], 1);
  // The parameter takes an id only; the list's name is refused even though a list with that name
  // exists.
  EXPECT_EQ(failure([&] { getReminderList(store, params({{"list_id", "Reminders"}})); }),
            "No reminder list with id Reminders on this Mac. Get ids from reminders.lists.");
}

TEST(ReminderOrder, Comparator) {
  const auto at = [](int day) { return Instant(std::chrono::days(day)); };
  using Key = ReminderSortKey;
  // Each key comes before every later one.
  const std::vector<Key> ordered = {
      {false, std::nullopt, at(1), "z", "1"},  {false, std::nullopt, at(2), "a", "1"},
      {false, std::nullopt, at(2), "b", "1"},  {false, std::nullopt, std::nullopt, "A", "2"},
      {false, std::nullopt, std::nullopt, "a", "1"}, {false, std::nullopt, std::nullopt, "a", "2"},
      {true, at(9), std::nullopt, "z", "1"},   {true, at(3), at(1), "a", "1"},
      {true, at(3), std::nullopt, "a", "2"},   {true, std::nullopt, std::nullopt, "a", "1"},
  };
  // Tests each of the 45 pairs in both directions and each key against itself. Standard sorting
  // needs such a strict order; a comparator that put equal keys before each other would make its
  // behaviour undefined.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    EXPECT_FALSE(reminderComesBefore(ordered[i], ordered[i])) << i;
    for (std::size_t j = i + 1; j < ordered.size(); ++j) {
      EXPECT_TRUE(reminderComesBefore(ordered[i], ordered[j])) << i << " before " << j;
      EXPECT_FALSE(reminderComesBefore(ordered[j], ordered[i])) << j << " not before " << i;
    }
  }
}

}  // namespace
}  // namespace mirl
