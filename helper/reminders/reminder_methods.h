// The method table of reminder lists and reminders (reminders.*).
#pragma once

#include "bridge/router.h"
#include "platform/platform.h"

namespace mirl {

void registerReminders(Router& router, const Platform& platform);

}  // namespace mirl
