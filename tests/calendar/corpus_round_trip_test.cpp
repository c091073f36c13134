// Real files from other programs' test suites, changed through the store: every line the change
// does not concern must stay as it was, and python3-icalendar, khal and todoman must read the
// rest as before (the checks are in corpus_check.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "event_fixture.h"
#include "helper_process.h"
#include "platform/linux/calendar_store/event_items.h"
#include "platform/linux/calendar_store/ical_values.h"
#include "platform/linux/calendar_store/item_text.h"
#include "shell_command.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The comma and the semicolon must be escaped with a backslash in iCalendar text, so each rename
// also tests escaping on write and unescaping on read.
const std::string newTitle = "Renamed, by the store; ok";

std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(MIRL_CORPUS_DIR)) {
    if (entry.path().extension() == ".ics") found.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the case numbers and the manifest the
  // same from run to run.
  std::sort(found.begin(), found.end());
  return found;
}

bool holdsSeveralItems(const std::string& text) {
  const ical::ComponentPtr root = ical::parse(text);
  // Text that gives no component tree counts as not holding several items.
  return root && ical::holdsSeveralItems(root.get());
}

// One change of one corpus file in a tree of its own; what the checker needs to know of it.
struct Case {
  fs::path source;
  std::string op;    // title, delete, this, future
  std::string kind;  // VEVENT or VTODO
};

class CorpusRun {
 public:
  explicit CorpusRun(const fs::path& work) : work_(work) {}

  // Runs the change and notes it, unless the store offers nothing of that kind in the file.
  void run(const Case& c) {
    // Each change gets its own numbered tree, so no change sees the result of another. The number
    // goes up even when the case ends up without a manifest entry.
    const fs::path place = work_ / ("case-" + std::to_string(cases_++));
    fs::create_directories(place);
    VdirEventStore store(place / "calendars");
    const EntityType entity = c.kind == "VEVENT" ? EntityType::event : EntityType::reminder;
    // The calendars folder does not exist before this case, so the store has to offer a calendar
    // by itself; at(0) throws if it offers none.
    const Calendar calendar = store.calendars(entity).at(0);
    const fs::path folder = test::calendarFolder(place / "calendars", calendar.id);
    const fs::path file = folder / c.source.filename();
    // The change works on this copy. The corpus file stays untouched and serves as the "before"
    // side in the manifest.
    fs::copy_file(c.source, file);
    const std::string itemId = event_items::itemIdFor(calendar.id, file);
    json entry{{"source", fs::relative(c.source, MIRL_CORPUS_DIR).string()}, {"op", c.op}, {"kind", c.kind},
               {"title", newTitle}, {"before", c.source.string()}};
    std::string uid;
    bool done = false;
    // A StoreRefusal is an accepted outcome and is noted for the checker. Other exceptions are not
    // caught here and fail the test.
    try {
      done = entity == EntityType::event ? changeEvent(store, itemId, c.op, uid)
                                         : changeReminder(store, itemId, c.op, uid);
    } catch (const StoreRefusal& refusal) {
      entry["refused"] = refusal.what();
    }
    if (!done && !entry.contains("refused")) return;
    // The change functions set uid before they write, so an entry for a refused write still names
    // its item.
    entry["uid"] = uid;
    // Null tells the checker that the file is gone after the change.
    entry["after"] = fs::exists(file) ? json(file.string()) : json(nullptr);
    // Item files that now lie beside the original are listed too, so the checker can take them
    // into account.
    json extra = json::array();
    for (const fs::path& other : event_items::itemFiles(folder)) {
      if (other != file) extra.push_back(other.string());
    }
    entry["extra"] = extra;
    manifest_.push_back(entry);
  }

  const json& manifest() const { return manifest_; }

 private:
  // The occurrences of the item after its first, by start.
  static std::vector<Event> laterOccurrences(VdirEventStore& store, const Event& base) {
    // The start is read without a check; changeEvent returns early for an event that has none.
    const Instant start = *base.start;
    auto found = store.events(start, start + std::chrono::hours(24 * 366 * 3), std::vector{base.calendarId}, 400);
    // The window starts at the first occurrence itself, so that one is dropped along with other
    // items and detached occurrences.
    std::erase_if(found, [&](const Event& e) { return e.itemId != base.itemId || e.detached || *e.start <= start; });
    std::sort(found.begin(), found.end(), [](const Event& a, const Event& b) { return *a.start < *b.start; });
    return found;
  }

  static bool changeEvent(VdirEventStore& store, const std::string& itemId, const std::string& op, std::string& uid) {
    auto base = store.eventWithItemId(itemId);
    if (!base || !base->start || base->detached) return false;
    uid = base->externalId;
    const bool repeats = !base->rules.empty() || base->repeatsOnDates;
    if (op == "title") {
      Event e = *base;
      e.title = newTitle;
      // Saved from the base event, futureEvents covers the whole series, while thisEvent would
      // rename a single occurrence of it.
      const Event saved = store.saveEvent(e, repeats ? Span::futureEvents : Span::thisEvent);
      EXPECT_EQ(saved.title, newTitle);
      const auto reread = store.eventWithItemId(saved.itemId);
      EXPECT_TRUE(reread && reread->title == newTitle) << itemId;
      return true;
    }
    if (op == "delete") {
      store.removeEvent(*base, repeats ? Span::futureEvents : Span::thisEvent);
      return true;
    }
    // The two remaining operations need a series, so an event that does not repeat is skipped
    // without a manifest entry.
    if (!repeats) return false;
    const auto later = laterOccurrences(store, *base);
    if (later.empty()) return false;
    // The nearest later occurrence is used because a change from the first one onward would be the
    // same as changing the whole series.
    Event e = later.front();
    e.title = newTitle;
    store.saveEvent(e, op == "this" ? Span::thisEvent : Span::futureEvents);
    return true;
  }

  static bool changeReminder(VdirEventStore& store, const std::string& itemId, const std::string& op, std::string& uid) {
    auto r = store.reminderWithItemId(itemId);
    if (!r) return false;
    uid = r->externalId;
    if (op == "delete") {
      store.removeReminder(*r);
      return true;
    }
    // Whatever is not a delete ends up here as a rename; the test passes only "title" and "delete"
    // for reminders.
    r->title = newTitle;
    store.saveReminder(*r);
    const auto reread = store.reminderWithItemId(itemId);
    EXPECT_TRUE(reread && reread->title == newTitle) << itemId;
    return true;
  }

  fs::path work_;
  int cases_ = 0;
  json manifest_ = json::array();
};

TEST(CorpusRoundTrip, ChangesLeaveEveryOtherLineAndValueAsItWas) {
  // A fixed zone keeps local times from depending on the machine that runs the test.
  const test::ZoneScope zone("Europe/Berlin");
  test::TempDir temp;
  CorpusRun run(temp.path());
  const auto files = corpusFiles();
  // Without this guard an empty corpus folder would leave the loop below with nothing to do.
  ASSERT_GT(files.size(), 100u);
  for (const fs::path& source : files) {
    const std::string text = test::readText(source);
    const bool several = holdsSeveralItems(text);
    for (const char* kind : {"VEVENT", "VTODO"}) {
      // This is a cheap text filter. A file with both kinds is run once for each, and the store
      // still decides whether there is an item to change.
      if (text.find(std::string("BEGIN:") + kind) == std::string::npos) continue;
      const bool event = std::string(kind) == "VEVENT";
      for (const char* op : {"title", "delete", "this", "future"}) {
        const std::string name = op;
        // Deleting is tried only where other items remain in the file, since those are what must
        // come through unchanged.
        if (name == "delete" && !several) continue;
        if ((name == "this" || name == "future") && !event) continue;
        run.run({source, name, kind});
      }
    }
  }
  const fs::path manifest = temp.path() / "manifest.json";
  test::writeText(manifest, run.manifest().dump(1));
  // Every kind of change reached a good number of files.
  std::map<std::string, int> counts;
  // Refused changes are in the manifest as well, so they count towards these minimums.
  for (const json& entry : run.manifest()) ++counts[entry["op"].get<std::string>() + " " + entry["kind"].get<std::string>()];
  EXPECT_GE(counts["title VEVENT"], 100);
  EXPECT_GE(counts["title VTODO"], 5);
  EXPECT_GE(counts["delete VEVENT"], 5);
  EXPECT_GE(counts["this VEVENT"], 20);
  EXPECT_GE(counts["future VEVENT"], 20);
  // Error output is folded into the report, so a crash of the checker that prints a traceback
  // fails the test just as a reported difference does.
  const std::string report = test::runShell(std::string(MIRL_SYSTEM_PYTHON) + " " + test::shellQuoted(MIRL_CORPUS_CHECK) +
                                                " " + test::shellQuoted(manifest.string()) + " 2>&1",
                                            temp.path());
  EXPECT_EQ(report, "") << report;
}

}  // namespace
}  // namespace mirl
