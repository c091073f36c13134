#include "platform/linux/calendar_store/event_items.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <set>

#include "platform/linux/calendar_store/calendar_tree.h"
#include "platform/linux/calendar_store/item_text.h"
#include "platform/linux/calendar_store/rule_walk.h"
#include "platform/linux/file_io/file_replace.h"

namespace mirl::event_items {
namespace fs = std::filesystem;
using ical::ComponentPtr;
using ical::properties;

namespace {

constexpr const char* productId = "-//Mirl//Device Actions//ZH";

std::int64_t secondsOf(Instant instant) {
  return std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
}

void removeProperty(icalcomponent* v, icalproperty* p) {
  icalcomponent_remove_property(v, p);
  icalproperty_free(p);
}

void removeAll(icalcomponent* v, icalproperty_kind kind) {
  for (icalproperty* p : properties(v, kind)) removeProperty(v, p);
}

// The series' DTSTART as written, with its zone; a null time without one.
icaltimetype seriesStartOf(icalcomponent* master) {
  icalproperty* dtstart = master != nullptr ? icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY) : nullptr;
  return dtstart != nullptr ? ical::timeOf(dtstart, master) : icaltime_null_time();
}

// The time of `p` (an RDATE, EXDATE or RECURRENCE-ID of `v`) as the start of an occurrence of
// the series that begins at `first`, whatever its own form. An all-day series has its
// occurrence on the calendar date the time names in its own zone (a mail program writes
// RECURRENCE-ID;TZID=...:20240105T000000 for the all-day 5 January); a timed series has it at
// the instant, or on a date at the series' own time of day. Absent when `p` holds no time.
std::optional<Instant> occurrenceStartOf(icalproperty* p, icalcomponent* v, const icaltimetype& first) {
  const icaltimetype time = ical::timeOf(p, v);
  if (icaltime_is_null_time(time)) return std::nullopt;
  if (icaltime_is_null_time(first) || first.is_date == time.is_date) return ical::instantOf(time);
  icaltimetype same = first.is_date ? icaltime_null_date() : first;
  same.year = time.year;
  same.month = time.month;
  same.day = time.day;
  return ical::instantOf(same);
}

std::optional<Instant> recurrenceIdOf(icalcomponent* v, const icaltimetype& first) {
  icalproperty* p = icalcomponent_get_first_property(v, ICAL_RECURRENCEID_PROPERTY);
  if (p == nullptr) return std::nullopt;
  return occurrenceStartOf(p, v, first);
}

bool changesLaterOnes(icalcomponent* override) {
  icalproperty* p = icalcomponent_get_first_property(override, ICAL_RECURRENCEID_PROPERTY);
  icalparameter* range = p != nullptr ? icalproperty_get_first_parameter(p, ICAL_RANGE_PARAMETER) : nullptr;
  return range != nullptr && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
}

// How many starts the rule gives before `key`; absent when that costs too much to count.
std::optional<int> startsBefore(icalcomponent* master, icalproperty* rrule, Instant key) {
  icalproperty* dtstart = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
  if (dtstart == nullptr) return 0;
  std::int64_t visited = 0;
  const WalkEnd end = eachStart(icalproperty_get_rrule(rrule), ical::timeOf(dtstart, master), key, key, [&visited](Instant) {
    ++visited;
    return true;
  });
  if (!end.complete) return std::nullopt;
  return static_cast<int>(std::min<std::int64_t>(end.skipped + visited, std::numeric_limits<int>::max()));
}

bool overlaps(const Event& e, Instant start, Instant end) {
  if (!e.start) return false;
  const Instant s = *e.start;
  const Instant x = exclusiveEnd(e);
  return s < end && (x > start || (x == s && s >= start));
}

// The occurrence of `base` (the series at its first occurrence) that starts at `start`.
Event occurrenceOf(const Event& base, Instant start) {
  Event e = base;
  e.start = start;
  e.occurrenceDate = start;
  if (!base.start || !base.end) {
    e.end = start;
  } else if (base.allDay) {
    const auto days = std::chrono::round<std::chrono::days>(startOfLocalDay(*base.end) - *base.start);
    e.end = addLocalDays(start, static_cast<int>(days.count()));
  } else {
    e.end = start + (*base.end - *base.start);
  }
  return e;
}

icalcomponent* overrideAt(const ItemFile& item, Instant key) {
  const icaltimetype first = seriesStartOf(item.master());
  for (icalcomponent* o : item.overrides()) {
    if (const auto id = recurrenceIdOf(o, first); id && secondsOf(*id) == secondsOf(key)) return o;
  }
  return nullptr;
}

void removeOverrideAt(ItemFile& item, Instant key) {
  if (icalcomponent* o = overrideAt(item, key)) {
    icalcomponent_remove_component(item.root.get(), o);
    icalcomponent_free(o);
  }
}

// An RDATE at `start`, a period up to `end` when there is one, written in `form` (a date
// takes no end).
icalproperty* rdateProperty(Instant start, std::optional<Instant> end, const ical::TimeForm& form) {
  icalproperty* p = ical::timeProperty(ICAL_RDATE_PROPERTY, start, form);
  if (!end || form.date) return p;
  icalperiodtype period = icalperiodtype_null_period();
  period.start = icalvalue_get_datetime(icalproperty_get_value(p));
  const bool utc = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) == nullptr && (form.utc || form.zone != nullptr);
  period.end = ical::timeIn(*end, utc ? ical::TimeForm{false, nullptr, true, {}} : form);
  icalproperty_set_value(p, icalvalue_new_period(period));
  icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_PERIOD));
  return p;
}

// Removes the RDATEs of `master` that `gone` picks by their start in the series' terms.
template <typename Pick>
void removeDates(icalcomponent* master, const icaltimetype& first, Pick gone) {
  for (icalproperty* p : properties(master, ICAL_RDATE_PROPERTY)) {
    const auto at = occurrenceStartOf(p, master, first);
    if (!at || gone(*at)) removeProperty(master, p);
  }
}

// Moves every EXDATE and RDATE of `master` (and the RECURRENCE-ID of each of `overrides`) by
// `delta`; `first` is the series' start they were written for.
void shiftExceptions(icalcomponent* master, const std::vector<icalcomponent*>& overrides,
                     std::chrono::microseconds delta, const icaltimetype& first) {
  if (delta.count() == 0) return;
  const ical::TimeForm form = ical::startForm(master);
  for (icalproperty* p : properties(master, ICAL_EXDATE_PROPERTY)) {
    const auto at = occurrenceStartOf(p, master, first);
    removeProperty(master, p);
    if (at) icalcomponent_add_property(master, ical::timeProperty(ICAL_EXDATE_PROPERTY, *at + delta, form));
  }
  for (icalproperty* p : properties(master, ICAL_RDATE_PROPERTY)) {
    const auto at = occurrenceStartOf(p, master, first);
    const auto end = ical::periodEndOf(p, master);
    removeProperty(master, p);
    if (!at) continue;
    icalcomponent_add_property(master, rdateProperty(*at + delta, end ? std::optional(*end + delta) : std::nullopt, form));
  }
  for (icalcomponent* o : overrides) {
    const auto id = recurrenceIdOf(o, first);
    if (!id) continue;
    icalproperty* old = icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY);
    const bool later = changesLaterOnes(o);
    removeProperty(o, old);
    icalproperty* moved = ical::timeProperty(ICAL_RECURRENCEID_PROPERTY, *id + delta, form);
    if (later) icalproperty_add_parameter(moved, icalparameter_new_range(ICAL_RANGE_THISANDFUTURE));
    icalcomponent_add_property(o, moved);
  }
}

std::string uidOf(icalcomponent* v) {
  const char* uid = icalcomponent_get_uid(v);
  return uid != nullptr ? uid : "";
}

void setUid(icalcomponent* v, const std::string& uid) {
  removeAll(v, ICAL_UID_PROPERTY);
  icalcomponent_add_property(v, icalproperty_new_uid(uid.c_str()));
}

// True when `master`, changed to the fields of `event`, still repeats. Taking away its rules
// (`ruled` before the change) takes its RDATEs with them; a series of RDATEs alone keeps them.
bool stillRepeats(icalcomponent* master, const Event& event, bool ruled) {
  return !event.rules.empty() || (!ruled && ical::namesDates(master));
}

// The repetition of a series leaves a copy of its master, which becomes one occurrence.
void removeRepetition(icalcomponent* v) {
  for (const icalproperty_kind kind :
       {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY}) {
    removeAll(v, kind);
  }
}

// The item's VCALENDAR with its zones and properties, for a new file: none of the file's items
// (events, to-dos or anything else), and no marks of where its lines were.
ComponentPtr calendarWithoutEvents(const ItemFile& item) {
  ComponentPtr root(icalcomponent_new_clone(item.root.get()));
  ical::removeLineMarks(root.get());
  std::vector<icalcomponent*> others;
  for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(root.get(), ICAL_ANY_COMPONENT)) {
    if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT) others.push_back(c);
  }
  for (icalcomponent* c : others) {
    icalcomponent_remove_component(root.get(), c);
    icalcomponent_free(c);
  }
  return root;
}

ComponentPtr emptyCalendar() {
  ComponentPtr root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(root.get(), icalproperty_new_prodid(productId));
  return root;
}

}  // namespace

namespace {

bool detached(icalcomponent* v) { return icalcomponent_get_first_property(v, ICAL_RECURRENCEID_PROPERTY) != nullptr; }

// The text an item is found by in an index: its UID, or for an item without one a NUL (which
// no UID holds) and its count.
std::string keyText(const ItemKey& key) {
  return key.uid.empty() ? std::string(1, '\0') + std::to_string(key.unnamed) : key.uid;
}

}  // namespace

namespace {

// RFC 5546: of two copies of one event, the one with the higher SEQUENCE is the current one,
// and with equal SEQUENCE the one stamped later. A copy without DTSTAMP is the older.
bool supersedes(icalcomponent* copy, icalcomponent* current) {
  const int a = icalcomponent_get_sequence(copy), b = icalcomponent_get_sequence(current);
  if (a != b) return a > b;
  const auto stamp = [](icalcomponent* v) {
    icalproperty* p = icalcomponent_get_first_property(v, ICAL_DTSTAMP_PROPERTY);
    return p != nullptr ? icalproperty_get_dtstamp(p) : icaltime_null_time();
  };
  const icaltimetype sa = stamp(copy), sb = stamp(current);
  if (icaltime_is_null_time(sa)) return false;
  return icaltime_is_null_time(sb) || icaltime_compare(sa, sb) > 0;
}

}  // namespace

std::vector<ItemComponents> itemsIn(icalcomponent* root, icalcomponent_kind kind) {
  std::vector<ItemComponents> items;
  std::unordered_map<std::string, std::size_t> byUid;
  std::optional<std::size_t> firstUnnamed;
  std::size_t unnamed = 0;
  std::optional<std::size_t> firstSeries;
  for (icalcomponent* v : ical::children(root, kind)) {
    const std::string uid = uidOf(v);
    const bool occurrence = detached(v);
    std::size_t at = items.size();
    if (!uid.empty()) {
      at = byUid.try_emplace(uid, items.size()).first->second;
    } else if (firstUnnamed && (occurrence || items[*firstUnnamed].master == nullptr)) {
      at = *firstUnnamed;  // a UID-less occurrence, or the series of the ones read before it
    }
    if (at == items.size()) {
      items.push_back({ItemKey{uid, uid.empty() ? unnamed++ : 0}, nullptr, {}, {}});
      if (uid.empty() && !firstUnnamed) firstUnnamed = at;
    }
    ItemComponents& item = items[at];
    item.all.push_back(v);
    if (occurrence) {
      item.overrides.push_back(v);
    } else if (item.master == nullptr) {
      item.master = v;
      if (!firstSeries) firstSeries = at;
    } else if (supersedes(v, item.master)) {
      item.master = v;
    }
  }
  if (firstSeries) std::rotate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(*firstSeries),
                               items.begin() + static_cast<std::ptrdiff_t>(*firstSeries) + 1);
  return items;
}

const std::vector<ItemComponents>& ItemFile::indexItems() {
  auto made = std::make_shared<ItemIndex>();
  made->items = itemsIn(root.get());
  for (std::size_t i = 0; i < made->items.size(); ++i) made->byKey.emplace(keyText(made->items[i].key), i);
  index = made;
  return made->items;
}

ItemComponents ItemFile::own() const {
  if (index) {
    if (!key) return index->items.empty() ? ItemComponents{} : index->items.front();
    const auto found = index->byKey.find(keyText(*key));
    return found == index->byKey.end() ? ItemComponents{} : index->items[found->second];
  }
  std::vector<ItemComponents> items = itemsIn(root.get());
  if (!key) return items.empty() ? ItemComponents{} : std::move(items.front());
  for (ItemComponents& item : items) {
    if (item.key == *key) return std::move(item);
  }
  return {};
}

icalcomponent* ItemFile::master() const { return own().master; }

std::vector<icalcomponent*> ItemFile::overrides() const { return own().overrides; }

std::vector<icalcomponent*> ItemFile::components() const { return own().all; }

bool ItemFile::repeats() const {
  icalcomponent* m = master();
  return m != nullptr && (icalcomponent_get_first_property(m, ICAL_RRULE_PROPERTY) != nullptr || ical::namesDates(m));
}

std::string ItemFile::text() {
  if (lines) return lines->textOf(root.get());
  ical::removeLineMarks(root.get());
  return ical::text(root.get());
}

bool uuidShaped(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return true;
}

std::string itemIdFor(const std::string& calendarId, const fs::path& file) {
  const std::string stem = file.stem().string();
  if (uuidShaped(stem)) return stem;
  return calendar_tree::derivedIdentifier(calendarId, file.filename().string());
}

std::string otherItemIdFor(const std::string& calendarId, const fs::path& file, const ItemKey& key) {
  return calendar_tree::derivedIdentifier(calendarId, file.filename().string() + '/' + keyText(key));
}

bool answersTo(const std::string& itemId, std::size_t index, const std::string& listedId, const std::string& calendarId,
               const fs::path& file, const ItemKey& key) {
  return index == 0 ? otherItemIdFor(calendarId, file, key) == itemId : listedId == itemId;
}

bool isItemFile(const fs::directory_entry& entry) {
  const fs::path& path = entry.path();
  if (path.extension() != calendar_tree::itemExtension || path.filename().native().starts_with(".")) return false;
  std::error_code typeError;
  return entry.is_regular_file(typeError);
}

std::vector<fs::path> itemFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (isItemFile(*it)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<ItemFile> parseItem(const std::string& text, const fs::path& path,
                                  ical::ItemContext context) {
  ComponentPtr parsed = ical::parse(text);
  if (!parsed) return std::nullopt;
  if (icalcomponent_isa(parsed.get()) == ICAL_VEVENT_COMPONENT) {
    ComponentPtr root = emptyCalendar();
    icalcomponent_add_component(root.get(), parsed.release());
    parsed = std::move(root);
  }
  if (icalcomponent_isa(parsed.get()) != ICAL_VCALENDAR_COMPONENT) return std::nullopt;
  if (icalcomponent_get_first_component(parsed.get(), ICAL_VEVENT_COMPONENT) == nullptr) return std::nullopt;
  return ItemFile{path, std::move(parsed), std::move(context), std::nullopt};
}

std::optional<ItemFile> readItem(const fs::path& path, ical::ItemContext context) {
  const auto bytes = ical::readItemText(path);
  if (!bytes) return std::nullopt;
  return parseItem(*bytes, path, std::move(context));
}

std::optional<ItemFile> readItemToChange(const fs::path& path, ical::ItemContext context) {
  const auto bytes = ical::readItemText(path);
  if (!bytes) return std::nullopt;
  auto item = parseItem(*bytes, path, std::move(context));
  if (item) item->lines = ical::LineBaseline::take(*bytes, item->root.get());
  return item;
}

Instant exclusiveEnd(const Event& e) {
  const Instant start = e.start.value_or(Instant{});
  const Instant end = std::max(e.end.value_or(start), start);
  return e.allDay ? addLocalDays(startOfLocalDay(end), 1) : end;
}

namespace {

// The RDATEs of the series in `d`, in order and each start once (a period's end kept); beside
// RDATEs alone, DTSTART is the first of them.
void readDates(icalcomponent* master, ItemDigest& d) {
  std::vector<NamedStart> dates;
  for (icalproperty* p : properties(master, ICAL_RDATE_PROPERTY)) {
    const auto at = occurrenceStartOf(p, master, d.first);
    if (!at) continue;
    const auto end = d.first.is_date ? std::nullopt : ical::periodEndOf(p, master);
    dates.push_back(NamedStart{*at, end && *end >= *at ? end : std::nullopt});
  }
  if (dates.empty()) return;
  if (d.rules.empty()) dates.push_back(NamedStart{d.firstStart, std::nullopt});
  // By start, a period before a plain start of the same second, which then goes.
  std::stable_sort(dates.begin(), dates.end(), [](const NamedStart& a, const NamedStart& b) {
    const auto sa = secondsOf(a.start), sb = secondsOf(b.start);
    return sa != sb ? sa < sb : a.end.has_value() > b.end.has_value();
  });
  dates.erase(std::unique(dates.begin(), dates.end(),
                          [](const NamedStart& a, const NamedStart& b) { return secondsOf(a.start) == secondsOf(b.start); }),
              dates.end());
  for (const NamedStart& n : dates) {
    if (n.end) d.reach = std::max(d.reach, std::chrono::duration_cast<std::chrono::microseconds>(*n.end - n.start));
  }
  d.dates = std::move(dates);
}

// The override `e` (at `scheduled`) as a pattern for the occurrences after it.
LaterChange laterChangeOf(const Event& e, Instant scheduled) {
  LaterChange change{scheduled, e, {}, 0};
  change.fields.detached = false;
  const Instant start = e.start.value_or(scheduled);
  change.shift = start - scheduled;
  change.shiftDays = static_cast<int>(
      std::chrono::round<std::chrono::days>(startOfLocalDay(start) - startOfLocalDay(scheduled)).count());
  return change;
}

void readOverrides(const ItemFile& item, ItemDigest& d) {
  for (icalcomponent* o : item.overrides()) {
    const auto id = recurrenceIdOf(o, d.first);
    if (!id) continue;
    d.replaced.insert(secondsOf(*id));
    if (d.excluded.count(secondsOf(*id))) continue;
    Event e = ical::eventFrom(o, item.context);
    e.rules = d.base->rules;
    e.repeatsOnDates = d.base->repeatsOnDates;
    e.occurrenceDate = *id;  // in the series' terms, whatever the override's own form
    if (changesLaterOnes(o)) {
      LaterChange change = laterChangeOf(e, *id);
      const auto shift = change.shift < change.shift.zero() ? -change.shift : change.shift;
      const auto length = exclusiveEnd(e) - e.start.value_or(*id);
      d.reach = std::max(d.reach, std::chrono::duration_cast<std::chrono::microseconds>(shift + length));
      d.later.push_back(std::move(change));
    }
    d.overrides.push_back(std::move(e));
  }
  std::sort(d.later.begin(), d.later.end(), [](const LaterChange& a, const LaterChange& b) { return a.from < b.from; });
}

// The latest change of later occurrences that reaches the occurrence first scheduled at `scheduled`.
const LaterChange* changeOf(const ItemDigest& d, Instant scheduled) {
  const auto after = std::upper_bound(d.later.begin(), d.later.end(), scheduled,
                                      [](Instant s, const LaterChange& c) { return s <= c.from; });
  return after == d.later.begin() ? nullptr : &*std::prev(after);
}

// `start` and `days` later on the series' wall clock.
Instant wallDaysLater(const ItemDigest& d, Instant start, int days) {
  icaltimetype wall = ical::timeIn(start, ical::formOf(d.first));
  icaltime_adjust(&wall, days, 0, 0, 0);
  return ical::instantOf(wall) + (start - std::chrono::floor<std::chrono::seconds>(start));
}

// Reads the DURATION of a timed series with days or weeks in it (see ItemDigest::lengthDays).
void readNominalLength(icalcomponent* master, ItemDigest& d) {
  if (d.first.is_date || icalcomponent_get_first_property(master, ICAL_DTEND_PROPERTY) != nullptr) return;
  icalproperty* p = icalcomponent_get_first_property(master, ICAL_DURATION_PROPERTY);
  if (p == nullptr || !d.base || !d.base->start || !d.base->end || *d.base->end <= *d.base->start) return;
  const icaldurationtype length = icalproperty_get_duration(p);
  const long days = static_cast<long>(length.weeks) * 7 + length.days;
  if (length.is_neg || days <= 0) return;
  d.lengthDays = static_cast<int>(days);
  d.lengthRest = std::chrono::seconds(length.hours * 3600LL + length.minutes * 60LL + length.seconds);
}

// The occurrence first scheduled at `scheduled`, with the end a period gives it.
Event occurrenceAt(const ItemDigest& d, Instant scheduled, std::optional<Instant> periodEnd) {
  const LaterChange* change = d.later.empty() ? nullptr : changeOf(d, scheduled);
  Event e;
  if (change == nullptr) {
    e = occurrenceOf(*d.base, scheduled);
    if (periodEnd && !e.allDay) {
      e.end = *periodEnd;
    } else if (d.lengthDays > 0) {
      e.end = wallDaysLater(d, scheduled, d.lengthDays) + d.lengthRest;
    }
  } else {
    const bool days = change->fields.allDay;
    e = occurrenceOf(change->fields, days ? addLocalDays(startOfLocalDay(scheduled), change->shiftDays)
                                          : scheduled + change->shift);
  }
  e.occurrenceDate = scheduled;
  return e;
}

}  // namespace

ItemDigest digest(const ItemFile& item) {
  ItemDigest d;
  icalcomponent* master = item.master();
  if (master == nullptr) {
    for (icalcomponent* o : item.overrides()) d.singles.push_back(ical::eventFrom(o, item.context));
    return d;
  }
  d.base = ical::eventFrom(master, item.context);
  if (!item.repeats()) return d;
  icalproperty* dtstart = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
  if (dtstart == nullptr) return d;
  d.first = ical::timeOf(dtstart, master);
  // A zone from the file's own VTIMEZONE lives only as long as the parsed file.
  d.selfContained = d.first.zone == nullptr || icaltime_is_utc(d.first) ||
                    ical::zoneNamed(ical::zoneNameOf(d.first)) == d.first.zone;
  for (icalproperty* p : properties(master, ICAL_RRULE_PROPERTY)) {
    icalrecurrencetype rule = icalproperty_get_rrule(p);
    if (rule.rscale != nullptr) d.selfContained = false;
    d.rules.push_back(rule);
  }
  d.firstStart = ical::instantOf(d.first);
  readNominalLength(master, d);
  readDates(master, d);
  // Where a series ends is worked out once per reading of the file, so that window queries
  // can pass over series that are over.
  const bool ends = std::all_of(d.rules.begin(), d.rules.end(), [](const icalrecurrencetype& r) {
    return r.count > 0 || !icaltime_is_null_time(r.until);
  });
  if (ends) {
    Instant last = d.firstStart;
    bool known = true;
    for (const icalrecurrencetype& rule : d.rules) {
      const std::optional<Instant> bound = lastStartBound(rule, d.first);
      known = known && bound.has_value();
      if (bound) last = std::max(last, *bound);
    }
    if (!d.dates.empty()) last = std::max(last, d.dates.back().start);
    if (known) d.lastStart = last;
  }
  if (!d.dates.empty()) d.firstStart = std::min(d.firstStart, d.dates.front().start);
  for (icalproperty* p : properties(master, ICAL_EXDATE_PROPERTY)) {
    if (const auto at = occurrenceStartOf(p, master, d.first)) d.excluded.insert(secondsOf(*at));
  }
  readOverrides(item, d);
  return d;
}

void expand(const ItemDigest& d, Instant start, Instant end, std::vector<Event>& out, std::size_t cap) {
  // Copied only when it overlaps: most items lie outside a short window.
  const auto emit = [&](auto&& e) {
    if (out.size() < cap && overlaps(e, start, end)) out.push_back(std::forward<decltype(e)>(e));
  };
  for (const Event& e : d.singles) emit(e);
  if (!d.base) return;
  if (d.rules.empty() && d.dates.empty()) {
    emit(*d.base);
    return;
  }
  // No occurrence of the rules can reach the window: it starts after it, or ended before it
  // (a margin of two days for all-day ends and changes of the clocks).
  const auto span = exclusiveEnd(*d.base) - d.base->start.value_or(Instant{});
  const auto length = span + d.reach + std::chrono::hours(48);
  const bool outside = d.firstStart >= end + d.reach || (d.lastStart && *d.lastStart + length < start);
  const Instant from = start - span - d.reach;  // the walk itself starts early enough for changes of the clocks
  const Instant stop = end + d.reach;
  const auto wanted = [&](std::int64_t key) { return !d.excluded.count(key) && !d.replaced.count(key); };
  // The dates first, so that a period's end wins over a rule's start of the same second.
  std::set<std::int64_t> seen;
  const auto firstDate = std::lower_bound(d.dates.begin(), d.dates.end(), from,
                                          [](const NamedStart& n, Instant at) { return n.start < at; });
  for (auto n = firstDate; n != d.dates.end() && n->start < stop && out.size() < cap; ++n) {
    const std::int64_t key = secondsOf(n->start);
    if (!d.rules.empty()) seen.insert(key);
    if (wanted(key)) emit(occurrenceAt(d, n->start, n->end));
  }
  const bool deduplicate = d.rules.size() > 1 || !seen.empty();
  for (const icalrecurrencetype& rule : outside ? std::vector<icalrecurrencetype>{} : d.rules) {
    eachStart(rule, d.first, from, stop, [&](Instant s) {
      const std::int64_t key = secondsOf(s);
      if (!wanted(key)) return true;
      if (deduplicate && !seen.insert(key).second) return true;
      emit(occurrenceAt(d, s, std::nullopt));
      return out.size() < cap;
    });
  }
  for (const Event& e : d.overrides) emit(e);
}

void expand(const ItemFile& item, Instant start, Instant end, std::vector<Event>& out, std::size_t cap) {
  expand(digest(item), start, end, out, cap);
}

ItemFile newItem(const Event& event, const fs::path& path, ical::ItemContext context) {
  ComponentPtr root = emptyCalendar();
  icalcomponent* v = icalcomponent_new(ICAL_VEVENT_COMPONENT);
  icalcomponent_add_component(root.get(), v);
  setUid(v, event.externalId.empty() ? context.itemId : event.externalId);
  icalcomponent_add_property(v, icalproperty_new_created(ical::timeIn(now(), ical::TimeForm{false, nullptr, true, {}})));
  ical::writeEvent(v, root.get(), event, true);
  ical::writeDates(v, root.get(), event);
  if (event.availability == Availability::free) {
    icalcomponent_add_property(v, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
  }
  ical::touch(v);
  return ItemFile{path, std::move(root), std::move(context), std::nullopt};
}

namespace {

// The first start after `key` the series schedules that is neither excluded nor changed alone.
std::optional<Instant> nextPlainStart(const ItemDigest& d, Instant key) {
  const auto plain = [&](Instant s) {
    return s > key && !d.excluded.count(secondsOf(s)) && !d.replaced.count(secondsOf(s));
  };
  std::optional<Instant> next;
  for (const NamedStart& n : d.dates) {
    if (plain(n.start)) {
      next = n.start;
      break;
    }
  }
  for (const icalrecurrencetype& rule : d.rules) {
    eachStart(rule, d.first, key, next.value_or(Instant::max()), [&](Instant s) {
      if (!plain(s)) return true;
      if (!next || s < *next) next = s;
      return false;
    });
  }
  return next;
}

// An override of its occurrence and every later one (RANGE=THISANDFUTURE) at `key` is about to
// become an override of that occurrence alone, or go: the later ones keep what it gave them, from
// a copy of it at the next occurrence it reaches (unless another such override takes over first).
void handOnLaterChange(ItemFile& item, Instant key) {
  icalcomponent* ranged = overrideAt(item, key);
  if (ranged == nullptr || !changesLaterOnes(ranged)) return;
  const ItemDigest d = digest(item);
  icalproperty* id = icalcomponent_get_first_property(ranged, ICAL_RECURRENCEID_PROPERTY);
  icalproperty_remove_parameter_by_kind(id, ICAL_RANGE_PARAMETER);
  const std::optional<Instant> next = nextPlainStart(d, key);
  if (!next) return;
  const auto takesOver = std::find_if(d.later.begin(), d.later.end(), [&](const LaterChange& c) { return c.from > key; });
  if (takesOver != d.later.end() && takesOver->from <= *next) return;
  icalcomponent* carrier = icalcomponent_new_clone(ranged);
  ical::removeLineMarks(carrier);
  removeAll(carrier, ICAL_RECURRENCEID_PROPERTY);
  icalproperty* moved = ical::timeProperty(ICAL_RECURRENCEID_PROPERTY, *next, ical::startForm(item.master()));
  icalproperty_add_parameter(moved, icalparameter_new_range(ICAL_RANGE_THISANDFUTURE));
  icalcomponent_add_property(carrier, moved);
  ical::writeDates(carrier, item.root.get(), occurrenceAt(d, *next, std::nullopt));
  icalcomponent_add_component(item.root.get(), carrier);
}

}  // namespace

void changeSeries(ItemFile& item, const Event& event, Instant key) {
  icalcomponent* master = item.master();
  const icaltimetype first = seriesStartOf(master);
  const bool ruled = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY) != nullptr;
  removeOverrideAt(item, key);
  const auto delta = event.start ? *event.start - key : std::chrono::microseconds(0);
  ical::writeEvent(master, item.root.get(), event, true);
  if (!stillRepeats(master, event, ruled)) {
    removeAll(master, ICAL_EXDATE_PROPERTY);
    removeAll(master, ICAL_RDATE_PROPERTY);
    for (icalcomponent* o : item.overrides()) {
      icalcomponent_remove_component(item.root.get(), o);
      icalcomponent_free(o);
    }
  } else {
    shiftExceptions(master, item.overrides(), delta, first);
  }
  ical::touch(master);
}

icalcomponent* detachOccurrence(ItemFile& item, const Event& event, Instant key) {
  handOnLaterChange(item, key);
  icalcomponent* master = item.master();
  icalcomponent* o = overrideAt(item, key);
  if (o == nullptr) {
    o = icalcomponent_new_clone(master);
    removeRepetition(o);
    icalcomponent_add_property(o, ical::timeProperty(ICAL_RECURRENCEID_PROPERTY, key, ical::startForm(master)));
    icalcomponent_add_component(item.root.get(), o);
  }
  ical::writeEvent(o, item.root.get(), event, false);
  ical::writeDates(o, item.root.get(), event);
  ical::touch(o);
  return o;
}

ItemFile occurrenceAlone(const ItemFile& item, const Event& event, Instant key, const fs::path& path,
                         ical::ItemContext context) {
  ComponentPtr root = calendarWithoutEvents(item);
  icalcomponent* detached = overrideAt(item, key);
  icalcomponent* alone = icalcomponent_new_clone(detached != nullptr ? detached : item.master());
  ical::removeLineMarks(alone);
  removeRepetition(alone);
  removeAll(alone, ICAL_RECURRENCEID_PROPERTY);
  icalcomponent_add_component(root.get(), alone);
  setUid(alone, context.itemId);
  ical::writeEvent(alone, root.get(), event, false);
  ical::writeDates(alone, root.get(), event);
  ical::touch(alone);
  return ItemFile{path, std::move(root), std::move(context), std::nullopt};
}

void excludeOccurrence(ItemFile& item, Instant key) {
  handOnLaterChange(item, key);
  removeOverrideAt(item, key);
  icalcomponent* master = item.master();
  icalcomponent_add_property(master, ical::timeProperty(ICAL_EXDATE_PROPERTY, key, ical::startForm(master)));
  ical::touch(master);
}

void endSeriesBefore(ItemFile& item, Instant key) {
  icalcomponent* master = item.master();
  const ical::TimeForm form = ical::startForm(master);
  for (icalproperty* p : properties(master, ICAL_RRULE_PROPERTY)) {
    icalrecurrencetype rule = icalproperty_get_rrule(p);
    const std::optional<int> before = rule.count > 0 ? startsBefore(master, p, key) : std::nullopt;
    if (before) {
      rule.count = *before;
    } else {
      rule.count = 0;  // a count too costly to work out: the series ends by date instead
      const Instant last = form.date ? addLocalDays(startOfLocalDay(key), -1) : key - std::chrono::seconds(1);
      const bool earlier = !icaltime_is_null_time(rule.until) && ical::instantOf(rule.until) <= last;
      if (!earlier) rule.until = ical::timeIn(last, ical::TimeForm{form.date, nullptr, !form.date, {}});
    }
    icalproperty_set_rrule(p, rule);
  }
  const icaltimetype first = seriesStartOf(master);
  for (icalproperty* p : properties(master, ICAL_EXDATE_PROPERTY)) {
    if (occurrenceStartOf(p, master, first).value_or(key) >= key) removeProperty(master, p);
  }
  removeDates(master, first, [key](Instant at) { return at >= key; });
  for (icalcomponent* o : item.overrides()) {
    const auto id = recurrenceIdOf(o, first);
    if (!id || *id < key) continue;
    icalcomponent_remove_component(item.root.get(), o);
    icalcomponent_free(o);
  }
  ical::touch(master);
}

namespace {

// The first start at or after `key` that the series' rules give.
std::optional<Instant> firstRuleStart(const ItemDigest& d, Instant key) {
  std::optional<Instant> found;
  for (const icalrecurrencetype& rule : d.rules) {
    eachStart(rule, d.first, key, found.value_or(Instant::max()), [&](Instant s) {
      if (s < key) return true;
      if (!found || s < *found) found = s;
      return false;
    });
  }
  return found;
}

// The rest of a series split at `key`, an RDATE's occurrence the rules do not give, keeps its
// rules' own starts: its DTSTART is the rules' next start (moved as the occurrence was), and the
// RDATE stays an RDATE. The series' length stays unless the occurrence's length was changed.
// Returns that start, having set the dates of `fields`; absent where the rest starts at `key`.
std::optional<Instant> restAnchor(const ItemFile& item, const Event& event, Instant key, Event& fields) {
  const ItemDigest d = digest(item);
  const auto named = std::find_if(d.dates.begin(), d.dates.end(),
                                  [&](const NamedStart& n) { return secondsOf(n.start) == secondsOf(key); });
  if (!d.base || d.rules.empty() || named == d.dates.end()) return std::nullopt;
  const std::optional<Instant> next = firstRuleStart(d, key);
  if (!next || secondsOf(*next) == secondsOf(key)) return std::nullopt;
  const Event scheduled = occurrenceAt(d, key, named->end);
  const auto lengthOf = [](const Event& e) { return exclusiveEnd(e) - e.start.value_or(Instant{}); };
  const bool lengthKept = event.allDay == d.base->allDay && lengthOf(event) == lengthOf(scheduled);
  const auto delta = event.start ? *event.start - key : std::chrono::microseconds(0);
  const Event moved = occurrenceOf(lengthKept ? *d.base : event, *next + delta);
  fields.start = moved.start;
  fields.end = moved.end;
  return *next;
}

}  // namespace

ItemFile restOfSeries(const ItemFile& item, const Event& event, Instant key, bool sameRules,
                      const fs::path& path, ical::ItemContext context) {
  icalcomponent* master = item.master();
  ComponentPtr root = calendarWithoutEvents(item);
  icalcomponent* rest = icalcomponent_new_clone(master);
  ical::removeLineMarks(rest);
  icalcomponent_add_component(root.get(), rest);
  setUid(rest, context.itemId);
  // Counted rules keep the number of occurrences still to come.
  const std::vector<icalproperty*> oldRules = properties(master, ICAL_RRULE_PROPERTY);
  const std::vector<icalproperty*> newRules = properties(rest, ICAL_RRULE_PROPERTY);
  for (std::size_t i = 0; i < oldRules.size() && i < newRules.size(); ++i) {
    icalrecurrencetype rule = icalproperty_get_rrule(newRules[i]);
    if (rule.count <= 0) continue;
    // A count too costly to work out stays as it was: the rest may then run longer.
    rule.count = std::max(1, rule.count - startsBefore(master, oldRules[i], key).value_or(0));
    icalproperty_set_rrule(newRules[i], rule);
  }
  const icaltimetype first = seriesStartOf(master);
  for (icalproperty* p : properties(rest, ICAL_EXDATE_PROPERTY)) {
    if (occurrenceStartOf(p, rest, first).value_or(key) < key) removeProperty(rest, p);
  }
  Event fields = event;
  const Event asRead = ical::eventFrom(rest, context);
  if (sameRules) fields.rules = asRead.rules;  // as adjusted above
  const std::optional<Instant> anchor = sameRules ? restAnchor(item, event, key, fields) : std::nullopt;
  // The rest starts at the occurrence at `key`: an RDATE there is its DTSTART now, unless the
  // rule goes on from a start of its own.
  removeDates(rest, first, [&](Instant at) {
    return anchor ? secondsOf(at) < secondsOf(key) : secondsOf(at) <= secondsOf(key);
  });
  ical::writeEvent(rest, root.get(), fields, true);
  ical::writeDates(rest, root.get(), fields);
  std::vector<icalcomponent*> moved;
  if (stillRepeats(rest, fields, icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY) != nullptr)) {
    for (icalcomponent* o : item.overrides()) {
      const auto id = recurrenceIdOf(o, first);
      if (!id || *id < key || secondsOf(*id) == secondsOf(key)) continue;
      icalcomponent* copy = icalcomponent_new_clone(o);
      ical::removeLineMarks(copy);
      setUid(copy, context.itemId);
      moved.push_back(copy);
      icalcomponent_add_component(root.get(), copy);
    }
    shiftExceptions(rest, moved, event.start ? *event.start - key : std::chrono::microseconds(0), first);
  } else {
    removeAll(rest, ICAL_EXDATE_PROPERTY);
    removeAll(rest, ICAL_RDATE_PROPERTY);
  }
  ical::touch(rest);
  return ItemFile{path, std::move(root), std::move(context), std::nullopt};
}

std::optional<Event> occurrenceStartingAt(const ItemFile& item, Instant start) {
  std::vector<Event> found;
  expand(item, start, start + std::chrono::seconds(1), found, 64);
  for (Event& e : found) {
    if (e.start == start) return std::move(e);
  }
  return std::nullopt;
}

}  // namespace mirl::event_items
