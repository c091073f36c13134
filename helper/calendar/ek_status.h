// The reply of calendar.status and reminders.status: access, time zone, system, counts, default.
#pragma once

#include "bridge/json.h"
#include "platform/event_store.h"
#include "platform/platform.h"

namespace mirl {

// Never fails; the store is only read when access is granted.
Json ekStatus(const Platform& platform, EntityType type);

}  // namespace mirl
