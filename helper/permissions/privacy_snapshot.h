// The privacy state as one look saw it, so that a request reading several groups reads once.
#pragma once

#include "platform/privacy_state.h"

namespace mirl {

// Answers the status questions from one reading of `live`, taken when it is made; everything
// else (asking, version text, location managers) goes to `live` itself. Lives for one request.
class PrivacySnapshot final : public PrivacyState {
 public:
  explicit PrivacySnapshot(PrivacyState& live) : live_(live), seen_(live.reading()) {}

  AuthorizationState state(PrivacyKind kind) override { return seen_.state(kind); }
  bool locationServicesEnabled() override { return seen_.locationServicesEnabled; }
  int systemMajorVersion() override { return seen_.systemMajorVersion; }
  PrivacyReading reading() override { return seen_; }
  std::string systemVersionText() override { return live_.systemVersionText(); }
  std::vector<std::string> withheldContactKeys() override { return live_.withheldContactKeys(); }
  std::optional<std::string> requestAccess(PrivacyKind kind) override {
    std::optional<std::string> error = live_.requestAccess(kind);
    seen_ = live_.reading();  // asking may have changed what there is to see
    return error;
  }
  std::unique_ptr<LocationPermission> makeLocationPermission(std::function<void()> changed) override {
    return live_.makeLocationPermission(std::move(changed));
  }

 private:
  PrivacyState& live_;
  PrivacyReading seen_;
};

}  // namespace mirl
