// permissions.status and permissions.request: report and ask for the six privacy groups.
#pragma once

#include <string>

#include "bridge/router.h"
#include "platform/event_store.h"
#include "platform/platform.h"

namespace mirl {

void registerPermissions(Router& router, const Platform& platform);

// Asks for access to calendars or reminders through the shared store, then resets the store
// and reads the status again. A failed request is written to standard error and is not fatal.
std::string requestEvents(const Platform& platform, EntityType entity);

}  // namespace mirl
