// The operating-system services the method groups use, built once at start-up and handed to them.
#pragma once

#include <filesystem>
#include <memory>

#include "bridge/main_queue.h"
#include "platform/contact_store.h"
#include "platform/extended_attributes.h"
#include "platform/geocoder.h"
#include "platform/icon_service.h"
#include "platform/image_loader.h"
#include "platform/location_manager.h"
#include "platform/owner_authenticator.h"
#include "platform/power_sources.h"
#include "platform/system_info.h"
#include "platform/text_recognizer.h"
#include "platform/volume_source.h"

namespace mirl {

class EventStoreBox;
class PrivacyState;

// Method groups reach the system only through what this holds, so tests can build one over a
// temporary data root or with in-memory fakes of single services. Each service is an interface
// in platform/ with its backend in platform/linux/.
struct Platform {
  std::filesystem::path dataRoot;
  std::shared_ptr<MainQueue> mainQueue = std::make_shared<MainQueue>();
  std::shared_ptr<Geocoder> geocoder;
  std::shared_ptr<PrivacyState> privacy;
  // Makes the address book a contacts request uses (one per request).
  ContactStoreMaker contactStores;
  // The shared calendar store, made on first use.
  std::shared_ptr<EventStoreBox> eventStores;
  std::shared_ptr<ExtendedAttributes> extendedAttributes;
  std::shared_ptr<VolumeSource> volumes;
  std::shared_ptr<IconService> icons;
  std::shared_ptr<PowerSources> powerSources;
  std::shared_ptr<SystemInfo> systemInfo;
  std::shared_ptr<OwnerAuthenticator> ownerAuthenticator;
  std::shared_ptr<LocationManagerFactory> locationManagers;
  std::shared_ptr<ImageLoader> imageLoader;
  std::shared_ptr<TextRecognizer> textRecognizer;
};

}  // namespace mirl
