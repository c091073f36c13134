// The registry's sources as the calendar store shows them: accounts, calendars and reminder
// lists with their kinds, colours and writability.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/event_store.h"
#include "platform/linux/desktop_stores/eds_connection.h"

namespace mirl::eds {

// The extension that makes a source a calendar of `entity`.
const char* extensionOf(EntityType entity);
ECalClientSourceType clientTypeOf(EntityType entity);

// The account kind a parent source stands for: its collection's backend ("google", "webdav"),
// else the backend of a calendar under it ("local", "caldav", "webcal", "contacts", "ews").
SourceType accountTypeOf(const std::string& backend);
CalendarType calendarTypeOf(const std::string& backend);

// The backend name of a calendar, task list or address book source ("local", "caldav").
std::string backendOf(ESource* source, const char* extension);

// Every account that holds a calendar or a reminder list, the local one first, then by title.
std::vector<Source> accountsOf(const Connection& eds);
// The account a source belongs to (its parent), when it has one.
std::optional<Source> accountOf(const Connection& eds, ESource* source);

// The enabled calendars of `entity`, by title. A writable kind of calendar opens its client to
// ask whether it is read-only.
Calendar calendarOf(Connection& eds, ESource* source, EntityType entity);
std::vector<Calendar> calendarsOf(Connection& eds, EntityType entity);

// The colour as "#rrggbb" and back.
std::string colorText(const Rgb& color);
std::optional<Rgb> colorOf(const char* text);

}  // namespace mirl::eds
