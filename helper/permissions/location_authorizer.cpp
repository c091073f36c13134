#include "permissions/location_authorizer.h"

#include "permissions/status_words.h"

namespace mirl {

std::shared_ptr<LocationAuthorizer> LocationAuthorizer::make(std::shared_ptr<MainQueue> queue,
                                                             std::shared_ptr<PrivacyState> privacy,
                                                             std::chrono::milliseconds limit) {
  return std::shared_ptr<LocationAuthorizer>(
      new LocationAuthorizer(std::move(queue), std::move(privacy), limit));
}

std::string LocationAuthorizer::request() {
  OneShot<std::string> continuation;
  queue_->post([self = shared_from_this(), continuation] { self->start(continuation); });
  return continuation.wait();
}

void LocationAuthorizer::start(OneShot<std::string> continuation) {
  continuation_ = std::move(continuation);
  // The manager reports through a weak link: only the timer keeps the authoriser alive.
  std::weak_ptr<LocationAuthorizer> weak = shared_from_this();
  manager_ = privacy_->makeLocationPermission([weak] {
    if (auto self = weak.lock()) self->authorizationChanged();
  });
  if (manager_->status() != AuthorizationState::notDetermined) {
    finish();
    return;
  }
  manager_->requestWhenInUse();
  limitTimer_ = queue_->postAfter(limit_, [self = shared_from_this()] { self->finish(); });
}

void LocationAuthorizer::authorizationChanged() {
  if (manager_ && manager_->status() != AuthorizationState::notDetermined) finish();
}

void LocationAuthorizer::finish() {
  if (!continuation_) return;
  const OneShot<std::string> waiting = *continuation_;
  continuation_.reset();
  // Answered before the limit: the timer has nothing left to do, and need not keep us alive.
  if (limitTimer_) queue_->cancel(*limitTimer_);
  waiting.resume(locationStatus(*privacy_));
}

}  // namespace mirl
