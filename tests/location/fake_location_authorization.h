// A location authorisation for tests: the switch and the status are whatever the test sets.
#pragma once

#include <atomic>

#include "platform/location_manager.h"

namespace mirl::test {

class FakeLocationAuthorization final : public LocationAuthorization {
 public:
  bool servicesEnabled() override { return enabled.load(); }
  LocationAuthorizationStatus status() override { return current.load(); }

  std::atomic<bool> enabled{true};
  std::atomic<LocationAuthorizationStatus> current{LocationAuthorizationStatus::authorizedWhenInUse};
};

}  // namespace mirl::test
