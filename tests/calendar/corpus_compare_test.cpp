// Every corpus file listed through the helper and expanded by python3-recurring-ical-events over
// the same windows: the occurrences (title, start, end, all-day) must agree, except for the files
// named in corpus_differences.txt, each with the class of its difference and why. A listed file
// that agrees fails too, so the list stays true as the store is mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "helper_process.h"
#include "libical_rule_cases.h"
#include "shell_command.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One occurrence as both sides give it, and how many times one window holds it.
using Occurrence = std::tuple<std::string, std::string, std::string, bool>;
using Occurrences = std::map<Occurrence, int>;

std::string shown(const Occurrence& o) {
  const auto& [title, start, end, allDay] = o;
  return "  \"" + title + "\" " + start + " .. " + end + (allDay ? " all-day" : "");
}

Occurrence occurrenceOf(const json& row) {
  const auto text = [&row](const char* key) { return row[key].is_string() ? row[key].get<std::string>() : "null"; };
  return {row["title"].get<std::string>(), text("start"), text("end"), row["all_day"].get<bool>()};
}

// Per occurrence the most times any one window holds it (adjacent windows share an edge).
void keepMost(Occurrences& into, const Occurrences& window) {
  for (const auto& [o, count] : window) into[o] = std::max(into[o], count);
}

std::vector<std::string> corpusFiles() {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(MIRL_CORPUS_DIR)) {
    if (entry.path().extension() == ".ics") {
      found.push_back(fs::relative(entry.path(), MIRL_CORPUS_DIR).generic_string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// libical keeps its recurrence tests as text, not calendars: each case of a fixture becomes an
// item file of its own, under the fixture's name ("libical/recur.txt/case-007.ics").
std::string calendarOf(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//mirl corpus cases//EN\r\n" + body + "END:VCALENDAR\r\n";
}

std::string escapedText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == ';' || c == ',') out += '\\';
    out += c;
  }
  return out;
}

std::string caseName(const std::string& fixture, int number) {
  std::string digits = std::to_string(number);
  return fixture + "/case-" + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits + ".ics";
}

// icalrecur_test.txt: each case is a series titled by its comment.
std::map<std::string, std::string> ruleCases(const std::string& fixture) {
  std::map<std::string, std::string> cases;
  for (const test::LibicalRuleCase& c : test::libicalRuleCases(test::readText(fs::path(MIRL_CORPUS_DIR) / fixture))) {
    const std::string title = c.comment.empty() ? "case " + std::to_string(c.number) : c.comment;
    const std::string start = c.start.size() == 8 ? "DTSTART;VALUE=DATE:" + c.start : "DTSTART:" + c.start;
    cases[caseName(fixture, c.number)] =
        calendarOf("BEGIN:VEVENT\r\nUID:case-" + std::to_string(c.number) + "\r\nDTSTAMP:20240101T000000Z\r\n" +
                   "SUMMARY:" + escapedText(title) + "\r\n" + start + "\r\nRRULE:" + c.rule + "\r\nEND:VEVENT\r\n");
  }
  return cases;
}

// recur.txt: bare VEVENTs one after another; lines opening with ';' are cases libical leaves out.
std::map<std::string, std::string> componentCases(const std::string& fixture) {
  std::map<std::string, std::string> cases;
  std::istringstream lines(test::readText(fs::path(MIRL_CORPUS_DIR) / fixture));
  std::string body;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    body += line + "\r\n";
    if (line == "END:VEVENT") {
      cases[caseName(fixture, static_cast<int>(cases.size()) + 1)] = calendarOf(body);
      body.clear();
    }
  }
  return cases;
}

// The known differences: file -> class (the text before " | " on its line).
std::map<std::string, std::string> knownDifferences() {
  std::map<std::string, std::string> known;
  std::istringstream lines(test::readText(MIRL_CORPUS_DIFFERENCES));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto first = line.find(" | ");
    const auto second = line.find(" | ", first + 3);
    EXPECT_NE(second, std::string::npos) << "a line needs file | class | why: " << line;
    if (second == std::string::npos) continue;
    const auto [at, fresh] = known.emplace(line.substr(0, first), line.substr(first + 3, second - first - 3));
    EXPECT_TRUE(fresh) << "listed twice: " << at->first;
  }
  return known;
}

// The differences between the two sides of one file, for the failure message.
std::string difference(const Occurrences& ours, const Occurrences& theirs) {
  std::string onlyOurs, onlyTheirs;
  int shownOurs = 0, shownTheirs = 0;
  const auto note = [](std::string& into, int& count, const Occurrence& o, int times) {
    if (++count <= 12) into += shown(o) + (times > 1 ? " (x" + std::to_string(times) + ")" : "") + "\n";
  };
  for (const auto& [o, count] : ours) {
    const auto other = theirs.find(o);
    const int extra = count - (other == theirs.end() ? 0 : other->second);
    if (extra > 0) note(onlyOurs, shownOurs, o, extra);
  }
  for (const auto& [o, count] : theirs) {
    const auto other = ours.find(o);
    const int extra = count - (other == ours.end() ? 0 : other->second);
    if (extra > 0) note(onlyTheirs, shownTheirs, o, extra);
  }
  const auto more = [](int count) { return count > 12 ? "  ... " + std::to_string(count - 12) + " more\n" : ""; };
  return " only in the helper (" + std::to_string(shownOurs) + "):\n" + onlyOurs + more(shownOurs) +
         " only in python3-recurring-ical-events (" + std::to_string(shownTheirs) + "):\n" + onlyTheirs +
         more(shownTheirs);
}

// All pages of one listing of one calendar; `failure` says why a request failed.
Occurrences listed(test::HelperProcess& helper, long long& id, const std::string& calendarId, const json& window,
                   std::string& failure) {
  Occurrences found;
  for (long long offset = 0;;) {
    helper.request(++id, "calendar.events.list",
                   {{"calendar_ids", json::array({calendarId})}, {"start", window[0]}, {"end", window[1]},
                    {"limit", 500}, {"offset", offset}});
    const auto reply = helper.readReply();
    if (!reply || (*reply)["ok"] != true) {
      failure = reply ? reply->dump() : "no reply";
      return found;
    }
    const json& result = (*reply)["result"];
    for (const json& row : result["events"]) ++found[occurrenceOf(row)];
    if (result["has_more"] != true) return found;
    offset = std::stoll(result["next_cursor"].get<std::string>());
  }
}

class CorpusComparison : public ::testing::Test {
 protected:
  test::TempDir home;
  fs::path inputs = home.path() / "inputs";

  // The corpus files and the cases made from libical's fixtures, written under `inputs`.
  std::vector<std::string> writeInputs() {
    std::vector<std::string> files = corpusFiles();
    for (const std::string& file : files) {
      fs::create_directories((inputs / file).parent_path());
      fs::copy_file(fs::path(MIRL_CORPUS_DIR) / file, inputs / file);
    }
    auto cases = ruleCases("libical/icalrecur_test.txt");
    EXPECT_GT(cases.size(), 100u);
    cases.merge(componentCases("libical/recur.txt"));
    for (const auto& [name, text] : cases) {
      test::writeText(inputs / name, text);
      files.push_back(name);
    }
    return files;
  }

  // What the peer says of each file, by file.
  std::map<std::string, json> peerReports(const std::vector<std::string>& files) {
    std::string command = "TZ=Europe/Paris " + test::shellQuoted(MIRL_SYSTEM_PYTHON) + " " +
                          test::shellQuoted(MIRL_CORPUS_OCCURRENCES) + " " + test::shellQuoted(inputs.string());
    for (const std::string& file : files) command += " " + test::shellQuoted(file);
    std::istringstream lines(test::runShell(command, home.path()));
    std::map<std::string, json> reports;
    for (std::string line; std::getline(lines, line);) {
      json report = json::parse(line);
      const std::string file = report["file"];
      reports[file] = std::move(report);
    }
    return reports;
  }

  // What the helper lists of each file over the peer's windows. Each file is the only item of a
  // calendar named after it; every request reads the whole tree, so a helper and a small tree of
  // its own serve each group of files.
  std::map<std::string, Occurrences> helperListings(const std::map<std::string, json>& reports) {
    constexpr std::size_t groupSize = 16;
    std::vector<std::vector<std::string>> groups;
    for (const auto& [file, report] : reports) {
      if (report["status"] != "compared") continue;
      if (groups.empty() || groups.back().size() == groupSize) groups.emplace_back();
      groups.back().push_back(file);
    }
    std::map<std::string, Occurrences> listings;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const fs::path root = home.path() / ("group-" + std::to_string(g));
      test::grantCalendars(root / "mirl");
      for (std::size_t i = 0; i < groups[g].size(); ++i) {
        const std::string& file = groups[g][i];
        const fs::path folder =
            test::makeCalendar(root / "mirl" / "calendars" / "corpus", "c" + std::to_string(i), file, "");
        fs::copy_file(inputs / file, folder / fs::path(file).filename());
      }
      test::HelperProcess helper({{"XDG_DATA_HOME", root.string()}, {"TZ", "Europe/Paris"}});
      long long id = 0;
      helper.request(++id, "calendar.calendars.list");
      const auto calendars = helper.readReply();
      EXPECT_TRUE(calendars && (*calendars)["ok"] == true);
      if (!calendars) return listings;
      for (const json& row : (*calendars)["result"]["calendars"]) {
        const std::string file = row["name"];
        if (!reports.count(file)) continue;
        Occurrences& found = listings[file];
        for (const json& window : reports.at(file)["windows"]) {
          std::string failure;
          keepMost(found, listed(helper, id, row["id"], window, failure));
          EXPECT_EQ(failure, "") << file << " " << window;
        }
      }
      helper.closeInput();
      EXPECT_EQ(helper.wait(), 0);
    }
    return listings;
  }
};

#ifdef MIRL_RECURRING_ICAL_EVENTS
TEST_F(CorpusComparison, EveryFileListsWhatRecurringIcalEventsExpands) {
  const std::vector<std::string> files = writeInputs();
  ASSERT_GT(files.size(), 300u);
  const auto reports = peerReports(files);
  const auto listings = helperListings(reports);
  auto known = knownDifferences();
  int compared = 0, agreeing = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(reports.count(file)) << "the peer said nothing of it";
    const json& report = reports.at(file);
    const std::string status = report["status"];
    const auto listedAs = known.find(file);
    const std::string listedClass = listedAs == known.end() ? "" : listedAs->second;
    if (listedAs != known.end()) known.erase(listedAs);
    if (status != "compared") {
      // Not compared: the list must say why, in the peer's words.
      EXPECT_EQ(listedClass, status) << report.value("reason", "");
      continue;
    }
    ++compared;
    ASSERT_TRUE(listings.count(file)) << "its calendar is not listed";
    const Occurrences& ours = listings.at(file);
    Occurrences theirs;
    for (const json& row : report["occurrences"]) {
      ++theirs[{row[0].get<std::string>(), row[1].get<std::string>(), row[2].get<std::string>(), row[3].get<bool>()}];
    }
    if (ours == theirs) {
      ++agreeing;
      EXPECT_EQ(listedClass, "") << "now agrees with the peer: remove its line from corpus_differences.txt";
    } else if (listedClass.empty() || listedClass == "peer cannot read" || listedClass == "no events") {
      ADD_FAILURE() << file << " disagrees with the peer in windows " << report["windows"] << ":\n"
                    << difference(ours, theirs);
    }
  }
  for (const auto& [file, why] : known) ADD_FAILURE() << "listed but not in the corpus: " << file;
  // For working through the list: every file's occurrences on both sides, as JSON.
  if (const char* dump = std::getenv("MIRL_CORPUS_DUMP")) {
    json all = json::object();
    for (const auto& [file, report] : reports) {
      all[file] = report;
      json rows = json::array();
      if (listings.count(file)) {
        for (const auto& [o, count] : listings.at(file)) {
          for (int i = 0; i < count; ++i) rows.push_back({std::get<0>(o), std::get<1>(o), std::get<2>(o), std::get<3>(o)});
        }
      }
      all[file]["helper"] = rows;
    }
    test::writeText(dump, all.dump(1));
  }
  EXPECT_GT(compared, 250);
  std::cout << compared << " files compared, " << agreeing << " agree\n";
}
#endif

}  // namespace
}  // namespace mirl
