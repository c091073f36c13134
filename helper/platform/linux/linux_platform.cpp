#include "platform/linux/linux_platform.h"

#include "platform/linux/offline_geocoder.h"

namespace mirl {

Platform linuxPlatform(std::filesystem::path dataRoot) {
  Platform platform;
  platform.dataRoot = std::move(dataRoot);
  platform.geocoder = std::make_shared<OfflineGeocoder>(platform.mainQueue);
  return platform;
}

}  // namespace mirl
