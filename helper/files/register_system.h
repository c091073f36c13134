// Registration of the system probes: icons.files, process.footprint, battery.status.
#pragma once

#include "bridge/router.h"
#include "platform/platform.h"

namespace mirl {

void registerSystem(Router& router, Platform& platform);

}  // namespace mirl
