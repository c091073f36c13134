#include "platform/linux/linux_platform.h"

#include "platform/event_store_box.h"
#include "platform/linux/offline_geocoder.h"
#include "platform/linux/privacy_file.h"
#include "platform/linux/vdir_event_store.h"

namespace mirl {

Platform linuxPlatform(std::filesystem::path dataRoot) {
  Platform platform;
  platform.dataRoot = std::move(dataRoot);
  platform.geocoder = std::make_shared<OfflineGeocoder>(platform.mainQueue);
  platform.privacy = std::make_shared<PrivacyFile>(platform.dataRoot / "privacy.json", platform.mainQueue);
  platform.eventStores = std::make_shared<EventStoreBox>(
      [root = platform.dataRoot / "calendars"] { return std::make_unique<VdirEventStore>(root); });
  return platform;
}

}  // namespace mirl
