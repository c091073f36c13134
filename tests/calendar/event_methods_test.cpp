// The calendar.events.* methods end to end, through the built helper over temporary data roots.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "helper_process.h"
#include "helper_fixture.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Fixture for the tests below. Requests go to the helper as JSON and the replies are checked as
// JSON. Where a test needs a state that the methods don't offer, such as invitations, floating
// times or a read-only calendar, it edits files in the temporary tree directly and then asks the
// helper again.
struct EventMethods : test::CalendarHelperTest {
  void SetUp() override { test::grantCalendars(data); }

  // Sends a request that has to be refused and returns its error message for the caller to
  // compare. The check on "ok" is non-fatal, so the test goes on and can report a wrong message as
  // well. An error without a message comes back as an empty string, which matches none of the
  // expected texts.
  std::string failure(const std::string& method, const json& params) {
    const json reply = call(method, params);
    EXPECT_EQ(reply["ok"], false) << method << " " << params << " " << reply;
    return reply["error"].value("message", "");
  }
  // Sends every request to one helper at once; the replies by request index.
  std::vector<json> batch(const std::vector<std::pair<std::string, json>>& requests) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      // The request's index doubles as its id, which lets the replies be matched up again below.
      lines.push_back(json{{"id", i}, {"method", requests[i].first}, {"params", requests[i].second}}.dump());
    }
    std::vector<json> byId(requests.size());
    // Replies are filed by their id and not by arrival, so their order doesn't matter. at() throws
    // on an id that was not sent, and a request left without a reply keeps a null entry.
    for (json& reply : test::exchange(lines, env())) byId.at(reply["id"].get<std::size_t>()) = reply;
    return byId;
  }
  json list(json params) { return result("calendar.events.list", params); }
  // Makes `address` the account owner's, so that an attendee with it is the person.
  void ownAddress(const std::string& address) {
    // The account's metadata file lies one level above the calendar folder. Only "owner" is
    // replaced, and the other keys are written back as they were read. A calendar folder has to
    // exist by now, so callers send some request to the helper first.
    const fs::path account = calendarFolder().parent_path();
    json meta = json::parse(test::readText(account / ".mirl-account.json"));
    meta["owner"] = address;
    test::writeText(account / ".mirl-account.json", meta.dump());
  }
  // Finds an event calendar by walking the two levels of the tree, account and then calendar, and
  // looking for the quoted word "event" in the calendar's metadata text. The first match wins and
  // directory order is unspecified, so with two event calendars the result may be either of them.
  fs::path calendarFolder() {
    for (const auto& account : fs::directory_iterator(tree)) {
      // Plain files may lie beside the folders, and iterating over one would throw.
      if (!account.is_directory()) continue;
      for (const auto& c : fs::directory_iterator(account.path())) {
        if (c.is_directory() && test::readText(c.path() / ".mirl-calendar.json").find("\"event\"") != std::string::npos) {
          return c.path();
        }
      }
    }
    // An empty path means no event calendar exists yet.
    return {};
  }
};

// Checks how a missing or date-only bound is filled in. The expected offsets hold for a helper
// running in the Europe/Berlin zone, which is +02:00 in June.
TEST_F(EventMethods, WindowRules) {
  result("calendar.status");
  json r = list(json::object());
  const std::string today = r["range"]["start"];
  // The first ten characters are the date, which changes from day to day, so the check starts at
  // the "T": with no bounds given, the window begins at midnight.
  EXPECT_EQ(today.substr(10, 9), "T00:00:00");
  // With only an end, the start falls 14 days before it at the same time of day: 15 June 12:00
  // gives 1 June 12:00. With only a start, the end falls 14 days after it.
  r = list({{"end", "2024-06-15T12:00:00+02:00"}});
  EXPECT_EQ(r["range"], json({{"start", "2024-06-01T12:00:00+02:00"}, {"end", "2024-06-15T12:00:00+02:00"}}));
  r = list({{"start", "2024-06-01T08:00"}});
  EXPECT_EQ(r["range"]["end"], "2024-06-15T08:00:00+02:00");
  // An end given as a bare date includes that whole day, so the range runs to midnight of 2 June.
  // Equal bounds are therefore fine as dates, while equal bounds with a clock time make an empty
  // window and are refused.
  r = list({{"start", "2024-06-01"}, {"end", "2024-06-01"}});
  EXPECT_EQ(r["range"], json({{"start", "2024-06-01T00:00:00+02:00"}, {"end", "2024-06-02T00:00:00+02:00"}}));
  EXPECT_EQ(failure("calendar.events.list", {{"start", "2024-06-01T08:00"}, {"end", "2024-06-01T08:00"}}),
            "end must be after start");
  // Ten years from 2020 hold 3653 days, with leap days in 2020, 2024 and 2028, and seven more make
  // 3660. The limit itself is accepted, and one second more is refused.
  r = list({{"start", "2020-01-01T00:00:00Z"}, {"end", "2030-01-08T00:00:00Z"}});  // exactly 3660 days
  EXPECT_EQ(r["total"], 0);
  EXPECT_EQ(failure("calendar.events.list", {{"start", "2020-01-01T00:00:00Z"}, {"end", "2030-01-08T00:00:01Z"}}),
            "The time window is limited to about 10 years; narrow start/end.");
}

TEST_F(EventMethods, DailySeriesGivesOneRowAndIdPerOccurrence) {
  const json made = result("calendar.events.create", {{"title", "Walk"}, {"start", "2024-03-20T07:00"},
                                                       {"recurrence", {{"frequency", "daily"}, {"count", 20}}}});
  EXPECT_EQ(made["recurrence"], "FREQ=DAILY;COUNT=20");
  // No end was given, so the event lasts one hour. The offset is +01:00 because 20 March is before
  // the change to summer time.
  EXPECT_EQ(made["end"], "2024-03-20T08:00:00+01:00");
  const json r = list({{"start", "2024-03-01"}, {"end", "2024-04-30"}});
  ASSERT_EQ(r["total"], 20);
  std::set<std::string> ids;
  for (const json& row : r["events"]) {
    const std::string id = row["event_id"];
    ids.insert(id);
    // The id of an occurrence is the event's id, an "@" and the start exactly as the row shows it.
    // If the "@" were missing, npos + 1 would wrap to 0 and the whole id would be compared, which
    // fails the check.
    EXPECT_EQ(id.substr(id.find('@') + 1), row["start"]);
    EXPECT_EQ(row["recurring"], true);
  }
  // A set drops duplicates, so 20 entries prove that no two occurrences share an id.
  EXPECT_EQ(ids.size(), 20u);
  // Index 19 is 19 days after 20 March, which is 8 April. The clocks changed on 31 March, so the
  // offset is now +02:00 while the wall time stays 07:00. Repeating by 24 hours of elapsed time
  // would give 08:00 here.
  EXPECT_EQ(r["events"][19]["start"], "2024-04-08T07:00:00+02:00");  // same wall time after the change
  // Looking up the sixth occurrence has to return its own start, 25 March, and not that of the
  // series.
  const json one = result("calendar.events.get", {{"event_id", r["events"][5]["event_id"]}});
  EXPECT_EQ(one["start"], "2024-03-25T07:00:00+01:00");
  EXPECT_EQ(one["time_zone"], "Europe/Berlin");
}

// The event runs from 30 December to 3 January and so overlaps both years of the window. It would
// count twice if the hits of each year were simply added up.
TEST_F(EventMethods, AnEventAcrossAYearBoundaryOfTheFetchIsListedOnce) {
  result("calendar.events.create", {{"title", "Long"}, {"start", "2024-12-30T10:00:00Z"}, {"end", "2025-01-03T10:00:00Z"}});
  const json r = list({{"start", "2024-01-01T00:00:00Z"}, {"end", "2026-01-01T00:00:00Z"}});
  EXPECT_EQ(r["total"], 1);
}

TEST_F(EventMethods, QueryIgnoresCaseAndDiacriticsAndDeclinedEventsAreHidden) {
  result("calendar.events.create", {{"title", "Coffee"}, {"start", "2024-05-02T10:00"}, {"location", "Café Central"}});
  result("calendar.events.create", {{"title", "Tea"}, {"start", "2024-05-02T11:00"}});
  ownAddress("mailto:me@example.org");
  test::writeText(calendarFolder() / "invite.ics",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:inv-1\r\n"
                  "DTSTAMP:20240101T000000Z\r\nDTSTART:20240502T120000Z\r\nDTEND:20240502T130000Z\r\n"
                  "SUMMARY:Board meeting\r\nORGANIZER;CN=Chair:mailto:chair@example.org\r\n"
                  "ATTENDEE;CN=Me;PARTSTAT=DECLINED:mailto:Me@Example.org\r\n"
                  "ATTENDEE;PARTSTAT=ACCEPTED:mailto:other@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const json window = {{"start", "2024-05-01"}, {"end", "2024-05-03"}};
  json q = window;
  // Plain "cafe" has to find "Café Central", which also shows that the query looks at the location
  // and not just at the title.
  q["query"] = "cafe";
  json r = list(q);
  ASSERT_EQ(r["total"], 1);
  EXPECT_EQ(r["events"][0]["title"], "Coffee");
  r = list(window);
  // The declined invitation is left out without any notice, so two of the three events are counted
  // until include_declined is set.
  EXPECT_EQ(r["total"], 2);
  q = window;
  q["include_declined"] = true;
  r = list(q);
  ASSERT_EQ(r["total"], 3);
  // Rows are ordered by start. The invitation is at 12:00 UTC, which is 14:00 in Berlin, so it
  // follows the events at 10:00 and 11:00.
  const json& board = r["events"][2];
  EXPECT_EQ(board["my_status"], "declined");
  EXPECT_EQ(board["organizer"], "Chair");
  EXPECT_EQ(board["attendee_count"], 2);
  const json detail = result("calendar.events.get", {{"event_id", board["event_id"]}});
  // The name comes from CN, and the address keeps the spelling of the file. The second attendee
  // has no CN, so the address stands in as the name, and is_me is left out for that person instead
  // of being false.
  EXPECT_EQ(detail["attendees"][0], json({{"name", "Me"}, {"status", "declined"}, {"email", "Me@Example.org"}, {"is_me", true}}));
  EXPECT_EQ(detail["attendees"][1], json({{"name", "other@example.org"}, {"status", "accepted"}, {"email", "other@example.org"}}));
  EXPECT_EQ(detail["external_id"], "inv-1");
}

TEST_F(EventMethods, PagingConvention) {
  std::vector<std::pair<std::string, json>> creates;
  for (int i = 0; i < 120; ++i) {
    // The events share one start, so the title alone decides their order. Counting from 1000 gives
    // the titles equal length, which makes text order agree with number order even though the
    // creations run as one batch.
    creates.push_back({"calendar.events.create",
                       {{"title", "E" + std::to_string(1000 + i)}, {"start", "2024-07-01T09:00"}}});
  }
  for (const json& reply : batch(creates)) ASSERT_EQ(reply["ok"], true) << reply;
  const json window = {{"start", "2024-07-01"}, {"end", "2024-07-02"}};
  json r = list(window);
  // Without a limit a page holds 50 rows. next_cursor is text giving the offset of the next page,
  // and it is absent once nothing follows.
  EXPECT_EQ(r["events"].size(), 50u);
  EXPECT_EQ(r["total"], 120);
  EXPECT_EQ(r["has_more"], true);
  EXPECT_EQ(r["next_cursor"], "50");
  EXPECT_EQ(r["events"][0]["title"], "E1000");  // same start: by title
  json p = window;
  p["offset"] = 100;
  r = list(p);
  // Offset 100 leaves 20 of the 120 rows, the first of them E1100.
  EXPECT_EQ(r["events"].size(), 20u);
  EXPECT_EQ(r["has_more"], false);
  EXPECT_FALSE(r.contains("next_cursor"));
  EXPECT_EQ(r["events"][0]["title"], "E1100");
  p = window;
  p["limit"] = 0;
  // A limit of 0 is raised to 1 instead of being refused or read as "no limit". A limit of 1000 is
  // accepted too and returns all 120 rows here.
  EXPECT_EQ(list(p)["events"].size(), 1u);
  p["limit"] = 1000;
  EXPECT_EQ(list(p)["events"].size(), 120u);
  p = window;
  p["offset"] = 500;
  r = list(p);
  // An offset past the end is no error: it gives an empty page with no cursor.
  EXPECT_TRUE(r["events"].empty());
  EXPECT_EQ(r["has_more"], false);
  EXPECT_FALSE(r.contains("next_cursor"));
}

// Listings cut notes after 300 characters as a reader sees them. Of the first 300 here, half are
// one code point and half are two, 450 code points in all, so counting code points or bytes would
// cut too early or split an accent from its letter.
TEST_F(EventMethods, NotesAreCutInListingsAndAttendeesInDetail) {
  std::string notes;
  std::string first300;
  for (int i = 0; i < 301; ++i) {
    notes += i % 2 ? "e\u0301" : "日";  // e and a combining accent: one character of two code points
    // Runs up to i = 299, so first300 ends up holding exactly 300 characters while notes gets one
    // more and just passes the limit.
    if (i < 300) first300 = notes;
  }
  std::string attendees;
  for (int i = 0; i < 25; ++i) attendees += "ATTENDEE:mailto:a" + std::to_string(i) + "@example.org\r\n";
  result("calendar.events.create", {{"title", "Notes"}, {"start", "2024-08-01T09:00"}, {"notes", notes}});
  // Written as a file to get 25 attendees. It starts at 12:00 UTC, 14:00 in Berlin, so it is
  // listed after the 09:00 event with the notes and sits at index 1.
  test::writeText(calendarFolder() / "many.ics",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:many\r\n"
                  "DTSTAMP:20240101T000000Z\r\nDTSTART:20240801T120000Z\r\nSUMMARY:Crowd\r\n" + attendees +
                  "END:VEVENT\r\nEND:VCALENDAR\r\n");
  const json r = list({{"start", "2024-08-01"}, {"end", "2024-08-01"}});
  ASSERT_EQ(r["total"], 2);
  const json& row = r["events"][0];
  EXPECT_EQ(row["notes_truncated"], true);
  EXPECT_EQ(row["notes"], first300);
  const json detail = result("calendar.events.get", {{"event_id", row["event_id"]}});
  EXPECT_EQ(detail["notes"], notes);
  EXPECT_FALSE(detail.contains("notes_truncated"));
  const json crowd = result("calendar.events.get", {{"event_id", r["events"][1]["event_id"]}});
  // The count tells the real number of attendees even though the array stops at 20, so a caller
  // can see that some were left out.
  EXPECT_EQ(crowd["attendee_count"], 25);
  EXPECT_EQ(crowd["attendees"].size(), 20u);
}

TEST_F(EventMethods, ListingStopsBeyond50000Events) {
  result("calendar.status");
  // Writes a series straight to a file. The name serves as both file name and UID, so two calls
  // with different names give two independent series.
  const auto series = [this](const std::string& name, const std::string& rule) {
    test::writeText(calendarFolder() / (name + ".ics"),
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:" + name +
                        "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240101T000000Z\r\nSUMMARY:tick\r\nRRULE:" + rule +
                        "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  };
  // 50000 minutes are 34 days, 17 hours and 20 minutes, so the last tick falls on 4 February and
  // the whole series fits the window that ends on 1 March. Exactly 50000 events are still allowed.
  series("ticks", "FREQ=MINUTELY;COUNT=50000");
  // The limit of 1 keeps the reply small. The total still counts everything that was found, and so
  // does the check against 50000.
  const json window = {{"start", "2024-01-01T00:00:00Z"}, {"end", "2024-03-01T00:00:00Z"}, {"limit", 1}};
  EXPECT_EQ(list(window)["total"], 50000);
  // A single extra occurrence makes 50001. The export is refused in the same way, although it
  // would write far fewer events than that.
  series("one-more", "FREQ=DAILY;COUNT=1");
  EXPECT_EQ(failure("calendar.events.list", window),
            "More than 50000 events in that window; narrow start/end or pick a calendar.");
  EXPECT_EQ(failure("calendar.events.export", window),
            "More than 50000 events in that window; narrow start/end or pick a calendar.");
}

TEST_F(EventMethods, LookupMessages) {
  const json made = result("calendar.events.create", {{"title", "Weekly"}, {"start", "2024-03-04T09:00"},
                                                       {"recurrence", {{"frequency", "weekly"}}}});
  const std::string id = made["event_id"];
  // Deleting from the first occurrence onward leaves nothing of the series, so the id, valid a
  // moment ago, no longer leads anywhere.
  result("calendar.events.delete", {{"event_id", id}, {"span", "future"}, {"confirmed", true}});
  EXPECT_EQ(failure("calendar.events.get", {{"event_id", id}}),
            "No occurrence " + id + " on this Mac any more (deleted or moved). Find it again with calendar.events.list.");
  // This id has an "@" too, but no start time after it, so it gets the general message and not the
  // one about a vanished occurrence.
  EXPECT_EQ(failure("calendar.events.get", {{"event_id", "someone@example.org"}}),
            "No event with event_id someone@example.org on this Mac (deleted, or not an event id). Find it with calendar.events.list.");
  EXPECT_EQ(failure("calendar.events.get", json::object()), "event_id is required");
}

TEST_F(EventMethods, CreateDefaultsAndDateChecks) {
  json e = result("calendar.events.create", {{"title", "Call"}, {"start", "2024-09-02T14:00"}});
  EXPECT_EQ(e["end"], "2024-09-02T15:00:00+02:00");
  EXPECT_FALSE(e.contains("recurrence"));
  // An event that does not repeat has a plain id; the "@" and start are added for occurrences of a
  // series.
  EXPECT_EQ(e["event_id"].get<std::string>().find('@'), std::string::npos);
  // With all_day the clock time in start is ignored. Dates of all-day events are inclusive at both
  // ends, so a single day has equal start and end.
  e = result("calendar.events.create", {{"title", "Holiday"}, {"start", "2024-09-03T14:00"}, {"all_day", true}});
  EXPECT_EQ(e["start"], "2024-09-03");
  EXPECT_EQ(e["end"], "2024-09-03");
  EXPECT_EQ(failure("calendar.events.create", {{"title", "x"}, {"start", "2024-09-02T14:00"}, {"end", "2024-09-02T14:00"}}),
            "end must be after start");
  // Equal bounds are refused for the timed event above but accepted here, where they mean one full
  // day.
  result("calendar.events.create", {{"title", "x"}, {"start", "2024-09-02"}, {"end", "2024-09-02"}, {"all_day", true}});
  EXPECT_EQ(failure("calendar.events.create", {{"start", "2024-09-02"}}), "title is required");
  EXPECT_EQ(failure("calendar.events.create", {{"title", "x"}, {"start", "2024-09-02"}, {"url", "example.com"}}),
            "url must be an absolute URL, got example.com");
  EXPECT_EQ(failure("calendar.events.create", {{"title", "x"}, {"start", "2024-09-02"}, {"calendar", "Nope"}}),
            "No calendar named \"Nope\" on this Mac. Available: Calendar");
  const json all = list({{"start", "2024-09-01"}, {"end", "2024-09-05"}});
  // The three are Call, Holiday and the all-day "x". A refused request that had saved something
  // first would raise the total.
  EXPECT_EQ(all["total"], 3);  // nothing of the refused ones was saved
}

TEST_F(EventMethods, UpdateRules) {
  const std::string id = result("calendar.events.create",
                                {{"title", "Talk"}, {"start", "2024-10-01T10:00"}, {"end", "2024-10-01T11:30"},
                                 {"alarms_minutes_before", {15, 60}}, {"location", "Hall"}, {"url", "https://x.example/"}})["event_id"];
  // When just the start moves, the length is kept: 10:00 to 11:30 is 90 minutes, so 09:00 gives an
  // end of 10:30. "changed" names the field that was passed and not the end that followed it.
  json r = result("calendar.events.update", {{"event_id", id}, {"start", "2024-10-02T09:00"}});
  EXPECT_EQ(r["end"], "2024-10-02T10:30:00+02:00");
  EXPECT_EQ(r["changed"], json({"start"}));
  EXPECT_EQ(r["alarms"], json::parse(R"([{"minutes_before":15},{"minutes_before":60}])"));
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"end", "2024-10-02T08:00"}}), "end must be after start");
  // An empty string, null and an empty array all clear a field. The event had no notes, yet
  // "notes" is reported as changed: the list reflects what was asked for and not what differed.
  r = result("calendar.events.update", {{"event_id", id}, {"location", ""}, {"notes", nullptr}, {"url", ""},
                                        {"alarms_minutes_before", json::array()}});
  EXPECT_EQ(r["changed"], json({"location", "notes", "url", "alarms"}));
  EXPECT_FALSE(r.contains("location") || r.contains("url") || r.contains("alarms"));
  r = result("calendar.events.update", {{"event_id", id}, {"all_day", true}});
  EXPECT_EQ(r["changed"], json({"all_day"}));
  // The event lasted from 09:00 to 10:30 on one day, so it becomes an all-day event of that single
  // day.
  EXPECT_EQ(r["start"], "2024-10-02");
  EXPECT_EQ(r["end"], "2024-10-02");
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"all_day", false}}),
            "To turn an all-day event into a timed one, also pass start (and end).");
  r = result("calendar.events.update", {{"event_id", id}, {"all_day", false}, {"start", "2024-10-02T16:00"}});
  // The all-day event had no clock length to keep, so the end falls back to one hour after the new
  // start.
  EXPECT_EQ(r["end"], "2024-10-02T17:00:00+02:00");
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"alarms_minutes_before", json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}}),
            "At most 10 alarms");
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"alarms_minutes_before", {"15"}}}),
            "alarms_minutes_before must contain numbers");
  for (const double far : {1e300, -40000000.0}) {  // beyond what a file holds: never wrapped round
    EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"alarms_minutes_before", {far}}}),
              "alarms_minutes_before must contain numbers from -35791394 to 35791394");
  }
  // The bound itself is accepted, so the range is inclusive. Negative values are allowed and put
  // the alarm after the start.
  EXPECT_EQ(result("calendar.events.update", {{"event_id", id}, {"alarms_minutes_before", {-35791394}}})["alarms"],
            json::parse(R"([{"minutes_before":-35791394}])"));
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"alarms_minutes_before", 15}}),
            "alarms_minutes_before must be an array of minutes");
  // A span says where a change applies and is no change in itself, so it does not count as a
  // field.
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"span", "this"}}),
            "Nothing to change: pass at least one field (title, start, end, all_day, calendar, location, notes, url, alarms_minutes_before, recurrence).");
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"span", "all"}, {"title", "x"}}),
            "span must be \"this\" or \"future\", got all");
  // span is text like any other: trimmed, and blank counts as not given.
  EXPECT_EQ(result("calendar.events.update", {{"event_id", id}, {"span", " this "}, {"title", "x"}})["title"], "x");
  EXPECT_EQ(result("calendar.events.update", {{"event_id", id}, {"span", " "}, {"title", "y"}})["title"], "y");
}

// A lone CR, a CRLF pair and a lone LF each come back as one "\n". Both the reply to the creation
// and a later lookup are checked, so the text has to be the same before and after it has been
// through the file.
TEST_F(EventMethods, LineBreaksOfEveryKindAreKept) {
  const json made = result("calendar.events.create", {{"title", "a\rb"}, {"start", "2024-09-02T14:00"},
                                                       {"location", "c\r\nd"}, {"notes", "e\rf\ng"}});
  const json got = result("calendar.events.get", {{"event_id", made["event_id"]}});
  for (const json& row : {made, got}) {
    EXPECT_EQ(row["title"], "a\nb");
    EXPECT_EQ(row["location"], "c\nd");
    EXPECT_EQ(row["notes"], "e\nf\ng");
  }
}

// A file cannot hold a NUL: text with one is refused whole rather than cut at it.
TEST_F(EventMethods, TextWithANulIsRefusedAndNothingWritten) {
  // The length has to be given: built from the literal alone, the string would end at the NUL and
  // hold just "a".
  const std::string nul("a\0b", 3);
  const json made = result("calendar.events.create", {{"title", "Kept"}, {"start", "2024-09-02T14:00"}});
  for (const char* key : {"title", "location", "notes"}) {
    SCOPED_TRACE(key);
    json create{{"title", "New"}, {"start", "2024-09-03T14:00"}};
    create[key] = nul;
    json update{{"event_id", made["event_id"]}};
    update[key] = nul;
    const std::string message = std::string(key) + " must not contain the NUL character (U+0000): calendar files cannot hold it";
    for (const auto& [method, params] : {std::pair{"calendar.events.create", create}, std::pair{"calendar.events.update", update}}) {
      const json reply = call(method, params);
      EXPECT_EQ(reply["error"]["code"], "invalid_args") << reply;
      EXPECT_EQ(reply["error"]["message"], message);
    }
  }
  for (const json& params : {json{{"title", nul}}, json{{"title", "R"}, {"notes", nul}}}) {
    const json reminder = call("reminders.items.create", params);
    EXPECT_EQ(reminder["error"]["code"], "invalid_args") << reminder;
  }
  // One event that is still called "Kept" proves both halves: no refused creation left a file, and
  // no refused update touched the existing one.
  const json events = list({{"start", "2024-09-01"}, {"end", "2024-09-05"}});
  ASSERT_EQ(events["total"], 1);
  EXPECT_EQ(events["events"][0]["title"], "Kept");
  EXPECT_EQ(result("reminders.items.list", json::object())["total"], 0);
}

TEST_F(EventMethods, AllDayEventsKeepTheirDaysAcrossClockChanges) {
  const std::string id = result("calendar.events.create", {{"title", "Trip"}, {"start", "2024-03-31"},
                                                            {"end", "2024-04-01"}, {"all_day", true}})["event_id"];
  // The trip covers two days, 31 March and 1 April, which last only 47 hours because the clocks go
  // forward. The moves lead to ordinary days, to the 25-hour day of 27 October and back to March.
  // Passing just the start has to keep two calendar days, which a length kept in hours could miss.
  // Each move starts from the result of the one before.
  for (const auto& [start, end] : {std::pair{"2024-04-10", "2024-04-11"}, std::pair{"2024-10-27", "2024-10-28"},
                                   std::pair{"2024-03-30", "2024-03-31"}}) {
    const json r = result("calendar.events.update", {{"event_id", id}, {"start", start}});
    EXPECT_EQ(r["start"], start);
    EXPECT_EQ(r["end"], end) << "moved to " << start;
  }
}

TEST_F(EventMethods, SpanThisAndFutureThroughTheMethods) {
  result("calendar.events.create", {{"title", "Yoga"}, {"start", "2024-11-04T18:00"},
                                    {"recurrence", {{"frequency", "weekly"}, {"count", 6}}}});
  const json window = {{"start", "2024-11-01"}, {"end", "2024-12-31"}};
  json rows = list(window)["events"];
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", rows[1]["event_id"]}}),
            "\"Yoga\" is a recurring event: pass span \"this\" (only this occurrence) or \"future\" (this and all later ones).");
  json r = result("calendar.events.update", {{"event_id", rows[1]["event_id"]}, {"span", "this"}, {"title", "Yoga (gym)"}});
  EXPECT_EQ(r["detached"], true);
  // The rows are read again after a change, so the next step works with ids as they are now.
  rows = list(window)["events"];
  std::vector<std::string> titles;
  for (const json& row : rows) titles.push_back(row["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"Yoga", "Yoga (gym)", "Yoga", "Yoga", "Yoga", "Yoga"}));
  // Moves the fourth occurrence and those after it by an hour. The two later ones follow to 19:00,
  // the first three stay at 18:00, and the total remains six, so the count of the series is shared
  // between the two parts.
  r = result("calendar.events.update", {{"event_id", rows[3]["event_id"]}, {"span", "future"}, {"start", "2024-11-25T19:00"}});
  rows = list(window)["events"];
  ASSERT_EQ(rows.size(), 6u);
  std::vector<std::string> starts;
  for (const json& row : rows) starts.push_back(row["start"]);
  EXPECT_EQ(starts, (std::vector<std::string>{"2024-11-04T18:00:00+01:00", "2024-11-11T18:00:00+01:00",
                                              "2024-11-18T18:00:00+01:00", "2024-11-25T19:00:00+01:00",
                                              "2024-12-02T19:00:00+01:00", "2024-12-09T19:00:00+01:00"}));
  // The occurrence renamed on its own lies before the split and has to keep its title.
  EXPECT_EQ(rows[1]["title"], "Yoga (gym)");
  // No repetition any more from the fifth on.
  r = result("calendar.events.update", {{"event_id", rows[4]["event_id"]}, {"span", "future"}, {"recurrence", {{"frequency", "none"}}}});
  EXPECT_EQ(r["recurring"], false);
  // The fifth occurrence, on 2 December, stays as a single event and the sixth, on 9 December,
  // disappears: six become five.
  EXPECT_EQ(list(window)["total"], 5);
}

TEST_F(EventMethods, SpanThisWithACalendarMovesThatOccurrenceAlone) {
  const std::string two = result("calendar.calendars.create", {{"name", "Two"}})["id"];
  result("calendar.events.create", {{"title", "Run"}, {"start", "2024-11-04T07:00"},
                                    {"recurrence", {{"frequency", "daily"}, {"count", 4}}}});
  const json window = {{"start", "2024-11-01"}, {"end", "2024-11-30"}};
  const json rows = list(window)["events"];
  ASSERT_EQ(rows.size(), 4u);
  const std::string home = rows[0]["calendar_id"];
  const json moved = result("calendar.events.update", {{"event_id", rows[1]["event_id"]}, {"span", "this"}, {"calendar", "Two"}});
  EXPECT_EQ(moved["changed"], json({"calendar"}));
  EXPECT_EQ(moved["calendar_id"], two);
  EXPECT_EQ(moved["start"], "2024-11-05T07:00:00+01:00");
  // The moved occurrence is an event of its own in the other calendar. It has a new id and a new
  // UID, and nothing ties it to the series, so it is not reported as detached.
  EXPECT_EQ(moved["recurring"], false);
  EXPECT_FALSE(moved.contains("detached"));
  EXPECT_FALSE(moved.contains("recurrence"));
  const std::string seriesId = rows[0]["event_id"].get<std::string>().substr(0, rows[0]["event_id"].get<std::string>().find('@'));
  EXPECT_NE(moved["event_id"], seriesId);
  EXPECT_NE(moved["external_id"], result("calendar.events.get", {{"event_id", rows[0]["event_id"]}})["external_id"]);

  std::map<std::string, std::vector<std::string>> startsByCalendar;
  // Kept in a variable because the loop walks a reference into it. Before C++23, calling
  // list(window)["events"] in the loop header would leave that reference pointing into a destroyed
  // temporary.
  const json after = list(window);
  for (const json& row : after["events"]) startsByCalendar[row["calendar_id"]].push_back(row["start"]);
  EXPECT_EQ(startsByCalendar[home], (std::vector<std::string>{"2024-11-04T07:00:00+01:00", "2024-11-06T07:00:00+01:00",
                                                               "2024-11-07T07:00:00+01:00"}));
  EXPECT_EQ(startsByCalendar[two], (std::vector<std::string>{"2024-11-05T07:00:00+01:00"}));
  // The series keeps an exclusion for it: its own file names the date.
  std::string series;
  // There are two event calendars now and calendarFolder() may return either, so just its parent
  // is used and the folders beside each other are searched for the series' file.
  for (const auto& c : fs::directory_iterator(calendarFolder().parent_path())) {
    if (fs::exists(c.path() / (seriesId + ".ics"))) series = test::readText(c.path() / (seriesId + ".ics"));
  }
  EXPECT_NE(series.find("EXDATE;TZID=Europe/Berlin:20241105T070000"), std::string::npos) << series;
}

TEST_F(EventMethods, SpanThisWithARepetitionIsRefusedAndRemovesNothing) {
  result("calendar.events.create", {{"title", "Swim"}, {"start", "2024-11-04T07:00"},
                                    {"recurrence", {{"frequency", "daily"}, {"count", 5}}}});
  const json window = {{"start", "2024-11-01"}, {"end", "2024-11-30"}};
  const json before = list(window);
  ASSERT_EQ(before["total"], 5);
  const std::string second = before["events"][1]["event_id"];
  // Both a new rule and "none" are tried, since ending the repetition is a change to the rule as
  // well.
  for (const json& recurrence : {json{{"frequency", "weekly"}, {"count", 2}}, json{{"frequency", "none"}}}) {
    const json reply = call("calendar.events.update", {{"event_id", second}, {"span", "this"}, {"recurrence", recurrence}});
    // Has to be fatal: reading a missing key from a const json is undefined, so the lines below
    // may run only when "error" exists.
    ASSERT_TRUE(reply.contains("error")) << reply;
    EXPECT_EQ(reply["error"]["code"], "invalid_args") << recurrence;
    EXPECT_EQ(reply["error"]["message"],
              "\"Swim\" is a recurring event: its repetition cannot change for one occurrence; pass span \"future\" "
              "(this and all later ones) to change it.");
  }
  // Compares the complete listing, ids included, so a series that was split or rewritten would
  // show even if its dates still matched.
  EXPECT_EQ(list(window), before);
  // Span future still changes the repetition from there on.
  const json changed = result("calendar.events.update", {{"event_id", second}, {"span", "future"},
                                                          {"recurrence", {{"frequency", "weekly"}, {"count", 2}}}});
  EXPECT_EQ(changed["recurrence"], "FREQ=WEEKLY;COUNT=2");
  // The occurrence of 4 November remains, and the new weekly rule adds 5 and 12 November, three in
  // all.
  EXPECT_EQ(list(window)["total"], 3);
}

TEST_F(EventMethods, InProcessParticipantsReadAsInProcess) {
  result("calendar.status");
  ownAddress("mailto:me@example.org");
  // The three attendees cover the value in upper case, in lower case, and a value the helper does
  // not know, which reads as "unknown" instead of failing.
  test::writeText(calendarFolder() / "task.ics",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:task-1\r\n"
                  "DTSTAMP:20240101T000000Z\r\nDTSTART:20240502T120000Z\r\nDTEND:20240502T130000Z\r\n"
                  "SUMMARY:Review\r\nATTENDEE;CN=Me;PARTSTAT=IN-PROCESS:mailto:me@example.org\r\n"
                  "ATTENDEE;PARTSTAT=in-process:mailto:other@example.org\r\n"
                  "ATTENDEE;PARTSTAT=X-ELSEWHERE:mailto:third@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const json rows = list({{"start", "2024-05-01"}, {"end", "2024-05-03"}})["events"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["my_status"], "in_process");
  const json detail = result("calendar.events.get", {{"event_id", rows[0]["event_id"]}});
  std::vector<std::string> statuses;
  for (const json& attendee : detail["attendees"]) statuses.push_back(attendee["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"in_process", "in_process", "unknown"}));
}

// A timed event is kept in a zone, and the row names it, whatever the machine's zone is called.
TEST_F(EventMethods, ATimedEventShowsItsZoneUnderUtcToo) {
  for (const std::string zone : {"UTC", "Etc/UTC", "Asia/Tokyo"}) {
    // Each pass changes a copy of the environment, so the requests made through list() and
    // result() afterwards run in the usual zone again.
    auto environment = env();
    environment["TZ"] = zone;
    const json create{{"id", 1}, {"method", "calendar.events.create"},
                      {"params", {{"title", "Call " + zone}, {"start", "2024-06-03T09:00"}}}};
    const json made = test::exchange({create.dump()}, environment).at(0);
    ASSERT_EQ(made["ok"], true) << made;
    EXPECT_EQ(made["result"]["time_zone"], zone);
    // Sent in a second exchange, so the zone's name has to come from what was stored and not from
    // the reply to the creation.
    const json get{{"id", 2}, {"method", "calendar.events.get"}, {"params", {{"event_id", made["result"]["event_id"]}}}};
    EXPECT_EQ(test::exchange({get.dump()}, environment).at(0)["result"]["time_zone"], zone);
  }
  // Read on a machine elsewhere, a time stored in UTC still names its zone.
  const auto item = [](const std::string& uid, const std::string& times, const std::string& title) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20240101T000000Z\r\n" + times + "SUMMARY:" + title + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  };
  test::writeText(calendarFolder() / "utc.ics", item("utc-1", "DTSTART:20240605T120000Z\r\nDTEND:20240605T130000Z\r\n", "In UTC"));
  test::writeText(calendarFolder() / "floating.ics",
                  item("floating-1", "DTSTART:20240605T150000\r\nDTEND:20240605T160000\r\n", "Floating"));
  std::map<std::string, std::string> zones;
  const json listed = list({{"start", "2024-06-05"}, {"end", "2024-06-06"}});
  for (const json& row : listed["events"]) {
    zones[row["title"]] = result("calendar.events.get", {{"event_id", row["event_id"]}}).value("time_zone", "none");
  }
  EXPECT_EQ(zones, (std::map<std::string, std::string>{{"In UTC", "UTC"}, {"Floating", "none"}}));
}

TEST_F(EventMethods, DeletionAsksFirstAndEchoesTheSpan) {
  const json made = result("calendar.events.create", {{"title", "Piano"}, {"start", "2024-11-05T17:00"},
                                                       {"recurrence", {{"frequency", "weekly"}, {"count", 3}}}});
  const std::string id = made["event_id"];
  EXPECT_EQ(failure("calendar.events.delete", {{"event_id", id}}),
            "\"Piano\" is a recurring event: pass span \"this\" (only this occurrence) or \"future\" (this and all later ones).");
  // The text "true" does not count as consent; the boolean has to be sent. The refusal carries the
  // question to put to the person and the event it is about.
  json reply = call("calendar.events.delete", {{"event_id", id}, {"span", "this"}, {"confirmed", "true"}});
  EXPECT_EQ(reply["error"]["code"], "needs_confirmation");
  EXPECT_EQ(reply["error"]["message"], "要删除日程「Piano」吗？");
  EXPECT_EQ(reply["error"]["details"]["event"]["event_id"], id);
  const json done = result("calendar.events.delete", {{"event_id", id}, {"span", "this"}, {"confirmed", true}});
  EXPECT_EQ(done["deleted"], true);
  EXPECT_EQ(done["span"], "this");
  EXPECT_EQ(done["event"]["title"], "Piano");
  EXPECT_EQ(list({{"start", "2024-11-01"}, {"end", "2024-12-31"}})["total"], 2);
}

TEST_F(EventMethods, ReadOnlyCalendarsRefuseChanges) {
  const std::string id = result("calendar.events.create", {{"title", "Fixed"}, {"start", "2024-12-01T10:00"}})["event_id"];
  const fs::path folder = calendarFolder();
  // The event is created before this edit, because the calendar takes no new ones once it is
  // marked read-only.
  json meta = json::parse(test::readText(folder / ".mirl-calendar.json"));
  meta["writable"] = false;
  test::writeText(folder / ".mirl-calendar.json", meta.dump());
  EXPECT_EQ(failure("calendar.events.update", {{"event_id", id}, {"title", "x"}}),
            "\"Fixed\" is in the read-only calendar \"Calendar\" and cannot be changed.");
  // Confirmation is asked for before the calendar's rights are looked at, so the read-only message
  // appears only once the deletion is confirmed.
  EXPECT_EQ(call("calendar.events.delete", {{"event_id", id}})["error"]["code"], "needs_confirmation");
  EXPECT_EQ(failure("calendar.events.delete", {{"event_id", id}, {"confirmed", true}}),
            "\"Fixed\" is in the read-only calendar \"Calendar\" and cannot be deleted.");
  // The only event calendar is now read-only, so a creation that names no calendar finds nowhere
  // to go.
  EXPECT_EQ(failure("calendar.events.create", {{"title", "x"}, {"start", "2024-12-01"}}),
            "This Mac's Calendar has no writable calendar.");
}

TEST_F(EventMethods, UnreadableFilesAreSkipped) {
  result("calendar.events.create", {{"title", "Fine"}, {"start", "2024-12-01T10:00"}});
  const std::string junk = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:garbage";
  test::writeText(calendarFolder() / "junk.ics", junk);
  // The length is given because the bytes include a NUL, which would otherwise end the string
  // early.
  test::writeText(calendarFolder() / "binary.ics", std::string("\xff\xfe\x00\x01", 4));
  const json r = list({{"start", "2024-12-01"}, {"end", "2024-12-02"}});
  EXPECT_EQ(r["total"], 1);
  // Skipping means leaving alone: the broken file has to stay byte for byte as it was.
  EXPECT_EQ(test::readText(calendarFolder() / "junk.ics"), junk);
}

TEST_F(EventMethods, ConcurrentUpdatesOfDifferentEventsInOneCalendarLoseNone) {
  constexpr int count = 60;
  std::vector<std::pair<std::string, json>> requests;
  for (int i = 0; i < count; ++i) {
    requests.push_back({"calendar.events.create", {{"title", "T" + std::to_string(i)}, {"start", "2025-01-06T08:00"}}});
  }
  std::vector<std::string> ids;
  // batch() returns the replies in request order, so ids[i] belongs to the event titled "T" plus
  // i. The final check relies on that pairing.
  for (const json& reply : batch(requests)) ids.push_back(reply["result"]["event_id"]);
  requests.clear();
  for (int i = 0; i < count; ++i) {
    requests.push_back({"calendar.events.update", {{"event_id", ids[static_cast<std::size_t>(i)]}, {"notes", "n" + std::to_string(i)}}});
  }
  for (const json& reply : batch(requests)) ASSERT_EQ(reply["ok"], true) << reply;
  // The limit is needed because a default page of 50 would leave out ten of the 60 events.
  const json r = list({{"start", "2025-01-06"}, {"end", "2025-01-06"}, {"limit", 500}});
  ASSERT_EQ(r["total"], count);
  for (const json& row : r["events"]) {
    // Dropping the "T" from the title gives the number, so T7 has to carry n7. A lost or crossed
    // update shows up as missing or foreign notes.
    EXPECT_EQ(row["notes"], "n" + row["title"].get<std::string>().substr(1));
  }
}

TEST_F(EventMethods, ConcurrentChangesOfOneEventKeepEachOthersFields) {
  const std::string id = result("calendar.events.create", {{"title", "Plan"}, {"start", "2025-01-06T08:00"}})["event_id"];
  std::vector<std::pair<std::string, json>> requests;
  const char* fields[] = {"location", "notes", "url"};
  for (int i = 0; i < 12; ++i) {
    // Twelve requests over three fields give four competing values for each: location gets 0, 3, 6
    // and 9, notes 1, 4, 7 and 10, url 2, 5, 8 and 11. The url needs its prefix because a bare
    // number is not an absolute URL.
    const char* field = fields[i % 3];
    const std::string value = std::string(field == std::string("url") ? "https://x.example/" : "") + std::to_string(i);
    requests.push_back({"calendar.events.update", {{"event_id", id}, {field, value}}});
  }
  for (const json& reply : batch(requests)) ASSERT_EQ(reply["ok"], true) << reply;
  // The requests run at once in no set order: each field holds one of the values asked for it,
  // and none of them went back to having none.
  const json got = result("calendar.events.get", {{"event_id", id}});
  for (const char* field : fields) {
    ASSERT_TRUE(got.contains(field)) << field << " lost: " << got;
    bool asked = false;
    for (const auto& [method, params] : requests) asked = asked || (params.contains(field) && params[field] == got[field]);
    EXPECT_TRUE(asked) << field << " " << got[field];
  }
}

// --- export ---

TEST_F(EventMethods, ExportsSeriesOnceOrOccurrenceByOccurrence) {
  // The title holds the characters that iCalendar text has to escape: semicolon, comma, backslash
  // and line break.
  result("calendar.events.create", {{"title", "Choir; Bass, Tenor\\Alto\nweekly"}, {"start", "2025-02-03T19:00"},
                                    {"recurrence", {{"frequency", "weekly"}}}, {"alarms_minutes_before", {15}}});
  result("calendar.events.create", {{"title", "Holiday"}, {"start", "2025-02-10"}, {"all_day", true}});
  const json window = {{"start", "2025-02-03"}, {"end", "2025-02-28"}};
  json r = result("calendar.events.export", window);
  // The weekly series counts once, however many of its occurrences fall in the window, and the
  // holiday is the second event.
  EXPECT_EQ(r["count"], 2);
  EXPECT_EQ(r["truncated"], false);
  EXPECT_FALSE(r.contains("notes"));
  const std::string ics = r["ics"];
  EXPECT_TRUE(ics.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Mirl//Device Actions//ZH\r\nCALSCALE:GREGORIAN\r\n"));
  EXPECT_TRUE(ics.ends_with("END:VEVENT\r\nEND:VCALENDAR\r\n"));
  // The start is written in UTC, so 19:00 in Berlin becomes 18:00Z. The end of an all-day event is
  // exclusive in the file, so one day on 10 February ends on the 11th, unlike the inclusive dates
  // in the replies.
  for (const char* line : {"SUMMARY:Choir\\; Bass\\, Tenor\\\\Alto\\nweekly\r\n", "RRULE:FREQ=WEEKLY\r\n",
                           "DTSTART:20250203T180000Z\r\n", "TRIGGER:-PT15M\r\n", "DTSTART;VALUE=DATE:20250210\r\n",
                           "DTEND;VALUE=DATE:20250211\r\n"}) {
    EXPECT_NE(ics.find(line), std::string::npos) << line << ics;
  }
  json each = window;
  each["occurrence_only"] = true;
  r = result("calendar.events.export", each);
  // The Mondays 3, 10, 17 and 24 February give four occurrences, and the holiday makes five.
  EXPECT_EQ(r["count"], 5);
  const std::string split = r["ics"];
  EXPECT_EQ(split.find("RRULE"), std::string::npos);
  std::set<std::string> uids;
  for (std::size_t at = split.find("\r\nUID:"); at != std::string::npos; at = split.find("\r\nUID:", at + 1)) {
    // The marker is six characters long, so the UID starts at + 6 and runs to the next line break.
    uids.insert(split.substr(at + 6, split.find("\r\n", at + 6) - at - 6));
  }
  EXPECT_EQ(uids.size(), 5u);
  EXPECT_EQ(uids.count(*uids.begin()), 1u);
  std::size_t suffixed = 0;
  for (const std::string& uid : uids) suffixed += uid.ends_with("T180000Z");
  // Occurrences written separately need distinct UIDs, or a reader would merge them. The four of
  // the series end in their start in UTC, and the holiday keeps a UID without that ending.
  EXPECT_EQ(suffixed, 4u);
}

TEST_F(EventMethods, ExportNotesSeriesWhoseFirstOccurrenceMetWasMoved) {
  result("calendar.events.create", {{"title", "Moved first"}, {"start", "2025-03-03T09:00"},
                                    {"recurrence", {{"frequency", "daily"}, {"count", 5}}}});
  result("calendar.events.create", {{"title", "Moved later"}, {"start", "2025-03-03T10:00"},
                                    {"recurrence", {{"frequency", "daily"}, {"count", 5}}}});
  json rows = list({{"start", "2025-03-03"}, {"end", "2025-03-08"}})["events"];
  std::map<std::string, std::vector<std::string>> ids;
  // Rows come in order of start, so within a title the index is the occurrence's place in its
  // series: [1] is 4 March and [3] is 6 March.
  for (const json& row : rows) ids[row["title"]].push_back(row["event_id"]);
  result("calendar.events.update", {{"event_id", ids["Moved first"][1]}, {"span", "this"}, {"start", "2025-03-04T07:00"}});
  result("calendar.events.update", {{"event_id", ids["Moved later"][3]}, {"span", "this"}, {"start", "2025-03-06T07:00"}});
  // The window opens on 4 March. The first occurrence it meets of "Moved first" is the one that
  // was moved, which brings the note. For "Moved later" it is an unchanged one, so that series
  // gets none.
  const json r = result("calendar.events.export", {{"start", "2025-03-04"}, {"end", "2025-03-08"}});
  EXPECT_EQ(r["count"], 2);
  EXPECT_EQ(r["notes"], json({"\"Moved first\": occurrences changed one by one are exported as the plain series rule."}));
  const std::string ics = r["ics"];
  // The series is exported from its own start, 3 March at 09:00 or 08:00Z, although that day lies
  // before the window.
  EXPECT_NE(ics.find("DTSTART:20250303T080000Z"), std::string::npos) << ics;  // the series itself
}

TEST_F(EventMethods, ExportCapsAt500EventsAnd20Notes) {
  std::vector<std::pair<std::string, json>> creates;
  for (int i = 0; i < 501; ++i) {
    creates.push_back({"calendar.events.create", {{"title", "N" + std::to_string(i)}, {"start", "2025-04-01T09:00"}}});
  }
  for (int i = 0; i < 25; ++i) {
    creates.push_back({"calendar.events.create", {{"title", "S" + std::to_string(i)}, {"start", "2025-05-01T09:00"},
                                                  {"recurrence", {{"frequency", "daily"}, {"count", 3}}}}});
  }
  for (const json& reply : batch(creates)) ASSERT_EQ(reply["ok"], true) << reply;
  json r = result("calendar.events.export", {{"start", "2025-04-01"}, {"end", "2025-04-01"}});
  EXPECT_EQ(r["count"], 500);
  EXPECT_EQ(r["truncated"], true);
  // "N4" matches N4, N40 to N49 and N400 to N499, 111 events. That is under the cap, so the result
  // is complete.
  r = result("calendar.events.export", {{"start", "2025-04-01"}, {"end", "2025-04-01"}, {"query", "N4"}});
  EXPECT_EQ(r["truncated"], false);
  const json rows = list({{"start", "2025-05-01"}, {"end", "2025-05-01"}, {"limit", 100}})["events"];
  std::vector<std::pair<std::string, json>> moves;
  for (const json& row : rows) {
    // Renaming the first occurrence of each series on its own gives all 25 a reason for a note.
    moves.push_back({"calendar.events.update", {{"event_id", row["event_id"]}, {"span", "this"}, {"title", row["title"].get<std::string>() + "!"}}});
  }
  for (const json& reply : batch(moves)) ASSERT_EQ(reply["ok"], true) << reply;
  r = result("calendar.events.export", {{"start", "2025-05-01"}, {"end", "2025-05-03"}});
  EXPECT_EQ(r["count"], 25);
  // The list of notes stops at 20 while all 25 series are still exported.
  EXPECT_EQ(r["notes"].size(), 20u);
}

TEST_F(EventMethods, ExportOfOneEventById) {
  const json made = result("calendar.events.create", {{"title", "One"}, {"start", "2025-06-01T09:00"},
                                                       {"recurrence", {{"frequency", "daily"}, {"count", 2}}}});
  // With an event_id the window is not read, so even an unusable start does no harm. The series of
  // two occurrences counts as one event.
  json r = result("calendar.events.export", {{"event_id", made["event_id"]}, {"start", "garbage"}});
  EXPECT_EQ(r["count"], 1);
  r = result("calendar.events.export", {{"start", "2030-01-01"}});
  // A window without events still gives a complete calendar, with header and footer and nothing
  // between them, and not an error.
  EXPECT_EQ(r, json({{"ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Mirl//Device Actions//ZH\r\nCALSCALE:GREGORIAN\r\nEND:VCALENDAR\r\n"},
                     {"count", 0}, {"truncated", false}}));
}

}  // namespace
}  // namespace mirl
