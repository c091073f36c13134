// Registration of files.tags.get, files.tags.set and files.volumes.
#pragma once

#include "bridge/router.h"
#include "platform/platform.h"

namespace mirl {

void registerTagsAndVolumes(Router& router, Platform& platform);

}  // namespace mirl
