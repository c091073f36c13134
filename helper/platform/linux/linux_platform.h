// Builds the Platform whose services are the backends that run on this Linux machine.
#pragma once

#include <filesystem>

#include "platform/platform.h"

namespace mirl {

Platform linuxPlatform(std::filesystem::path dataRoot);

}  // namespace mirl
