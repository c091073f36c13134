// Which privacy backend answers: the scripted privacy file or the desktop's permission store.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/privacy_state.h"

namespace mirl {

enum class PrivacyBackend { file, permissionStore };

// Chooses afresh for every call, so a privacy file written or removed, or a store started while
// the program runs, counts from the next request on: the file wherever it exists (tests and
// demos), otherwise the store when it can be reached, otherwise the file again, whose missing
// file reports every group not determined.
class PrivacyChoice final : public PrivacyState {
 public:
  PrivacyChoice(std::filesystem::path privacyFile, std::shared_ptr<PrivacyState> file,
                std::shared_ptr<PrivacyState> store, std::function<bool()> storeReachable);

  PrivacyBackend chosen();

  AuthorizationState state(PrivacyKind kind) override { return current().state(kind); }
  bool locationServicesEnabled() override { return current().locationServicesEnabled(); }
  int systemMajorVersion() override { return current().systemMajorVersion(); }
  PrivacyReading reading() override { return current().reading(); }
  std::string systemVersionText() override { return current().systemVersionText(); }
  std::vector<std::string> withheldContactKeys() override { return current().withheldContactKeys(); }
  std::optional<std::string> requestAccess(PrivacyKind kind) override { return current().requestAccess(kind); }
  std::unique_ptr<LocationPermission> makeLocationPermission(std::function<void()> changed) override {
    return current().makeLocationPermission(std::move(changed));
  }

 private:
  PrivacyState& current() { return chosen() == PrivacyBackend::file ? *file_ : *store_; }

  std::filesystem::path privacyFile_;
  std::shared_ptr<PrivacyState> file_;
  std::shared_ptr<PrivacyState> store_;
  std::function<bool()> storeReachable_;
};

}  // namespace mirl
