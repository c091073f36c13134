// todoman, another vdir program, reads the reminders written here and writes ones read here.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "reminder_fixture.h"
#include "reminders/reminder_changes.h"
#include "reminders/reminder_fetch.h"

namespace mirl {
namespace {

using nlohmann::json;
using test::params;

struct Todoman : test::ReminderFixture {
  // Base members are built first, so home is ready when this path is formed.
  std::filesystem::path config = home.path() / "todoman.py";

  void SetUp() override {
    test::writeText(config, "path = \"" + root.string() + "/*/*\"\ncache_path = \"" +
                                (home.path() / "todoman.sqlite3").string() +
                                "\"\ndefault_due = 0\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n");
  }

  // Runs todoman with the throw-away configuration; its standard output. The arguments are the
  // test's own words, quoted for the shell.
  std::string todoman(const std::vector<std::string>& args) {
    std::string command = "todoman --color never -c '" + config.string() + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    // popen hands over standard output alone, so errors are joined to it and turn up in the
    // failure messages.
    command += " 2>&1";
    // pclose runs on each way out, and not at all for a null pipe.
    const std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) {
      ADD_FAILURE() << "cannot start todoman";
      return {};
    }
    std::string out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
    return out;
  }

  json porcelain() {
    const std::string out = todoman({"--porcelain", "list", "--status", "ANY"});
    // Exceptions are off, so output that is not JSON gives a value that is no array. The test then
    // fails with the raw text, and callers get an empty array to go on with.
    json parsed = json::parse(out, nullptr, false);
    EXPECT_TRUE(parsed.is_array()) << out;
    return parsed.is_array() ? parsed : json::array();
  }

  // The result points into rows, so rows must be a named value that outlives it. No match gives
  // null, and the first match wins.
  static const json* bySummary(const json& rows, const std::string& key, const std::string& value) {
    for (const json& row : rows) {
      if (row.value(key, "") == value) return &row;
    }
    return nullptr;
  }
};

TEST_F(Todoman, ListsRemindersWrittenHere) {
  createReminder(store, params({{"title", "Day"}, {"due", "2024-05-01"}, {"priority", "high"}, {"notes", "n"}}));
  createReminder(store, params({{"title", "Timed"}, {"due", "2024-05-01T09:30:00"}, {"priority", "low"}}));
  const std::string done = createReminder(store, params({{"title", "Done"}}))["reminder_id"];
  completeReminder(store, params({{"reminder_id", done}, {"completion_date", "2024-05-02T10:00:00Z"}}));
  const json rows = porcelain();
  ASSERT_EQ(rows.size(), 3u) << rows;
  const json* day = bySummary(rows, "summary", "Day");
  const json* timed = bySummary(rows, "summary", "Timed");
  const json* finished = bySummary(rows, "summary", "Done");
  ASSERT_TRUE(day && timed && finished) << rows;
  EXPECT_EQ((*day)["due"], 1714492800);  // 2024-05-01, local midnight in Shanghai
  EXPECT_EQ((*day)["priority"], 1);
  EXPECT_EQ((*day)["description"], "n");
  EXPECT_EQ((*day)["list"], "Reminders");
  EXPECT_EQ((*timed)["due"], 1714527000);  // 09:30 +08:00
  // Low is 9 and high is 1, as iCalendar ranks 1 highest.
  EXPECT_EQ((*timed)["priority"], 9);
  EXPECT_EQ((*finished)["completed"], true);
  EXPECT_EQ((*finished)["completed_at"], 1714644000);
  // Only the open ones by default.
  const std::string open = todoman({"list"});
  EXPECT_NE(open.find("Timed"), std::string::npos);
  EXPECT_EQ(open.find("Done"), std::string::npos);
}

TEST_F(Todoman, RemindersWrittenByTodomanAreListedHere) {
  todoman({"new", "-l", "Reminders", "--due", "2024-05-03 14:15", "--priority", "medium", "Timed one"});
  todoman({"new", "-l", "Reminders", "--due", "2024-05-04", "--priority", "high", "Day one"});
  todoman({"new", "-l", "Reminders", "Plain one"});
  // The checks by index rely on the order of the reply: earlier due dates first, the undated
  // reminder last.
  const json rows = listReminders(store, params({{"status", "all"}}))["reminders"];
  ASSERT_EQ(rows.size(), 3u) << rows;
  EXPECT_EQ(rows[0]["title"], "Timed one");
  EXPECT_EQ(rows[0]["due"], "2024-05-03T14:15:00+08:00");
  EXPECT_EQ(rows[0]["priority"], "medium");
  EXPECT_FALSE(rows[0].contains("due_all_day"));
  EXPECT_EQ(rows[1]["title"], "Day one");
  EXPECT_EQ(rows[1]["due"], "2024-05-04");
  EXPECT_EQ(rows[1]["due_all_day"], true);
  EXPECT_EQ(rows[1]["priority"], "high");
  EXPECT_EQ(rows[2]["title"], "Plain one");
  EXPECT_FALSE(rows[2].contains("due"));

  // Changed here, then completed by todoman: both sides keep the other's changes.
  const std::string id = rows[0]["reminder_id"];
  updateReminder(store, params({{"reminder_id", id}, {"title", "Renamed"}, {"priority", "low"}}));
  const json listed = porcelain();
  const json* seen = bySummary(listed, "summary", "Renamed");
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)["priority"], 9);
  todoman({"done", std::to_string((*seen)["id"].get<int>())});
  const json again = getReminder(store, params({{"reminder_id", id}}));
  EXPECT_EQ(again["completed"], true);
  EXPECT_TRUE(again.contains("completed_at"));
  EXPECT_EQ(again["due"], "2024-05-03T14:15:00+08:00");

  // A file todoman named moves to another list under the identifier the reply gives.
  store.createCalendar({EntityType::reminder, "Work", std::nullopt, reminders.source->id});
  const json moved = updateReminder(store, params({{"reminder_id", rows[1]["reminder_id"]}, {"list", "Work"}}));
  EXPECT_EQ(getReminder(store, params({{"reminder_id", moved["reminder_id"]}}))["list"], "Work");
  const json after = porcelain();
  const json* day = bySummary(after, "summary", "Day one");
  ASSERT_TRUE(day);
  EXPECT_EQ((*day)["list"], "Work");
}

}  // namespace
}  // namespace mirl
