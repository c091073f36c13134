// The location service's view of the privacy state: the Location Services switch and our consent.
#pragma once

#include <memory>

#include "platform/location_manager.h"
#include "platform/privacy_state.h"

namespace mirl {

// What the person allowed is one "authorized" for location here; it reads as when-in-use, the
// only kind this program asks for. A state of a newer system counts as allowed, as the location
// guard reads it; anything else the service cannot work with counts as denied.
class PrivacyLocationAuthorization final : public LocationAuthorization {
 public:
  explicit PrivacyLocationAuthorization(std::shared_ptr<PrivacyState> privacy)
      : privacy_(std::move(privacy)) {}

  bool servicesEnabled() override { return privacy_->locationServicesEnabled(); }
  LocationAuthorizationStatus status() override;

 private:
  std::shared_ptr<PrivacyState> privacy_;
};

}  // namespace mirl
