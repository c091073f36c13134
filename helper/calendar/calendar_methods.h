// The method tables of calendar containers (calendar.*) and reminder lists (reminders.*).
#pragma once

#include "bridge/router.h"
#include "platform/platform.h"

namespace mirl {

void registerCalendar(Router& router, const Platform& platform);
// The reminder-list methods; reminder items register alongside them.
void registerReminders(Router& router, const Platform& platform);

}  // namespace mirl
