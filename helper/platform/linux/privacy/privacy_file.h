// The privacy consent model: per-group states and scripted answers kept in a JSON file.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "bridge/json.h"
#include "bridge/main_queue.h"
#include "platform/privacy_state.h"

namespace mirl {

// Reads `path` afresh on every call, so an edit takes effect on the next request. A missing or
// unreadable file means every group is not determined. Asking applies the recorded answer only
// while a group is not determined (the platform asks once) and writes the new state back.
// The format is described in the README.
class PrivacyFile : public PrivacyState {
 public:
  PrivacyFile(std::filesystem::path path, std::shared_ptr<MainQueue> mainQueue);

  AuthorizationState state(PrivacyKind kind) override;
  bool locationServicesEnabled() override;
  int systemMajorVersion() override;
  std::string systemVersionText() override;
  std::vector<std::string> withheldContactKeys() override;
  std::optional<std::string> requestAccess(PrivacyKind kind) override;
  std::unique_ptr<LocationPermission> makeLocationPermission(
      std::function<void()> changed) override;

  // Applies the recorded answer for `kind` if it is still undetermined; true when the state
  // changed. Absent error on success, else why nothing could be applied.
  struct Outcome {
    std::optional<std::string> error;
    bool changed = false;
  };
  Outcome ask(PrivacyKind kind);

 private:
  Json load() const;  // empty object when missing, unreadable, too deep or not a JSON object
  std::filesystem::path path_;
  std::shared_ptr<MainQueue> mainQueue_;
  std::mutex writing_;  // one read-modify-write at a time within the process
};

}  // namespace mirl
