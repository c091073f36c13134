// Asks for when-in-use location permission on the main queue and answers once, within a limit.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "bridge/main_queue.h"
#include "bridge/one_shot.h"
#include "platform/privacy_state.h"

namespace mirl {

// Lives from the request until its timer has run. Its fields are touched on the main queue only.
class LocationAuthorizer : public std::enable_shared_from_this<LocationAuthorizer> {
 public:
  static constexpr std::chrono::seconds defaultLimit{60};

  static std::shared_ptr<LocationAuthorizer> make(std::shared_ptr<MainQueue> queue,
                                                  std::shared_ptr<PrivacyState> privacy,
                                                  std::chrono::milliseconds limit = defaultLimit);

  // Blocks the calling request thread (never the main queue) until the person decides or the
  // limit passes; the location status word read at that moment.
  std::string request();

 private:
  LocationAuthorizer(std::shared_ptr<MainQueue> queue, std::shared_ptr<PrivacyState> privacy,
                     std::chrono::milliseconds limit)
      : queue_(std::move(queue)), privacy_(std::move(privacy)), limit_(limit) {}

  void start(OneShot<std::string> continuation);
  void authorizationChanged();
  void finish();

  std::shared_ptr<MainQueue> queue_;
  std::shared_ptr<PrivacyState> privacy_;
  std::chrono::milliseconds limit_;
  std::unique_ptr<LocationPermission> manager_;
  std::optional<OneShot<std::string>> continuation_;
  std::optional<MainQueue::TimerId> limitTimer_;
};

}  // namespace mirl
