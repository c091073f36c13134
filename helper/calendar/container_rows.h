// The JSON rows of accounts and containers, and the sorted listings built from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "platform/event_store.h"

namespace mirl {

Json sourceRow(const Source& source);
// `defaultId` is the id of the store's default container for new items of the calendar's type.
Json containerRow(const Calendar& calendar, const std::optional<std::string>& defaultId);
// Reads the store's default for the type itself.
Json containerRow(EventStore& store, const Calendar& calendar, EntityType type);

// Every account, also those holding nothing of this type, sorted by name, with the ids of the
// containers of this type each holds.
Json sourcesList(EventStore& store, EntityType type);

// By account title, then title (plain code-point order); only writable ones when asked; only
// those of the account `sourceId` when given.
std::vector<Calendar> containers(EventStore& store, EntityType type, bool writableOnly,
                                 const std::optional<std::string>& sourceId);
void sortContainers(std::vector<Calendar>& calendars);

}  // namespace mirl
