// The reader loop: request lines in, one thread per request, reply lines out, drain at the end.
#pragma once

#include "bridge/router.h"

namespace mirl {

// Reads request lines from `inFd` until end of input, answers each on `outFd` from a thread of
// its own (no limit in flight), reports unreadable lines on `errFd`, and returns once every
// reply has been written. The router must outlive the call.
void runRequestLoop(const Router& router, int inFd, int outFd, int errFd);

}  // namespace mirl
