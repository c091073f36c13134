// Item files of event calendars: one iCalendar object per file, read, expanded and edited.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/calendar_items.h"
#include "platform/linux/calendar_store/event_component.h"
#include "platform/linux/calendar_store/line_baseline.h"

namespace mirl::event_items {

// Which item of a file: the VEVENTs of one UID. A VEVENT without a UID is an item alone,
// told apart by how many items without a UID come before it; detached occurrences without a
// UID belong to the file's first item without one.
struct ItemKey {
  std::string uid;
  std::size_t unnamed = 0;  // only for an empty uid
  bool operator==(const ItemKey&) const = default;
};

// The components of one item of a file.
struct ItemComponents {
  ItemKey key;
  icalcomponent* master = nullptr;        // its component without RECURRENCE-ID, when it has one
  std::vector<icalcomponent*> overrides;  // its detached occurrences
  std::vector<icalcomponent*> all;        // every component of the item, in file order
};

// The items of a file (its VEVENTs, or the components of `kind`), in the order their UIDs
// first appear, except that the item of the file's first series or single event comes first:
// it is the one the file's own identifier has always named.
std::vector<ItemComponents> itemsIn(icalcomponent* root, icalcomponent_kind kind = ICAL_VEVENT_COMPONENT);

// The items of a file worked out once, for a file that is only read.
struct ItemIndex {
  std::vector<ItemComponents> items;
  std::unordered_map<std::string, std::size_t> byKey;
};

// One parsed item file: the VCALENDAR with the series master (or single event) and its
// detached occurrences, each a VEVENT of the same UID. A file may hold other items too (an
// export copied in): `key` says which one this is about.
struct ItemFile {
  std::filesystem::path path;
  ical::ComponentPtr root;
  ical::ItemContext context;
  // The file's lines as read, when it was read to be changed and its lines match its tree.
  std::optional<ical::LineBaseline> lines;
  // The item meant; absent for the file's first item.
  std::optional<ItemKey> key = std::nullopt;
  // Set by indexItems() on a file read to be listed, so that each of many items is found at
  // once; a file whose tree changes must not have one.
  std::shared_ptr<const ItemIndex> index = nullptr;

  // The VEVENT without RECURRENCE-ID, or null when the item holds only detached occurrences.
  icalcomponent* master() const;
  // The item's detached occurrences.
  std::vector<icalcomponent*> overrides() const;
  // Every VEVENT of the item.
  std::vector<icalcomponent*> components() const;
  bool repeats() const;  // the master has an RRULE or an RDATE with a value
  // The file's text: for a file read with its lines, those lines with only what changed rewritten.
  std::string text();
  // Works out the file's items once (see `index`); returns them.
  const std::vector<ItemComponents>& indexItems();

 private:
  ItemComponents own() const;
};

// The item identifier of a file: its name when that is a UUID (as this program names files),
// else one derived from the calendar and the file name.
std::string itemIdFor(const std::string& calendarId, const std::filesystem::path& file);
// The identifier of an item of a file other than its first, the same on every read: derived
// from the calendar, the file name and the item's UID.
std::string otherItemIdFor(const std::string& calendarId, const std::filesystem::path& file, const ItemKey& key);
// Whether `itemId` names item `index` of `file`, listed as `listedId`: the first item also
// answers to the id it had while another item came before it.
bool answersTo(const std::string& itemId, std::size_t index, const std::string& listedId, const std::string& calendarId,
               const std::filesystem::path& file, const ItemKey& key);
// True for the identifiers this program gives: safe to use as a file name.
bool uuidShaped(const std::string& text);

// The visible .ics files of a calendar folder, by name.
std::vector<std::filesystem::path> itemFiles(const std::filesystem::path& folder);
// Whether an entry of a calendar folder is one of its item files: a visible .ics file (or a link
// to one), told from what the folder's listing already gives.
bool isItemFile(const std::filesystem::directory_entry& entry);

// Absent when the text is not iCalendar or holds no VEVENT.
std::optional<ItemFile> parseItem(const std::string& text, const std::filesystem::path& path,
                                  ical::ItemContext context);
std::optional<ItemFile> readItem(const std::filesystem::path& path, ical::ItemContext context);
// The same, keeping the file's lines to write back all that a change does not touch.
std::optional<ItemFile> readItemToChange(const std::filesystem::path& path, ical::ItemContext context);

// A start the series names itself (an RDATE, or DTSTART beside RDATEs alone), with the end a
// period gives it.
struct NamedStart {
  Instant start{};
  std::optional<Instant> end;
};

// An override of one occurrence and every later one (RANGE=THISANDFUTURE): the later ones take
// its fields, and its shift of the start and its length.
struct LaterChange {
  Instant from{};  // the start of the occurrence it replaces, as first scheduled
  Event fields;    // the override, a pattern for the occurrences after it
  std::chrono::microseconds shift{};
  int shiftDays = 0;  // the same for an all-day series, in calendar days
};

// What expanding an item needs, read out of the parsed file once.
struct ItemDigest {
  std::optional<Event> base;   // the single event, or the series at its first occurrence
  std::vector<Event> singles;  // detached occurrences of a file without its series
  icaltimetype first{};        // the series' DTSTART as written
  std::vector<icalrecurrencetype> rules;
  Instant firstStart{};                  // the first occurrence's start
  std::optional<Instant> lastStart;      // the last occurrence's start, when every rule ends
  std::set<std::int64_t> excluded;  // EXDATE, in seconds since 1970
  std::set<std::int64_t> replaced;  // RECURRENCE-ID of the detached occurrences
  std::vector<Event> overrides;
  std::vector<NamedStart> dates;     // RDATE, by start, each start once
  std::vector<LaterChange> later;    // by `from`
  // How much later than its scheduled start an occurrence can end beyond the series' length, or
  // how much earlier it can start: a period's length, a later change's shift and length.
  std::chrono::microseconds reach{};
  bool selfContained = true;  // holds nothing that points into the parsed file
  // A timed series whose DURATION has days or weeks: those follow the wall clock from each
  // occurrence's start (a day across a change of the clocks is 23 or 25 hours), the rest is exact.
  int lengthDays = 0;
  std::chrono::seconds lengthRest{};
};
ItemDigest digest(const ItemFile& item);

// Appends the occurrences that overlap [start, end), at most `cap` of them.
void expand(const ItemDigest& item, Instant start, Instant end, std::vector<Event>& out,
            std::size_t cap);
void expand(const ItemFile& item, Instant start, Instant end, std::vector<Event>& out,
            std::size_t cap);

// The end as an exclusive instant (an all-day event ends at the midnight after its last day).
Instant exclusiveEnd(const Event& event);

// A new item holding one event; its UID is `itemId` unless the event brings one.
ItemFile newItem(const Event& event, const std::filesystem::path& path, ical::ItemContext context);

// The series as a whole takes the fields of `event`, an occurrence originally at `key` (its first
// occurrence, or earlier): other detached occurrences and exclusions move with the start.
void changeSeries(ItemFile& item, const Event& event, Instant key);
// That one occurrence takes the fields of `event`; returns its VEVENT.
icalcomponent* detachOccurrence(ItemFile& item, const Event& event, Instant key);
// That one occurrence with the fields of `event`, as a new item of its own at `path` (its UID
// the context's identifier), keeping its people, categories and other properties; the series
// is not changed (excludeOccurrence takes it out).
ItemFile occurrenceAlone(const ItemFile& item, const Event& event, Instant key,
                         const std::filesystem::path& path, ical::ItemContext context);
// The occurrence at `key` is left out of the series.
void excludeOccurrence(ItemFile& item, Instant key);
// The series ends before `key`; its exclusions and detached occurrences from there on go.
void endSeriesBefore(ItemFile& item, Instant key);
// The rest of a series split at `key` (before endSeriesBefore), as a new item at `path` with
// the fields of `event` and the series' exclusions and detached occurrences from `key` on.
// With `sameRules` (the event's rules are the series' own) a counted rule keeps only the
// occurrences still to come, and a split at an RDATE keeps the rules' own starts.
ItemFile restOfSeries(const ItemFile& item, const Event& event, Instant key, bool sameRules,
                      const std::filesystem::path& path, ical::ItemContext context);
// The occurrence of `item` that starts at `start`, when it has one.
std::optional<Event> occurrenceStartingAt(const ItemFile& item, Instant start);

}  // namespace mirl::event_items
