// A privacy service whose states are set by the test, and whose location prompt the test answers.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/privacy_state.h"

namespace mirl::test {

class FakePrivacy : public PrivacyState {
 public:
  std::map<PrivacyKind, AuthorizationState> states;
  bool servicesOn = true;
  int version = 14;
  std::optional<std::string> requestError;
  // What the person answers when asked about a group that is not determined yet (the platform
  // asks once); absent: they never answer.
  std::optional<AuthorizationState> answer = AuthorizationState::authorized;
  std::atomic<int> requests{0};
  std::atomic<int> locationPrompts{0};
  // Called on the main queue by requestWhenInUse with the manager's `changed` callback.
  std::function<void(const std::function<void()>&)> onLocationPrompt;

  void set(PrivacyKind kind, AuthorizationState state) {
    std::lock_guard<std::mutex> hold(lock_);
    states[kind] = state;
  }

  AuthorizationState state(PrivacyKind kind) override {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = states.find(kind);
    return it == states.end() ? AuthorizationState::notDetermined : it->second;
  }
  bool locationServicesEnabled() override { return servicesOn; }
  int systemMajorVersion() override { return version; }
  std::string systemVersionText() override { return "Version " + std::to_string(version); }
  std::optional<std::string> requestAccess(PrivacyKind kind) override {
    ++requests;
    if (requestError) return requestError;
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = states.find(kind);
    const bool undetermined = it == states.end() || it->second == AuthorizationState::notDetermined;
    if (undetermined && answer) states[kind] = *answer;
    return std::nullopt;
  }

  std::unique_ptr<LocationPermission> makeLocationPermission(std::function<void()> changed) override {
    return std::make_unique<Manager>(*this, std::move(changed));
  }

 private:
  struct Manager : LocationPermission {
    Manager(FakePrivacy& owner, std::function<void()> changed)
        : owner(owner), changed(std::move(changed)) {}
    AuthorizationState status() override { return owner.state(PrivacyKind::location); }
    void requestWhenInUse() override {
      ++owner.locationPrompts;
      if (owner.onLocationPrompt) owner.onLocationPrompt(changed);
    }
    FakePrivacy& owner;
    std::function<void()> changed;
  };
  std::mutex lock_;
};

}  // namespace mirl::test
