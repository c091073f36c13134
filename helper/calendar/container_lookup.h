// Finding one container by id, or by id or name as the assistant passes it.
#pragma once

#include <string>

#include "platform/event_store.h"

namespace mirl {

// Exact id only; throws invalid_args naming where ids come from.
Calendar containerById(EventStore& store, EntityType type, const std::string& id);

// An exact id first, then a title equal ignoring case and diacritics; with `writable`, only
// containers that take changes count. Throws invalid_args for none, read-only or several.
Calendar resolveContainer(EventStore& store, EntityType type, const std::string& value,
                          bool writable);

}  // namespace mirl
