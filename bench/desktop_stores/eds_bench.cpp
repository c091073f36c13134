// The desktop's stores (evolution-data-server) beside the vdir trees, on the same data: 10,000
// events in one calendar and 5,000 contacts in one address book, the data server on a private
// session bus with a temporary home. Prints figures; nothing here passes or fails on a number.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dates.h"
#include "eds_rig.h"
#include "helper_process.h"
#include "platform/linux/calendar_store/vdir_event_store.h"
#include "platform/linux/desktop_stores/eds_event_store.h"

namespace mirl {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

// Fills both stores with the same generated events and contacts, then times each kind of work on
// one and then the other. The seeding comes first, and the in-process stores are opened on the
// finished data. Listings are measured next, then creates, and last the same kinds of request
// through separate helper processes. The creates come after the in-process listings because they
// add events to the week being listed.
constexpr int events = 10'000;
// Must stay above 4321, or the contact search in run would look for a name that was never seeded.
constexpr int contacts = 5'000;
constexpr int rounds = 20;
// These carry no zone, so parseDate reads them as local midnights in the current zone.
const char* const weekStart = "2025-03-03T00:00:00";
const char* const weekEnd = "2025-03-10T00:00:00";

// A floating-point duration keeps the fraction: 250 microseconds gives 0.25, where whole
// milliseconds would give 0.
double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The median of `rounds` runs of `work`, in milliseconds.
double median(const std::function<void()>& work, int times = rounds) {
  std::vector<double> samples;
  for (int i = 0; i < times; ++i) {
    const auto start = Clock::now();
    work();
    samples.push_back(milliseconds(Clock::now() - start));
  }
  std::sort(samples.begin(), samples.end());
  // For an even count this is the upper of the two middle samples: 20 runs give index 10, the
  // eleventh smallest. At least one run is needed.
  return samples[samples.size() / 2];
}

// Event `i`: half an hour, the year 2025 filled evenly.
std::string vevent(int i) {
  // The integer step is 31536000 / 10000 = 3153 seconds, and the product is then cut to a whole
  // minute. Event 1 starts at 3120 seconds, 00:52, and event 9999 on 31 December at 21:27. Starts
  // are 52 or 53 minutes apart, so the half-hour events never overlap.
  const std::time_t start = 1735689600 + static_cast<std::time_t>(i) * (365 * 86400 / events) / 60 * 60;
  char from[32], to[32];
  std::tm t{};
  gmtime_r(&start, &t);
  std::strftime(from, sizeof from, "%Y%m%dT%H%M%SZ", &t);
  const std::time_t end = start + 1800;
  gmtime_r(&end, &t);
  std::strftime(to, sizeof to, "%Y%m%dT%H%M%SZ", &t);
  return "BEGIN:VEVENT\r\nUID:bench-" + std::to_string(i) + "\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:" + from +
         "\r\nDTEND:" + to + "\r\nSUMMARY:Event " + std::to_string(i) + "\r\nEND:VEVENT\r\n";
}

// The index makes each contact's UID, names and mail address unique, and counting phone numbers
// from 1000000 keeps them all seven digits long.
std::string vcard(int i) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:person-" + std::to_string(i) + "\r\nFN:Given" + std::to_string(i) +
         " Family" + std::to_string(i) + "\r\nN:Family" + std::to_string(i) + ";Given" + std::to_string(i) +
         ";;;\r\nEMAIL;TYPE=HOME:p" + std::to_string(i) + "@example.org\r\nTEL;TYPE=CELL:+49 30 " +
         std::to_string(1000000 + i) + "\r\nEND:VCARD\r\n";
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The unnamed stream closes at the end of the statement, so the file is flushed before anything
  // later reads it.
  std::ofstream(file, std::ios::binary) << text;
}

void seedEds(eds::Connection& eds) {
  const GObjectPtr<ESource> calendar(e_source_registry_ref_default_calendar(eds.registry()));
  ECalClient* client = eds.calendar(calendar.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
  // The import call takes an iTIP object, and PUBLISH is the method that posts events without
  // asking for an answer. One call hands over all the events.
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nMETHOD:PUBLISH\r\n";
  for (int i = 0; i < events; ++i) text += vevent(i);
  text += "END:VCALENDAR\r\n";
  GObjectPtr<ICalComponent> all(i_cal_component_new_from_string(text.c_str()));
  e_cal_client_receive_objects_sync(client, all.get(), E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr);
  const GObjectPtr<ESource> book(e_source_registry_ref_default_address_book(eds.registry()));
  GSList* cards = nullptr;
  // Prepending takes constant time, while appending would walk the list for each card. The cards
  // end up in reverse order, which does not matter here.
  for (int i = 0; i < contacts; ++i) cards = g_slist_prepend(cards, e_contact_new_from_vcard(vcard(i).c_str()));
  e_book_client_add_contacts_sync(eds.book(book.get()), cards, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, nullptr);
  // The list holds the reference each new contact came with, so this releases the contacts along
  // with the nodes.
  g_slist_free_full(cards, g_object_unref);
}

// The vdir trees of a data root holding the same events and contacts.
void seedVdir(const fs::path& dataRoot) {
  // The folder of the default calendar is not known by name here, so it is found through the
  // metadata file whose text contains the calendar's id.
  VdirEventStore made(dataRoot / "calendars");
  const std::string calendarId = made.defaultCalendar(EntityType::event)->id;
  fs::path folder;
  for (const auto& entry : fs::recursive_directory_iterator(dataRoot / "calendars")) {
    if (entry.path().filename() == ".mirl-calendar.json") {
      std::ifstream in(entry.path());
      // The extra parentheses keep this from being parsed as a function declaration.
      const std::string meta((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (meta.find(calendarId) != std::string::npos) folder = entry.path().parent_path();
    }
  }
  for (int i = 0; i < events; ++i) {
    write(folder / ("bench-" + std::to_string(i) + ".ics"),
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n" + vevent(i) + "END:VCALENDAR\r\n");
  }
  for (int i = 0; i < contacts; ++i) write(dataRoot / "contacts" / "default" / ("person-" + std::to_string(i) + ".vcf"), vcard(i));
  write(dataRoot / "privacy.json",
        R"({"calendar":{"state":"authorized"},"reminders":{"state":"authorized"},"contacts":{"state":"authorized"}})");
}

// The median time of a request to one running helper, after a first one.
double throughHelper(const std::map<std::string, std::string>& env, const std::string& method, const json& params) {
  // One process serves every request, and the first is left untimed, so neither its start nor its
  // first read of the data enters the median.
  test::HelperProcess helper(env);
  long long id = 0;
  const auto ask = [&] {
    // The reply is read before the next request goes out, so each sample is one full round trip.
    helper.request(++id, method, params);
    const auto reply = helper.readReply();
    if (!reply || !(*reply)["ok"].get<bool>()) std::fprintf(stderr, "failed: %s\n", reply ? reply->dump().c_str() : "none");
  };
  ask();
  return median(ask);
}

void run() {
  test::PrivateDesktopSession& session = test::PrivateDesktopSession::shared();
  const auto eds = test::edsConnection();
  test::freshDesktopData(*eds);
  std::printf("seeding %d events and %d contacts in each store...\n", events, contacts);
  seedEds(*eds);
  test::TempDir vdirHome;
  seedVdir(vdirHome.path() / "mirl");
  const fs::path edsRoot = session.environment().at("XDG_DATA_HOME") + "/mirl";
  // Access is granted ahead, as seedVdir does for the other root.
  write(edsRoot / "privacy.json",
        R"({"calendar":{"state":"authorized"},"reminders":{"state":"authorized"},"contacts":{"state":"authorized"}})");

  const Instant from = *parseDate(weekStart), to = *parseDate(weekEnd);
  const GObjectPtr<ESource> calendar(e_source_registry_ref_default_calendar(eds->registry()));
  ECalClient* client = eds->calendar(calendar.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
  std::size_t instances = 0;
  const double edsOwn = median([&] {
    // Reset in every run, so the count printed is that of one run and not the sum of twenty.
    instances = 0;
    // The lambda captures nothing because it must convert to a C callback, so the counter travels
    // through the user data pointer. Returning TRUE asks for the next instance.
    e_cal_client_generate_instances_sync(
        client, std::chrono::duration_cast<std::chrono::seconds>(from.time_since_epoch()).count(),
        std::chrono::duration_cast<std::chrono::seconds>(to.time_since_epoch()).count(), nullptr,
        [](ICalComponent*, ICalTime*, ICalTime*, gpointer counted, GCancellable*, GError**) -> gboolean {
          ++*static_cast<std::size_t*>(counted);
          return TRUE;
        },
        &instances);
  });
  EdsEventStore edsStore(eds);
  // The reset is inside the timed work, so each of the three runs starts without what the last one
  // kept. The final run leaves the store filled for the warm listing below.
  const double edsCold = median([&] { edsStore.reset(); edsStore.events(from, to, std::nullopt, 100000); }, 3);
  std::size_t edsFound = 0;
  const double edsWarm = median([&] { edsFound = edsStore.events(from, to, std::nullopt, 100000).size(); });
  VdirEventStore vdirStore(vdirHome.path() / "mirl" / "calendars");
  // An untimed first listing, so that the median below covers repeats only.
  vdirStore.events(from, to, std::nullopt, 100000);
  std::size_t vdirFound = 0;
  const double vdirWarm = median([&] { vdirFound = vdirStore.events(from, to, std::nullopt, 100000).size(); });
  // The lookup of the default calendar is timed too, in both stores. Each run adds an event at
  // 06:00 on 4 March, 30 hours into the week, so both stores hold five more events when the
  // helpers list it.
  const auto edsCreate = median([&] {
    Event e;
    e.calendarId = edsStore.defaultCalendar(EntityType::event)->id;
    e.title = "New";
    e.start = from + std::chrono::hours(30);
    e.end = *e.start + std::chrono::minutes(30);
    edsStore.saveEvent(e, Span::thisEvent);
  }, 5);
  const auto vdirCreate = median([&] {
    Event e;
    e.calendarId = vdirStore.defaultCalendar(EntityType::event)->id;
    e.title = "New";
    e.start = from + std::chrono::hours(30);
    e.end = *e.start + std::chrono::minutes(30);
    vdirStore.saveEvent(e, Span::thisEvent);
  }, 5);

  // Starting from the session's environment lets this helper reach the same private bus and data
  // home that were seeded.
  std::map<std::string, std::string> edsEnv = session.environment();
  edsEnv["MIRL_DESKTOP_STORES"] = "eds";
  edsEnv["TZ"] = "UTC";
  // The data home is the parent of the mirl folder that seedVdir filled.
  const std::map<std::string, std::string> vdirEnv{
      {"XDG_DATA_HOME", vdirHome.path().string()}, {"MIRL_DESKTOP_STORES", "vdir"}, {"TZ", "UTC"}};
  const json week{{"start", weekStart}, {"end", weekEnd}};
  const double edsListed = throughHelper(edsEnv, "calendar.events.list", week);
  const double vdirListed = throughHelper(vdirEnv, "calendar.events.list", week);
  // Matches one contact by name, since no other index below 5000 contains 4321.
  const json search{{"search", "Family4321"}};
  const double edsSearch = throughHelper(edsEnv, "contacts.list", search);
  const double vdirSearch = throughHelper(vdirEnv, "contacts.list", search);

  std::printf("%d events in one calendar, a week (%zu instances by EDS, %zu by the store, %zu by vdir), medians:\n",
              events, instances, edsFound, vdirFound);
  std::printf("  EDS's own instance call (e_cal_client_generate_instances_sync): %8.2f ms\n", edsOwn);
  std::printf("  EDS store, first listing after a change (objects read again):   %8.2f ms\n", edsCold);
  // The percentage sets the store against the bare call: 2 ms beside 8 ms prints 25 %.
  std::printf("  EDS store, warm listing (kept client, view and items):          %8.2f ms (%.0f %% of EDS's own call)\n",
              edsWarm, 100 * edsWarm / edsOwn);
  std::printf("  vdir store, warm listing:                                       %8.2f ms\n", vdirWarm);
  std::printf("  a create: EDS store %.2f ms, vdir store %.2f ms\n", edsCreate, vdirCreate);
  std::printf("calendar.events.list of the week, repeated with no change (the listing cache), one running helper:\n");
  std::printf("  EDS %.2f ms, vdir %.2f ms\n", edsListed, vdirListed);
  std::printf("contacts.list searching one name in %d contacts, one running helper:\n", contacts);
  std::printf("  EDS %.2f ms, vdir %.2f ms\n", edsSearch, vdirSearch);
}

}  // namespace
}  // namespace mirl

int main() {
  mirl::run();
  return 0;
}
