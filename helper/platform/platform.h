// The operating-system services the method groups use, built once at start-up and handed to them.
#pragma once

#include <filesystem>
#include <memory>

#include "bridge/main_queue.h"
#include "platform/contact_store.h"
#include "platform/geocoder.h"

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
};

}  // namespace mirl
