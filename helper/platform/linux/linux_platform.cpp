#include "platform/linux/linux_platform.h"

#include "platform/event_store_box.h"
#include "platform/linux/offline_geocoder.h"
#include "platform/linux/privacy_file.h"
#include "platform/linux/vdir_contact_store.h"
#include "platform/linux/vdir_event_store.h"

namespace mirl {

Platform linuxPlatform(std::filesystem::path dataRoot) {
  Platform platform;
  platform.dataRoot = std::move(dataRoot);
  platform.geocoder = std::make_shared<OfflineGeocoder>(platform.mainQueue);
  platform.privacy = std::make_shared<PrivacyFile>(platform.dataRoot / "privacy.json", platform.mainQueue);
  platform.eventStores = std::make_shared<EventStoreBox>(
      [root = platform.dataRoot / "calendars"] { return std::make_unique<VdirEventStore>(root); });
  platform.contactStores = [root = platform.dataRoot / "contacts", privacy = platform.privacy] {
    return std::make_unique<VdirContactStore>(root, privacy);
  };
  return platform;
}

}  // namespace mirl
