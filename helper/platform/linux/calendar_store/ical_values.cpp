#include "platform/linux/calendar_store/ical_values.h"

#include <unicode/ucal.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/linux/calendar_store/system_zone.h"
#include "platform/linux/calendar_store/zone_bounds.h"

namespace mirl::ical {
namespace {

// libical's built-in zones are shared by every thread and filled in lazily (the zone's
// definition on first use, its table of transitions as later years are asked for) without a
// lock for readers: requests at once crashed in libical. Everything that may fill one in takes
// this lock alone; conversions with a built-in zone over years its table already covers only
// read it, and take the lock shared, so that the files of a listing are read on several
// threads at once rather than one after the other.
// Wall-clock times already read in a built-in zone, and the instants they are. A listing reads
// the same few times (the whole hours of the same days) thousands of times, and every reading
// takes libical's one lock for all zones three times over; this is spread over shards with
// locks of their own, so that the threads reading a listing's files seldom wait for each other.
// Only built-in zones are kept: they live as long as the process, while a zone of a file's own
// goes with the file (and another may come to its address).
class ZonedReadings {
 public:
  std::optional<std::int64_t> find(const icaltimezone* zone, std::int64_t wall) {
    const Key key{zone, wall};
    Shard& shard = shardOf(key);
    const std::lock_guard guard(shard.lock);
    const auto found = shard.instants.find(key);
    if (found == shard.instants.end()) return std::nullopt;
    return found->second;
  }

  void keep(const icaltimezone* zone, std::int64_t wall, std::int64_t instant) {
    const Key key{zone, wall};
    Shard& shard = shardOf(key);
    const std::lock_guard guard(shard.lock);
    if (shard.instants.size() >= mostPerShard) shard.instants.clear();
    shard.instants.emplace(key, instant);
  }

 private:
  static constexpr std::size_t shardCount = 64;
  static constexpr std::size_t mostPerShard = 2048;  // times come from files: a bound on what is kept
  struct Key {
    const icaltimezone* zone;
    std::int64_t wall;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    // Whole hours are multiples of 3600: the bits are mixed (splitmix64) so that they spread.
    std::size_t operator()(const Key& key) const {
      std::uint64_t x = static_cast<std::uint64_t>(key.wall) ^ reinterpret_cast<std::uintptr_t>(key.zone);
      x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
      x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
      return static_cast<std::size_t>(x ^ (x >> 31));
    }
  };
  struct Shard {
    std::mutex lock;
    std::unordered_map<Key, std::int64_t, KeyHash> instants;
  };
  Shard& shardOf(const Key& key) { return shards_[KeyHash{}(key) % shardCount]; }
  std::array<Shard, shardCount> shards_;
};

struct BuiltinZones {
  std::shared_mutex lock;
  // What zoneNamed found for each name, so that a name is looked up in libical once.
  std::unordered_map<std::string, icaltimezone*> named;
  // For each built-in zone, the last year whose transitions libical has worked out.
  std::unordered_map<const icaltimezone*, int> coveredThrough;
  // The system's own data of each built-in zone that has it, read once and kept, as libical
  // keeps its zones, for the life of the process.
  std::unordered_map<const icaltimezone*, std::unique_ptr<const SystemZone>> system;
  ZonedReadings readings;
};

BuiltinZones& builtinZones() {
  static BuiltinZones zones;
  return zones;
}

constexpr const char* systemZoneFolder = "/usr/share/zoneinfo";
constexpr std::size_t mostNamedZones = 4096;  // names come from files: a bound on what is kept
// libical tables a zone's transitions up to this year and works them out again on every
// conversion beyond it, so later years always take the lock alone.
constexpr int lastTabledYear = 2582;
CivilTime civilOf(const icaltimetype& time) {
  CivilTime civil;
  civil.year = time.year;
  civil.month = time.month;
  civil.day = time.day;
  if (!time.is_date) {
    civil.hour = time.hour;
    civil.minute = time.minute;
    civil.second = time.second;
  }
  return civil;
}

std::int64_t unixSeconds(Instant instant) {
  return std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
}

// Copies set members of a libical BY* list into `out` (the list ends at the array-max mark).
template <std::size_t N>
std::vector<int> listFrom(const short (&values)[N]) {
  std::vector<int> out;
  for (std::size_t i = 0; i < N && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) out.push_back(values[i]);
  return out;
}

template <std::size_t N>
void listInto(const std::vector<int>& in, short (&values)[N]) {
  std::size_t i = 0;
  for (; i < in.size() && i + 1 < N; ++i) values[i] = static_cast<short>(in[i]);
  values[i] = ICAL_RECURRENCE_ARRAY_MAX;
}

}  // namespace

bool holdsSeveralItems(icalcomponent* calendar) {
  std::optional<std::pair<icalcomponent_kind, std::string>> first;
  bool unnamedSeen = false;
  for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c != nullptr;
       c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
    const icalcomponent_kind kind = icalcomponent_isa(c);
    if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT && kind != ICAL_VJOURNAL_COMPONENT) continue;
    const char* uid = icalcomponent_get_uid(c);
    if ((uid == nullptr || *uid == '\0') && icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) == nullptr) {
      if (unnamedSeen) return true;
      unnamedSeen = true;
    }
    std::pair<icalcomponent_kind, std::string> item{kind, uid != nullptr ? uid : ""};
    if (!first) first = std::move(item);
    else if (*first != item) return true;
  }
  return false;
}

std::string text(icalcomponent* component) {
  // What libical could not read it keeps as X-LIC-ERROR lines, which are its own notes and no
  // part of the data.
  icalcomponent_strip_errors(component);
  char* raw = icalcomponent_as_ical_string_r(component);
  if (raw == nullptr) return {};
  const std::unique_ptr<char, decltype(&std::free)> owned(raw, &std::free);
  return std::string(raw);
}

std::vector<icalcomponent*> children(icalcomponent* parent, icalcomponent_kind kind) {
  std::vector<icalcomponent*> found;
  for (icalcomponent* c = icalcomponent_get_first_component(parent, kind); c != nullptr;
       c = icalcomponent_get_next_component(parent, kind)) {
    found.push_back(c);
  }
  return found;
}

std::vector<icalproperty*> properties(icalcomponent* parent, icalproperty_kind kind) {
  std::vector<icalproperty*> found;
  for (icalproperty* p = icalcomponent_get_first_property(parent, kind); p != nullptr;
       p = icalcomponent_get_next_property(parent, kind)) {
    found.push_back(p);
  }
  return found;
}

namespace {

// The Gregorian calendar repeats itself every 400 years, weekdays and leap days alike, and so
// does a zone's last yearly rule. libical tables a zone no further than lastTabledYear and past
// it reads standard time all year: a later time is looked up 400 years (or a multiple) earlier.
constexpr int gregorianCycleYears = 400;
constexpr std::int64_t gregorianCycleSeconds = 146'097LL * 86'400;

// How many whole cycles `year` lies past the years libical tables.
std::int64_t cyclesPastTable(int year) {
  const int lastReadable = lastTabledYear - 2;
  return year <= lastReadable ? 0 : (year - lastReadable + gregorianCycleYears - 1) / gregorianCycleYears;
}

// The year libical is asked about for `year`.
int tabledYear(int year) { return year - static_cast<int>(cyclesPastTable(year)) * gregorianCycleYears; }

std::int64_t daysOfUnixSeconds(std::int64_t unixSeconds) {
  return unixSeconds >= 0 ? unixSeconds / 86'400 : (unixSeconds - 86'399) / 86'400;
}

// The UTC time of a Unix time, in any year libical's times can hold.
icaltimetype utcTimeOf(std::int64_t unixSeconds) {
  const std::int64_t days = daysOfUnixSeconds(unixSeconds);
  const std::int64_t rest = unixSeconds - days * 86'400;
  const CivilTime civil = civilFromDays(days);
  icaltimetype time = icaltime_null_time();
  time.year = civil.year;
  time.month = civil.month;
  time.day = civil.day;
  time.hour = static_cast<int>(rest / 3600);
  time.minute = static_cast<int>(rest / 60 % 60);
  time.second = static_cast<int>(rest % 60);
  time.zone = icaltimezone_get_utc_timezone();
  return time;
}

int offsetOfUtc(icaltimezone* zone, std::int64_t unixSeconds) {
  const std::int64_t asked = unixSeconds - cyclesPastTable(civilFromDays(daysOfUnixSeconds(unixSeconds)).year) * gregorianCycleSeconds;
  icaltimetype utc = utcTimeOf(asked);
  return icaltimezone_get_utc_offset_of_utc_time(zone, &utc, nullptr);
}

// Runs `work`, which converts a time of `year` with `zone`, under the zone lock: shared when
// libical already tables the zone's transitions that far, else alone, and then has libical table
// a year further, so that the next conversions of that year only read.
template <typename Work>
auto convertingWith(icaltimezone* zone, int civilYear, Work work) {
  const int year = tabledYear(civilYear);
  BuiltinZones& zones = builtinZones();
  {
    const std::shared_lock reading(zones.lock);
    const auto covered = zones.coveredThrough.find(zone);
    if (covered != zones.coveredThrough.end() && year < covered->second) return work();
  }
  const std::unique_lock filling(zones.lock);
  auto result = work();
  const auto covered = zones.coveredThrough.find(zone);
  if (covered != zones.coveredThrough.end() && year + 2 < lastTabledYear) {
    // A conversion looks a little either side of the time (a day at most): the offsets of the
    // first day of the year after next cover all it may look at.
    const int through = std::max(covered->second, year + 1);
    CivilTime yearAfterNext;
    yearAfterNext.year = through + 1;
    offsetOfUtc(zone, unixSeconds(utcInstant(yearAfterNext)));
    covered->second = through;
  }
  return result;
}

// The system's data of a built-in zone, when it has them; null for a file's own zone.
const SystemZone* systemZoneOf(const icaltimezone* zone) {
  BuiltinZones& zones = builtinZones();
  const std::shared_lock reading(zones.lock);
  const auto found = zones.system.find(zone);
  return found == zones.system.end() ? nullptr : found->second.get();
}

// The offset of `zone` from UTC at a Unix time: from the system's data where it has them,
// else from libical's reading of the zone.
int zoneOffsetAt(icaltimezone* zone, std::int64_t unixSeconds) {
  if (const SystemZone* system = systemZoneOf(zone)) return static_cast<int>(system->offsetAt(unixSeconds));
  const int year = civilFromDays(daysOfUnixSeconds(unixSeconds)).year;
  return convertingWith(zone, year, [&] { return offsetOfUtc(zone, unixSeconds); });
}

// The wall-clock time `civil` in `zone`, read as fromLocal reads the machine's clock: a time
// the clocks skip with the offset from before the jump, a time they show twice at its first
// showing (as RFC 5545 says; libical 3.0 reads a skipped 02:30 as the 01:30 before it).
Instant zonedInstant(const CivilTime& civil, icaltimezone* zone) {
  CivilTime whole = civil;
  whole.fraction = {};
  const std::int64_t wall = unixSeconds(utcInstant(whole));
  const auto fraction = std::chrono::duration_cast<Instant::duration>(civil.fraction);
  BuiltinZones& zones = builtinZones();
  if (const auto kept = zones.readings.find(zone, wall)) return Instant(std::chrono::seconds(*kept)) + fraction;
  const SystemZone* system = systemZoneOf(zone);
  const Instant read =
      system != nullptr
          ? instantOnClock(whole, [system](std::int64_t unixSeconds) { return system->offsetAt(unixSeconds); })
          : convertingWith(zone, civil.year, [&] {
              return instantOnClock(whole,
                                    [zone](std::int64_t unixSeconds) -> long { return offsetOfUtc(zone, unixSeconds); });
            });
  bool builtin = system != nullptr;
  if (!builtin) {
    const std::shared_lock reading(zones.lock);
    builtin = zones.coveredThrough.contains(zone);
  }
  if (builtin) zones.readings.keep(zone, wall, unixSeconds(read));
  return read + fraction;
}

}  // namespace

std::string storableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';  // a CR of its own; the CR of CR LF goes and its LF follows
    }
  }
  return out;
}

Instant instantOf(const icaltimetype& time) {
  const CivilTime civil = civilOf(time);
  if (time.is_date) return fromLocal(civil);
  if (icaltime_is_utc(time)) return utcInstant(civil);
  if (time.zone != nullptr) return zonedInstant(civil, const_cast<icaltimezone*>(time.zone));
  return fromLocal(civil);
}

namespace {

// The IANA zone the system has for a Windows zone name ("GMT Standard Time" is Europe/London),
// by ICU's table of those names and the zone it gives for the world at large.
icaltimezone* windowsZone(const std::string& name) {
  if (name.empty() || name.size() > 128) return nullptr;
  std::u16string windowsId;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return nullptr;  // every Windows name is ASCII
    windowsId += static_cast<char16_t>(c);
  }
  std::array<UChar, 128> id{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucal_getTimeZoneIDForWindowsID(windowsId.data(), static_cast<int32_t>(windowsId.size()),
                                                        nullptr, id.data(), static_cast<int32_t>(id.size()), &status);
  if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(id.size())) return nullptr;
  std::string iana;
  for (int32_t i = 0; i < length; ++i) iana += static_cast<char>(id[static_cast<std::size_t>(i)]);
  return zoneNamed(iana);
}

// The zone a system name or a Windows name stands for.
icaltimezone* knownZone(const std::string& name) {
  if (icaltimezone* zone = zoneNamed(name)) return zone;
  return windowsZone(name);
}

// The file's own definition of the zone `tzid`, when libical can expand it within a bound;
// found without libical's own lookup, which would go on to read the TZID as a path into the
// system's zone data.
icaltimezone* definedZone(const char* tzid, icalcomponent* from) {
  for (icalcomponent* c = from; c != nullptr; c = icalcomponent_get_parent(c)) {
    icaltimezone* zone = icalcomponent_get_timezone(c, tzid);
    if (zone == nullptr) continue;
    return expansionBounded(icaltimezone_get_component(zone)) ? zone : nullptr;
  }
  return nullptr;
}

// The zone the calendar holding `from` says its times are in (X-WR-TIMEZONE, as web calendars
// export it), when the system knows it.
icaltimezone* calendarZone(icalcomponent* from) {
  icalcomponent* calendar = nullptr;
  for (icalcomponent* c = from; c != nullptr; c = icalcomponent_get_parent(c)) {
    if (icalcomponent_isa(c) == ICAL_VCALENDAR_COMPONENT) calendar = c;
  }
  if (calendar == nullptr) return nullptr;
  for (icalproperty* p = icalcomponent_get_first_property(calendar, ICAL_X_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(calendar, ICAL_X_PROPERTY)) {
    const char* name = icalproperty_get_x_name(p);
    if (name == nullptr || std::strcmp(name, "X-WR-TIMEZONE") != 0) continue;
    const char* value = icalproperty_get_x(p);
    if (value == nullptr) return nullptr;
    const std::string plain = withoutVendorPrefix(value);
    return plain == "UTC" || plain == "GMT" ? icaltimezone_get_utc_timezone() : knownZone(plain);
  }
  return nullptr;
}

// `time`, written in `property`, with the zone it is read in (see timeOf).
icaltimetype zoned(icaltimetype time, icalproperty* property, icalcomponent* component) {
  if (time.is_date || icaltime_is_utc(time)) return time;
  icalcomponent* holder = component != nullptr ? component : icalproperty_get_parent(property);
  icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  const char* name = tzid != nullptr ? icalparameter_get_tzid(tzid) : nullptr;
  if (name != nullptr) {
    const std::string plain = withoutVendorPrefix(name);
    if (plain == "UTC" || plain == "GMT") {
      time.zone = icaltimezone_get_utc_timezone();
      return time;
    }
    // The system's zones first, also for a name the file defines itself: its own definition
    // would have its transitions worked out afresh for every file, and Outlook's definitions
    // of Windows-named zones are often a single year's rules.
    time.zone = knownZone(plain);
    if (time.zone == nullptr) time.zone = definedZone(name, holder);
    if (time.zone != nullptr) return time;
  }
  // A floating time, or a zone nobody defines: in the calendar's zone when it names one.
  time.zone = calendarZone(holder);
  return time;
}

bool holdsPeriod(const icalvalue* value) { return value != nullptr && icalvalue_isa(value) == ICAL_PERIOD_VALUE; }

}  // namespace

icaltimetype timeOf(icalproperty* property, icalcomponent* component) {
  const icalvalue* value = icalproperty_get_value(property);
  if (value == nullptr) return icaltime_null_time();
  const icaltimetype time = holdsPeriod(value) ? icalvalue_get_period(value).start : icalvalue_get_datetime(value);
  return zoned(time, property, component);
}

std::optional<Instant> periodEndOf(icalproperty* property, icalcomponent* component) {
  const icalvalue* value = icalproperty_get_value(property);
  if (!holdsPeriod(value)) return std::nullopt;
  const icalperiodtype period = icalvalue_get_period(value);
  if (!icaltime_is_null_time(period.end)) return instantOf(zoned(period.end, property, component));
  if (icaldurationtype_is_bad_duration(period.duration)) return std::nullopt;
  const icaltimetype start = zoned(period.start, property, component);
  if (icaltime_is_null_time(start)) return std::nullopt;
  return instantOf(start) + std::chrono::seconds(icaldurationtype_as_int(period.duration));
}

void prepareBuiltinZones() {
  const std::unique_lock hold(builtinZones().lock);
  icaltimezone_get_builtin_timezones();
}

icaltimezone* zoneNamed(const std::string& name) {
  if (name == "UTC" || !plainZoneName(name)) return nullptr;
  BuiltinZones& zones = builtinZones();
  {
    const std::shared_lock reading(zones.lock);
    if (const auto found = zones.named.find(name); found != zones.named.end()) return found->second;
  }
  const std::unique_lock filling(zones.lock);
  icaltimezone* zone = icaltimezone_get_builtin_timezone(name.c_str());
  // Loaded here, under the lock, rather than lazily by whichever thread uses the zone first.
  // libical keeps a built-in zone where it is for the life of the process.
  if (zone != nullptr) {
    icaltimezone_get_component(zone);
    zones.coveredThrough.try_emplace(zone, 0);
    if (!zones.system.contains(zone)) {
      if (auto data = SystemZone::load(std::filesystem::path(systemZoneFolder) / name)) {
        zones.system.emplace(zone, std::make_unique<const SystemZone>(std::move(*data)));
      }
    }
  }
  if (zones.named.size() < mostNamedZones) zones.named.emplace(name, zone);
  return zone;
}

std::string zoneNameOf(const icaltimetype& time) {
  if (time.is_date || time.zone == nullptr || icaltime_is_utc(time)) return {};
  icaltimezone* zone = const_cast<icaltimezone*>(time.zone);
  // Reads only what loading the zone filled in.
  const std::shared_lock hold(builtinZones().lock);
  if (const char* location = icaltimezone_get_location(zone); location != nullptr && *location) {
    return location;
  }
  return withoutVendorPrefix(icaltimezone_get_tzid(zone) != nullptr ? icaltimezone_get_tzid(zone) : "");
}

TimeForm formOf(const icaltimetype& time) {
  TimeForm form;
  form.date = time.is_date != 0;
  form.utc = !form.date && icaltime_is_utc(time);
  if (!form.date && !form.utc) form.zone = const_cast<icaltimezone*>(time.zone);
  form.tzid = zoneNameOf(time);
  return form;
}

icaltimetype timeIn(Instant instant, const TimeForm& form) {
  if (form.date) {
    const CivilTime day = toLocal(instant).civil;
    icaltimetype date = icaltime_null_date();
    date.year = day.year;
    date.month = day.month;
    date.day = day.day;
    return date;
  }
  const std::int64_t seconds = unixSeconds(instant);
  icaltimetype time = utcTimeOf(seconds);
  if (form.utc) return time;
  if (form.zone != nullptr) {
    // Converted by hand: libical's own conversion from time_t leaves the result marked UTC, and
    // its conversion between zones knows no summer time past the years it tables.
    const int offset = zoneOffsetAt(form.zone, seconds);
    time = utcTimeOf(seconds + offset);
    time.zone = form.zone;
    return time;
  }
  const CivilTime wall = toLocal(instant).civil;
  icaltimetype floating = icaltime_null_time();
  floating.year = wall.year;
  floating.month = wall.month;
  floating.day = wall.day;
  floating.hour = wall.hour;
  floating.minute = wall.minute;
  floating.second = wall.second;
  return floating;
}

namespace {
constexpr int lastWrittenYear = 9999;
constexpr int lastConstructedYear = 3000;  // the last year libical's own constructors take
}  // namespace

void ensureStorable(const icaltimetype& time) {
  if (time.year > lastWrittenYear) {
    throw StoreLimit("Calendar files hold dates up to " + std::to_string(lastWrittenYear) +
                     "-12-31; this change would write one in the year " + std::to_string(time.year));
  }
}

icalvalue* timeValue(const icaltimetype& time) {
  ensureStorable(time);
  if (time.year <= lastConstructedYear) return time.is_date ? icalvalue_new_date(time) : icalvalue_new_datetime(time);
  char* text = icaltime_as_ical_string_r(time);
  const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  return icalvalue_new_from_string(time.is_date ? ICAL_DATE_VALUE : ICAL_DATETIME_VALUE, text);
}

icalproperty* timeTrigger(const icaltimetype& time) {
  icalproperty* p = icalproperty_new(ICAL_TRIGGER_PROPERTY);
  icalproperty_set_value(p, timeValue(time));
  icalproperty_add_parameter(p, icalparameter_new_value(ICAL_VALUE_DATETIME));
  return p;
}

RecurrenceRule ruleFrom(const icalrecurrencetype& recurrence) {
  RecurrenceRule rule;
  switch (recurrence.freq) {
    case ICAL_WEEKLY_RECURRENCE: rule.frequency = Frequency::weekly; break;
    case ICAL_MONTHLY_RECURRENCE: rule.frequency = Frequency::monthly; break;
    case ICAL_YEARLY_RECURRENCE: rule.frequency = Frequency::yearly; break;
    default: rule.frequency = Frequency::daily; break;
  }
  rule.interval = recurrence.interval > 0 ? recurrence.interval : 1;
  for (const int day : listFrom(recurrence.by_day)) {
    const auto code = static_cast<short>(day);
    rule.daysOfWeek.push_back({static_cast<int>(icalrecurrencetype_day_day_of_week(code)),
                               icalrecurrencetype_day_position(code)});
  }
  rule.daysOfMonth = listFrom(recurrence.by_month_day);
  rule.monthsOfYear = listFrom(recurrence.by_month);
  rule.weeksOfYear = listFrom(recurrence.by_week_no);
  rule.daysOfYear = listFrom(recurrence.by_year_day);
  rule.setPositions = listFrom(recurrence.by_set_pos);
  rule.firstDayOfWeek = static_cast<int>(recurrence.week_start);
  if (!icaltime_is_null_time(recurrence.until)) {
    rule.until = instantOf(recurrence.until);
  } else if (recurrence.count > 0) {
    rule.count = recurrence.count;
  }
  return rule;
}

icalrecurrencetype recurrenceFrom(const RecurrenceRule& rule, bool dateForm) {
  icalrecurrencetype recurrence;
  icalrecurrencetype_clear(&recurrence);
  switch (rule.frequency) {
    case Frequency::daily: recurrence.freq = ICAL_DAILY_RECURRENCE; break;
    case Frequency::weekly: recurrence.freq = ICAL_WEEKLY_RECURRENCE; break;
    case Frequency::monthly: recurrence.freq = ICAL_MONTHLY_RECURRENCE; break;
    case Frequency::yearly: recurrence.freq = ICAL_YEARLY_RECURRENCE; break;
  }
  recurrence.interval = static_cast<short>(rule.interval);
  std::vector<int> days;
  for (const RecurrenceDay& day : rule.daysOfWeek) {
    const int code = std::abs(day.week) * 8 + day.weekday;
    days.push_back(day.week < 0 ? -code : code);
  }
  listInto(days, recurrence.by_day);
  listInto(rule.daysOfMonth, recurrence.by_month_day);
  listInto(rule.monthsOfYear, recurrence.by_month);
  listInto(rule.weeksOfYear, recurrence.by_week_no);
  listInto(rule.daysOfYear, recurrence.by_year_day);
  listInto(rule.setPositions, recurrence.by_set_pos);
  recurrence.week_start = rule.firstDayOfWeek >= 1 && rule.firstDayOfWeek <= 7
                              ? static_cast<icalrecurrencetype_weekday>(rule.firstDayOfWeek)
                              : ICAL_MONDAY_WEEKDAY;
  if (rule.until) {
    recurrence.until = timeIn(*rule.until, TimeForm{dateForm, nullptr, !dateForm, {}});
    ensureStorable(recurrence.until);
  } else if (rule.count > 0) {
    recurrence.count = rule.count;
  }
  return recurrence;
}

}  // namespace mirl::ical
