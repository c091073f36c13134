// Puts the desktop's own stores (evolution-data-server) into a Platform in place of the vdir trees.
#pragma once

#include "platform/platform.h"

namespace mirl {

// The calendar store and the address books share one connection, made when a request first
// needs it (after the privacy state has let it through), not when the helper starts.
void useDesktopStores(Platform& platform);

}  // namespace mirl
