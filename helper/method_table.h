// Fills the method table: every group's registration, in the one fixed order.
#pragma once

#include "bridge/router.h"
#include "platform/platform.h"

namespace mirl {

// Permissions, calendar, reminders, contacts, location, vision, system, owner verification.
void registerAllMethods(Router& router, Platform& platform);

}  // namespace mirl
