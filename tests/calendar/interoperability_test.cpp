// Events shared with other iCalendar programs: khal writes and reads the same tree, khal imports
// our export, and Python's icalendar parses it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "helper_fixture.h"
#include "helper_process.h"
#include "shell_command.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks that the helper and khal agree on the same calendar folders, and that the helper's
// exports can be read by khal and by Python's icalendar. Requests go to the helper through result
// and call, while khal runs as a shell command with a configuration naming the folders it may see.
// Both listings are brought to one text form and compared as sets of lines. SetUp must have found
// the folder of the event calendar before khal can be pointed at it.
struct Interoperability : test::CalendarHelperTest {
  fs::path config = home.path() / "khal.conf";
  fs::path fresh = home.path() / "fresh";
  fs::path folder;

  void SetUp() override {
    test::grantCalendars(data);
    // A request has to run before the walk below, which throws if the calendars folder does not
    // exist yet.
    result("calendar.status");
    for (const auto& account : fs::directory_iterator(data / "calendars")) {
      if (!account.is_directory()) continue;
      for (const auto& c : fs::directory_iterator(account.path())) {
        // The quotes are part of the search, so only the whole JSON string matches. With several
        // event calendars the last one visited would win.
        if (test::readText(c.path() / ".mirl-calendar.json").find("\"event\"") != std::string::npos) folder = c.path();
      }
    }
    // A fatal failure in SetUp keeps the test body from running, so khal is never given an empty
    // path.
    ASSERT_FALSE(folder.empty());
    fs::create_directories(fresh);
    writeConfig({{"mirl", folder}, {"fresh", fresh}});
  }

  // khal's configuration with these calendars (khal's name for each, and its folder).
  void writeConfig(const std::map<std::string, fs::path>& calendars) {
    // The file is written anew each time, so a later call replaces the earlier list of calendars.
    std::string text = "[calendars]\n";
    for (const auto& [name, path] : calendars) text += "[[" + name + "]]\npath = " + path.string() + "\n";
    // The date and time formats must stay in step with asKhalLine, or equal events would compare
    // as different. The database lies in the test's home, which keeps khal's cache apart from
    // other runs.
    test::writeText(config, text + "[sqlite]\npath = " + (home.path() / "khal.db").string() +
                                "\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                                "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                                "longdatetimeformat = %Y-%m-%d %H:%M\nlocal_timezone = Europe/Berlin\n"
                                "default_timezone = Europe/Berlin\n");
  }

  // Runs a shell command with this test's home and zone; its standard output.
  std::string run(const std::string& command) {
    // The assignments before the command hold for that command alone. The command is passed on as
    // shell text, so callers quote their own paths.
    return test::runShell("HOME=" + test::shellQuoted(home.path().string()) + " TZ=Europe/Berlin " + command,
                          home.path());
  }
  std::string khal(const std::string& arguments) {
    return run("khal -c " + test::shellQuoted(config.string()) + " " + arguments);
  }

  std::set<std::string> khalListing(const std::string& calendar, const std::string& from, const std::string& to) {
    std::set<std::string> lines;
    // The empty day format blanks khal's day headings, and the event format prints start, end and
    // title on one line.
    const std::string out = khal("list -a " + calendar + " -df '' -f '{start} {end} {title}' " + from + " " + to);
    std::size_t at = 0;
    for (std::size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
      // Skips empty lines, such as those left by blank headings: "a", an empty line and "b" give
      // just two entries.
      if (end > at) lines.insert(out.substr(at, end - at));
    }
    return lines;
  }
};

// Our row in khal's listing format: "2025-01-06 09:00 2025-01-06 10:00 Title" or, all-day,
// "2025-01-08 2025-01-08 Title".
std::string asKhalLine(const json& row) {
  const auto when = [&row](const char* key) {
    const std::string text = row[key];
    // Cuts the date and the minutes out of an ISO time: "2025-01-20T09:00:00+01:00" becomes
    // "2025-01-20 09:00". The offset can be dropped because both programs work in Berlin time.
    return row["all_day"] == true ? text : text.substr(0, 10) + " " + text.substr(11, 5);
  };
  return when("start") + " " + when("end") + " " + row["title"].get<std::string>();
}

std::set<std::string> ourListing(const json& rows) {
  // A set makes the order of rows irrelevant but also merges equal lines, so tests that depend on
  // the number of rows check it separately.
  std::set<std::string> lines;
  for (const json& row : rows) lines.insert(asKhalLine(row));
  return lines;
}

TEST_F(Interoperability, EventsKhalWritesAreListedWithTheirOccurrences) {
  // The Mondays are 6, 13, 20 and 27 January. The end date, 3 February, is a Monday as well, but
  // the expected set has no occurrence on it.
  khal("new -a mirl -r weekly -u 2025-02-03 2025-01-06 09:00 10:00 'Khal weekly'");
  khal("new -a mirl 2025-01-07 14:30 15:00 'Khal single'");
  khal("new -a mirl 2025-01-08 'Khal all day'");
  json rows = result("calendar.events.list", {{"start", "2025-01-01"}, {"end", "2025-02-28"}})["events"];
  const std::set<std::string> expected = {
      "2025-01-06 09:00 2025-01-06 10:00 Khal weekly", "2025-01-07 14:30 2025-01-07 15:00 Khal single",
      "2025-01-08 2025-01-08 Khal all day",           "2025-01-13 09:00 2025-01-13 10:00 Khal weekly",
      "2025-01-20 09:00 2025-01-20 10:00 Khal weekly", "2025-01-27 09:00 2025-01-27 10:00 Khal weekly"};
  EXPECT_EQ(ourListing(rows), expected);
  EXPECT_EQ(khalListing("mirl", "2025-01-01", "2025-02-28"), expected);
  // A change of one occurrence made here is what khal shows too.
  std::string third;
  for (const json& row : rows) {
    // Each occurrence has a row with its own event id, so the third Monday is picked by its start.
    // Berlin is at +01:00 in January.
    if (row["start"] == "2025-01-20T09:00:00+01:00") third = row["event_id"];
  }
  ASSERT_FALSE(third.empty());
  // Only a new start is given. The expected line runs from 11:00 to 12:00, so the occurrence must
  // keep its length of one hour.
  const json changed = result("calendar.events.update", {{"event_id", third}, {"span", "this"},
                                                          {"title", "Khal weekly (moved)"}, {"start", "2025-01-21T11:00"}});
  EXPECT_EQ(changed["detached"], true);
  // Built from the earlier set, so the five other occurrences must come through unchanged.
  std::set<std::string> afterwards = expected;
  afterwards.erase("2025-01-20 09:00 2025-01-20 10:00 Khal weekly");
  afterwards.insert("2025-01-21 11:00 2025-01-21 12:00 Khal weekly (moved)");
  rows = result("calendar.events.list", {{"start", "2025-01-01"}, {"end", "2025-02-28"}})["events"];
  EXPECT_EQ(ourListing(rows), afterwards);
  EXPECT_EQ(khalListing("mirl", "2025-01-01", "2025-02-28"), afterwards);
}

// One occurrence moved to another calendar leaves the series there and then, and a refused
// change of repetition for one occurrence removes none: khal sees what the helper lists.
TEST_F(Interoperability, AnOccurrenceMovedAloneAndARefusedRepetitionAreWhatKhalSees) {
  const json two = result("calendar.calendars.create", {{"name", "Two"}});
  fs::path twoFolder;
  for (const auto& c : fs::directory_iterator(folder.parent_path())) {
    const fs::path meta = c.path() / ".mirl-calendar.json";
    // The folder's name is not assumed: the new calendar is recognised by its id in the metadata,
    // among the folders beside the first calendar's.
    if (fs::exists(meta) && test::readText(meta).find(two["id"].get<std::string>()) != std::string::npos) {
      twoFolder = c.path();
    }
  }
  ASSERT_FALSE(twoFolder.empty());
  writeConfig({{"mirl", folder}, {"two", twoFolder}});
  // Five days, 3 to 7 February. No end is given, and the expected lines show a length of one hour.
  result("calendar.events.create", {{"title", "Standup"}, {"start", "2025-02-03T09:00"},
                                    {"recurrence", {{"frequency", "daily"}, {"count", 5}}}});
  const json window = {{"start", "2025-02-01"}, {"end", "2025-02-28"}};
  json rows = result("calendar.events.list", window)["events"];
  ASSERT_EQ(rows.size(), 5u);
  // rows[1] is 4 February, the second occurrence; it must vanish from the series and appear in the
  // other calendar.
  result("calendar.events.update", {{"event_id", rows[1]["event_id"]}, {"span", "this"}, {"calendar", "Two"}});
  // Uses call, since result would report a failure for any reply that is not ok.
  const json refused = call("calendar.events.update", {{"event_id", rows[2]["event_id"]}, {"span", "this"},
                                                        {"recurrence", {{"frequency", "weekly"}, {"count", 2}}}});
  EXPECT_EQ(refused["error"]["code"], "invalid_args");

  // 4 February is missing because it moved, while 5 February, the target of the refused change,
  // must still be there.
  const std::set<std::string> inMirl = {
      "2025-02-03 09:00 2025-02-03 10:00 Standup", "2025-02-05 09:00 2025-02-05 10:00 Standup",
      "2025-02-06 09:00 2025-02-06 10:00 Standup", "2025-02-07 09:00 2025-02-07 10:00 Standup"};
  const std::set<std::string> inTwo = {"2025-02-04 09:00 2025-02-04 10:00 Standup"};
  json byCalendar = window;
  byCalendar["calendar"] = "Two";
  EXPECT_EQ(ourListing(result("calendar.events.list", byCalendar)["events"]), inTwo);
  byCalendar["calendar"] = rows[0]["calendar_id"];
  EXPECT_EQ(ourListing(result("calendar.events.list", byCalendar)["events"]), inMirl);
  EXPECT_EQ(khalListing("mirl", "2025-02-01", "2025-02-28"), inMirl);
  EXPECT_EQ(khalListing("two", "2025-02-01", "2025-02-28"), inTwo);
}

TEST_F(Interoperability, ExportedEventsImportIntoKhalWithTheSameTitlesAndTimes) {
  result("calendar.events.create", {{"title", "Dentist"}, {"start", "2025-03-04T08:15"}, {"end", "2025-03-04T09:00"}});
  result("calendar.events.create", {{"title", "Moving day"}, {"start", "2025-03-08"}, {"all_day", true}});
  // The comma and semicolon need escaping in iCalendar text, and the title mixes in characters of
  // several octets. Four weekly occurrences and the two single events make the six rows expected
  // below.
  result("calendar.events.create", {{"title", "周会, weekly; sync"}, {"start", "2025-03-05T10:00"},
                                    {"recurrence", {{"frequency", "weekly"}, {"count", 4}}}});
  const json window = {{"start", "2025-03-01"}, {"end", "2025-04-30"}};
  const json rows = result("calendar.events.list", window)["events"];
  ASSERT_EQ(rows.size(), 6u);
  // The same events are exported twice, once with the series as one repeating event and once with
  // each occurrence on its own. khal must list the same six lines either way.
  for (const bool occurrenceOnly : {false, true}) {
    SCOPED_TRACE(occurrenceOnly ? "occurrences" : "series");
    // Without this the second pass could succeed on events left by the first import.
    for (const auto& file : fs::directory_iterator(fresh)) fs::remove(file.path());
    json params = window;
    params["occurrence_only"] = occurrenceOnly;
    const json exported = result("calendar.events.export", params);
    EXPECT_EQ(exported["count"], occurrenceOnly ? 6 : 3);
    const fs::path file = home.path() / "export.ics";
    test::writeText(file, exported["ics"]);
    // Batch mode imports without asking for confirmation, which nobody could give here.
    khal("import -a fresh --batch " + test::shellQuoted(file.string()));
    EXPECT_EQ(khalListing("fresh", "2025-03-01", "2025-04-30"), ourListing(rows));
  }
}

TEST_F(Interoperability, PythonIcalendarParsesTheExportAndNoLineExceeds75Octets) {
  std::string notes;
  // Each character takes three octets in UTF-8, so this is a run of 600 octets without a space:
  // the lines have to be folded inside it, and by octets, not characters.
  for (int i = 0; i < 200; ++i) notes += "会";
  // A line break, a semicolon, a comma and a closing backslash each need escaping in iCalendar
  // text.
  notes += "\nsecond line, with; marks\\";
  result("calendar.events.create", {{"title", "Long, long; title \\ with 中文 " + std::string(60, 'x')},
                                    {"start", "2025-05-02T10:00"}, {"notes", notes}, {"location", "Café Central"},
                                    {"url", "https://example.org/a/very/long/path/that/goes/on/and/on/and/on/for/more/than/75/octets"},
                                    {"alarms_minutes_before", {10, -5}},
                                    {"recurrence", {{"frequency", "weekly"}, {"until", "2025-06-30"}, {"days_of_week", {"FR", "mo"}}}}});
  result("calendar.events.create", {{"title", "All day"}, {"start", "2025-05-03"}, {"all_day", true}});
  const json exported = result("calendar.events.export", {{"start", "2025-05-01"}, {"end", "2025-05-31"}});
  const std::string ics = exported["ics"];
  std::size_t at = 0;
  for (std::size_t end; (end = ics.find("\r\n", at)) != std::string::npos; at = end + 2) {
    EXPECT_LE(end - at, 75u) << ics.substr(at, end - at);
    // The next line feed must be the one that closes this CRLF; an earlier one would be a bare
    // line feed inside the line.
    EXPECT_EQ(ics.find('\n', at), end + 1) << "bare line feed";
  }
  // Holds only if the text ends with a CRLF, so no unfinished line escapes the length check.
  EXPECT_EQ(at, ics.size());
  const fs::path file = home.path() / "export.ics";
  test::writeText(file, ics);
  const fs::path script = home.path() / "read.py";
  // Reads the file as bytes, so the line ends reach the parser untouched. An event without DTEND
  // would make the script fail, whereas the optional properties fall back to empty text.
  test::writeText(script,
                  "import json, sys, icalendar\n"
                  "cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                  "out = []\n"
                  "for e in cal.walk('VEVENT'):\n"
                  "    out.append({'summary': str(e['SUMMARY']), 'description': str(e.get('DESCRIPTION', '')),\n"
                  "                'location': str(e.get('LOCATION', '')), 'url': str(e.get('URL', '')),\n"
                  "                'start': e.decoded('DTSTART').isoformat(), 'end': e.decoded('DTEND').isoformat(),\n"
                  "                'rrule': e['RRULE'].to_ical().decode() if 'RRULE' in e else '',\n"
                  "                'alarms': [str(a['TRIGGER'].to_ical().decode()) for a in e.walk('VALARM')]})\n"
                  "print(json.dumps(out))\n");
  // The whole output is parsed as JSON, so the script may print nothing else.
  const json parsed = json::parse(run(std::string(MIRL_SYSTEM_PYTHON) + " " + test::shellQuoted(script.string()) + " " + test::shellQuoted(file.string())));
  ASSERT_EQ(parsed.size(), 2u);
  const json& series = parsed[0];
  EXPECT_EQ(series["summary"], "Long, long; title \\ with 中文 " + std::string(60, 'x'));
  // Equality with the original notes shows that folding and escaping are undone without loss.
  EXPECT_EQ(series["description"], notes);
  EXPECT_EQ(series["location"], "Café Central");
  EXPECT_EQ(series["url"], "https://example.org/a/very/long/path/that/goes/on/and/on/and/on/for/more/than/75/octets");
  // 10:00 in Berlin is 08:00 UTC in May, when summer time adds two hours. The end is again one
  // hour later by default.
  EXPECT_EQ(series["start"], "2025-05-02T08:00:00+00:00");
  EXPECT_EQ(series["end"], "2025-05-02T09:00:00+00:00");
  // The end date covers its whole day in Berlin: 23:59:59 on 30 June at +02:00 is 21:59:59 UTC.
  EXPECT_EQ(series["rrule"], "FREQ=WEEKLY;UNTIL=20250630T215959Z;BYDAY=MO,FR");  // kept in week order
  // Ten minutes before the start is a negative trigger; minus five minutes before means five
  // minutes after, hence a positive one.
  EXPECT_EQ(series["alarms"], json({"-PT10M", "PT5M"}));
  EXPECT_EQ(parsed[1]["start"], "2025-05-03");
  // DTEND is exclusive for all-day events, so a single day ends on the date after it.
  EXPECT_EQ(parsed[1]["end"], "2025-05-04");
}

}  // namespace
}  // namespace mirl
