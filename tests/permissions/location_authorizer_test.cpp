// The location prompt: answered at once, by the person's decision, or by the time limit.
#include <gtest/gtest.h>

#include <thread>

#include "bridge/main_queue.h"
#include "fake_privacy.h"
#include "permissions/location_authorizer.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using A = AuthorizationState;

// A main queue served by a thread of its own for the life of the test.
struct QueueThread : ::testing::Test {
  std::shared_ptr<MainQueue> queue = std::make_shared<MainQueue>();
  std::shared_ptr<test::FakePrivacy> privacy = std::make_shared<test::FakePrivacy>();
  std::thread runner{[this] { queue->run(); }};
  ~QueueThread() override {
    queue->stop();
    runner.join();
  }
  std::string request(std::chrono::milliseconds limit) {
    return LocationAuthorizer::make(queue, privacy, limit)->request();
  }
};

TEST_F(QueueThread, AlreadyDecidedAnswersWithoutPrompting) {
  privacy->set(PrivacyKind::location, A::denied);
  EXPECT_EQ(request(1h), "denied");
  privacy->set(PrivacyKind::location, A::authorized);
  privacy->servicesOn = false;
  EXPECT_EQ(request(1h), "services_off");
  EXPECT_EQ(privacy->locationPrompts, 0);
}

TEST_F(QueueThread, ThePersonsDecisionAnswersAndUndecidedReportsAreIgnored) {
  privacy->onLocationPrompt = [this](const std::function<void()>& changed) {
    queue->post(changed);  // a report while still undecided: ignored
    queue->postAfter(50ms, [this, changed] {
      privacy->set(PrivacyKind::location, A::authorized);
      changed();
    });
  };
  EXPECT_EQ(request(1h), "granted");
  EXPECT_EQ(privacy->locationPrompts, 1);
}

TEST_F(QueueThread, NoDecisionWithinTheLimitAnswersTheStateThen) {
  EXPECT_EQ(request(100ms), "not_determined");
  EXPECT_EQ(privacy->locationPrompts, 1);
}

TEST_F(QueueThread, ALateDecisionAfterTheLimitChangesNothing) {
  std::function<void()> later;
  privacy->onLocationPrompt = [&later](const std::function<void()>& changed) { later = changed; };
  EXPECT_EQ(request(50ms), "not_determined");
  privacy->set(PrivacyKind::location, A::authorized);
  queue->runAndWait([&later] { later(); });  // the authoriser is gone; the weak link holds
  EXPECT_EQ(request(1h), "granted");
}

}  // namespace
}  // namespace mirl
