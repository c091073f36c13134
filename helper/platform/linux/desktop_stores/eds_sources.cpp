/*
 * Turns the registry's sources into the Calendar and Source values the store hands out, and
 * converts colours between hex text and channel fractions. calendarsOf and accountsOf walk the
 * sources that carry an entity's extension and pass over disabled ones and weather. A source's
 * backend name decides its kind, and its parent source gives its account. Whether a calendar is
 * writable may need its client opened, so calendarOf and calendarsOf take the connection as
 * non-const while the account functions only read it.
 */
#include "platform/linux/desktop_stores/eds_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace mirl::eds {
namespace {

// Sources the calendar store never lists: memo lists and what other programs keep beside
// calendars (weather forecasts read as a calendar too, but hold no one's events).
bool shown(const std::string& backend) { return backend != "weather"; }

// The registry's thread may change a source's strings while a request reads them: every string
// is read as a copy of its own (the e_source_dup_* calls), never as the source's pointer.
std::string taken(gchar* text) {
  // Owns the duplicated buffer until the copy is made. A null becomes the empty string, so callers
  // test with empty() and never see a null.
  const GCharPtr owned(text);
  return owned ? owned.get() : "";
}

// The child's backend is only a fallback: a collection on the parent that names its own backend
// wins. A parent whose collection says "google" becomes a caldav account whatever its calendars
// use, while one without a collection takes the kind of the calendar it was reached through.
Source accountFromParent(ESource* parent, const std::string& childBackend) {
  Source account;
  account.id = e_source_get_uid(parent);
  account.title = taken(e_source_dup_display_name(parent));
  std::string backend = childBackend;
  if (e_source_has_extension(parent, E_SOURCE_EXTENSION_COLLECTION)) {
    // e_source_get_extension creates a missing extension with default values, so the presence test
    // has to come first.
    auto* collection = static_cast<ESourceBackend*>(e_source_get_extension(parent, E_SOURCE_EXTENSION_COLLECTION));
    if (std::string name = taken(e_source_backend_dup_backend_name(collection)); !name.empty()) backend = std::move(name);
  }
  account.type = accountTypeOf(backend);
  return account;
}

// The owner's address of a calendar whose server names one.
std::string ownerAddressOf(ESource* source) {
  if (!e_source_has_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND)) return {};
  auto* webdav = static_cast<ESourceWebdav*>(e_source_get_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND));
  const std::string address = taken(e_source_webdav_dup_email_address(webdav));
  // The prefix gives the form iCalendar uses for organizers and attendees. An empty address stays
  // empty, so that no bare "mailto:" is ever compared with one.
  return address.empty() ? std::string() : "mailto:" + address;
}

}  // namespace

const char* extensionOf(EntityType entity) {
  return entity == EntityType::event ? E_SOURCE_EXTENSION_CALENDAR : E_SOURCE_EXTENSION_TASK_LIST;
}

ECalClientSourceType clientTypeOf(EntityType entity) {
  return entity == EntityType::event ? E_CAL_CLIENT_SOURCE_TYPE_EVENTS : E_CAL_CLIENT_SOURCE_TYPE_TASKS;
}

SourceType accountTypeOf(const std::string& backend) {
  // Holds collection backends as well as calendar ones, so it knows more names than
  // calendarTypeOf: "yahoo" is a caldav account here but an unknown calendar type there.
  static const std::map<std::string, SourceType> types{
      {"local", SourceType::local},         {"caldav", SourceType::caldav},      {"carddav", SourceType::caldav},
      {"webdav", SourceType::caldav},       {"webcal", SourceType::subscribed},  {"contacts", SourceType::birthdays},
      {"google", SourceType::caldav},       {"yahoo", SourceType::caldav},       {"outlook", SourceType::exchange},
      {"ews", SourceType::exchange},        {"microsoft365", SourceType::exchange},
  };
  const auto found = types.find(backend);
  return found == types.end() ? SourceType::unknown : found->second;
}

CalendarType calendarTypeOf(const std::string& backend) {
  static const std::map<std::string, CalendarType> types{
      {"local", CalendarType::local},          {"caldav", CalendarType::caldav},
      {"google", CalendarType::caldav},        {"webcal", CalendarType::subscription},
      {"contacts", CalendarType::birthday},    {"ews", CalendarType::exchange},
      {"microsoft365", CalendarType::exchange},
  };
  const auto found = types.find(backend);
  return found == types.end() ? CalendarType::unknown : found->second;
}

// `extension` must be one whose class derives from ESourceBackend, as the cast is not checked. A
// source without the extension gives an empty name, which accountOf uses to try the task list
// next.
std::string backendOf(ESource* source, const char* extension) {
  if (!e_source_has_extension(source, extension)) return {};
  auto* backend = static_cast<ESourceBackend*>(e_source_get_extension(source, extension));
  return taken(e_source_backend_dup_backend_name(backend));
}

// Absent both for a source without a parent and for one whose parent the registry does not return.
// The owner's address is read from the child source, not from the parent, so two calendars of one
// account can give Source values that differ in it.
std::optional<Source> accountOf(const Connection& eds, ESource* source) {
  const std::string parentUid = taken(e_source_dup_parent(source));
  if (parentUid.empty()) return std::nullopt;
  const GObjectPtr<ESource> parent = eds.source(parentUid);
  if (!parent) return std::nullopt;
  std::string backend = backendOf(source, E_SOURCE_EXTENSION_CALENDAR);
  if (backend.empty()) backend = backendOf(source, E_SOURCE_EXTENSION_TASK_LIST);
  Source account = accountFromParent(parent.get(), backend);
  account.ownerAddress = ownerAddressOf(source);
  return account;
}

std::vector<Source> accountsOf(const Connection& eds) {
  std::map<std::string, Source> byId;
  for (EntityType entity : {EntityType::event, EntityType::reminder}) {
    for (const auto& source : eds.sources(extensionOf(entity))) {
      if (!e_source_get_enabled(source.get()) || !shown(backendOf(source.get(), extensionOf(entity)))) continue;
      // An account seen again is dropped, so one that holds calendars and task lists is listed
      // once, with the details of the first source that led to it. Events are walked before
      // reminders, so a calendar goes before a task list.
      if (auto account = accountOf(eds, source.get())) byId.try_emplace(account->id, std::move(*account));
    }
  }
  // New calendars go to the local account, which exists even while it holds none.
  if (!byId.contains("local-stub")) {
    if (const GObjectPtr<ESource> local = eds.source("local-stub")) byId.emplace("local-stub", accountFromParent(local.get(), "local"));
  }
  std::vector<Source> out;
  for (auto& [id, account] : byId) out.push_back(std::move(account));
  // The id settles equal titles, which keeps the order the same from call to call. Titles compare
  // byte by byte, so "Work" comes before "home".
  std::stable_sort(out.begin(), out.end(), [](const Source& a, const Source& b) {
    const bool aLocal = a.type == SourceType::local, bLocal = b.type == SourceType::local;
    if (aLocal != bLocal) return aLocal;
    return a.title != b.title ? a.title < b.title : a.id < b.id;
  });
  return out;
}

// The source must carry the extension of `entity`; calendarsOf ensures it by taking sources from
// that extension's list.
Calendar calendarOf(Connection& eds, ESource* source, EntityType entity) {
  const char* extension = extensionOf(entity);
  const std::string backend = backendOf(source, extension);
  Calendar c;
  c.id = e_source_get_uid(source);
  c.title = taken(e_source_dup_display_name(source));
  c.entity = entity;
  auto* selectable = static_cast<ESourceSelectable*>(e_source_get_extension(source, extension));
  c.color = colorOf(taken(e_source_selectable_dup_color(selectable)).c_str());
  c.type = calendarTypeOf(backend);
  c.subscribed = backend == "webcal";
  // Subscriptions and the birthdays calendar are read-only whatever their clients say.
  c.writable = backend != "webcal" && backend != "contacts";
  // The client is opened only when the backend has not already ruled writing out. Without a
  // client, the answer from the backend stands.
  if (c.writable) {
    if (ECalClient* client = eds.calendar(source, clientTypeOf(entity))) c.writable = !e_client_is_readonly(E_CLIENT(client));
  }
  // This is about the source's own settings, not the events in it: a calendar can take events and
  // still be immutable.
  c.immutable = !e_source_get_writable(source);
  c.source = accountOf(eds, source);
  return c;
}

std::vector<Calendar> calendarsOf(Connection& eds, EntityType entity) {
  std::vector<Calendar> out;
  for (const auto& source : eds.sources(extensionOf(entity))) {
    if (!e_source_get_enabled(source.get()) || !shown(backendOf(source.get(), extensionOf(entity)))) continue;
    out.push_back(calendarOf(eds, source.get(), entity));
  }
  std::stable_sort(out.begin(), out.end(), [](const Calendar& a, const Calendar& b) {
    return a.title != b.title ? a.title < b.title : a.id < b.id;
  });
  return out;
}

// Clamping keeps each channel within two hex digits, so the seven characters and the terminator
// fill `text` exactly. A channel of 0.5 gives 127.5, which rounds to 128 and prints as 80.
std::string colorText(const Rgb& color) {
  const auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(color.red), channel(color.green), channel(color.blue));
  return text;
}

// All three channels must be read: "#ff8000" gives 1, about 0.502 and 0, but the short form "#abc"
// is refused, since red takes "ab", green takes "c" and nothing is left for blue. Text after the
// sixth digit is ignored and alpha is set to 1.
std::optional<Rgb> colorOf(const char* text) {
  if (text == nullptr) return std::nullopt;
  unsigned r = 0, g = 0, b = 0;
  if (std::sscanf(text, "#%2x%2x%2x", &r, &g, &b) != 3) return std::nullopt;
  return Rgb{r / 255.0, g / 255.0, b / 255.0, 1};
}

}  // namespace mirl::eds
