/*
 * Turns accounts and calendar or reminder containers into JSON rows, and builds sorted lists of
 * them. The store is read afresh on each call and nothing is kept between calls. Containers are
 * filtered first and then put through the shared sort, so other code that takes the first entry
 * gets a predictable one.
 */
#include "calendar/container_rows.h"

#include <algorithm>
#include <map>

#include "calendar/colors.h"
#include "platform/calendar_kind_words.h"

namespace mirl {
namespace {

// An absent default stays absent, so no row is then marked as the default.
std::optional<std::string> defaultIdOf(EventStore& store, EntityType type) {
  const auto calendar = store.defaultCalendar(type);
  if (!calendar) return std::nullopt;
  return calendar->id;
}

}  // namespace

Json sourceRow(const Source& source) {
  return Json{{"id", source.id}, {"name", source.title}, {"type", sourceTypeWord(source.type)}};
}

Json containerRow(const Calendar& calendar, const std::optional<std::string>& defaultId) {
  Json row{{"id", calendar.id},
           {"name", calendar.title},
           {"color", nullptr},
           {"type", calendarTypeWord(calendar.type)},
           {"writable", calendar.writable},
           {"is_default", defaultId.has_value() && *defaultId == calendar.id},
           {"immutable", calendar.immutable},
           {"subscribed", calendar.subscribed}};
  // The color key is already there as null, so a color that cannot be written as hex leaves null
  // and not a missing key. The source key differs: it is left out when the container has no
  // account.
  if (const auto color = hexColor(calendar.color)) row["color"] = *color;
  if (calendar.source) row["source"] = sourceRow(*calendar.source);
  return row;
}

Json containerRow(EventStore& store, const Calendar& calendar, EntityType type) {
  return containerRow(calendar, defaultIdOf(store, type));
}

Json sourcesList(EventStore& store, EntityType type) {
  std::vector<Source> sources = store.sources();
  // Container ids by account id, gathered in one pass. Containers without an account are skipped
  // and so appear under no account.
  std::map<std::string, std::vector<std::string>> held;
  for (const Calendar& calendar : store.calendars(type)) {
    if (calendar.source) held[calendar.source->id].push_back(calendar.id);
  }
  std::stable_sort(sources.begin(), sources.end(),
                   [](const Source& a, const Source& b) { return a.title < b.title; });
  Json rows = Json::array();
  for (const Source& source : sources) {
    Json row = sourceRow(source);
    // An account that holds nothing of this type gets an empty list here, because the map creates
    // the missing entry.
    std::vector<std::string> ids = held[source.id];
    std::sort(ids.begin(), ids.end());
    row["container_ids"] = ids;
    row["is_delegate"] = source.isDelegate;
    rows.push_back(std::move(row));
  }
  return rows;
}

void sortContainers(std::vector<Calendar>& calendars) {
  const auto sourceTitle = [](const Calendar& c) -> const std::string& {
    static const std::string none;
    return c.source ? c.source->title : none;
  };
  std::stable_sort(calendars.begin(), calendars.end(),
                   [&sourceTitle](const Calendar& a, const Calendar& b) {
                     const int bySource = sourceTitle(a).compare(sourceTitle(b));
                     return bySource != 0 ? bySource < 0 : a.title < b.title;
                   });
}

std::vector<Calendar> containers(EventStore& store, EntityType type, bool writableOnly,
                                 const std::optional<std::string>& sourceId) {
  std::vector<Calendar> kept;
  for (Calendar& calendar : store.calendars(type)) {
    if (writableOnly && !calendar.writable) continue;
    // With an account asked for, a container that has no account is dropped too.
    if (sourceId && (!calendar.source || calendar.source->id != *sourceId)) continue;
    kept.push_back(std::move(calendar));
  }
  sortContainers(kept);
  return kept;
}

}  // namespace mirl
