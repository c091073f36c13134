// Registration of the vision group: text recognition, Finder tags and volumes.
#pragma once

#include "bridge/router.h"
#include "platform/platform.h"

namespace mirl {

void registerVision(Router& router, Platform& platform);

}  // namespace mirl
