#include "platform/linux/linux_platform.h"

namespace mirl {

Platform linuxPlatform(std::filesystem::path dataRoot) {
  Platform platform;
  platform.dataRoot = std::move(dataRoot);
  return platform;
}

}  // namespace mirl
