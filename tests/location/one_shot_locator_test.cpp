// The one-shot locator: retries, refusals, failures and the deadline, each resuming once.
#include "location/one_shot_locator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_location_managers.h"
#include "locate_waiter.h"
#include "main_queue_thread.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;
using Answer = FakeLocationManagers::Answer;

// The third argument of -1 is what makes this fix unusable. Zero there still counts as valid, as
// the expected latitude of 30 in the newest-fix cases shows.
LocationFix invalidFix() { return fixAt(1, 1, -1); }

// One locator with its own queue thread, scripted managers and waiter. Member order matters: the
// queue comes first because the managers and the locator are built from it, and members are
// destroyed in reverse, so the queue thread outlives everything that posts to it.
struct LocatorRun {
  MainQueueThread queue;
  std::shared_ptr<FakeLocationManagers> managers;
  std::shared_ptr<OneShotLocator> locator;
  LocateWaiter waiter;

  // The first pacing value is the pause before asking again, the second the time that must remain
  // for a retry after an unknown location. The 20 ms pause keeps retrying tests quick; tests that
  // measure the pacing pass their own.
  explicit LocatorRun(std::vector<Answer> answers, LocatorPacing pacing = {20ms, 1500ms})
      : managers(std::make_shared<FakeLocationManagers>(queue.queue(), std::move(answers))),
        locator(std::make_shared<OneShotLocator>(queue.queue(), managers, pacing)) {}

  LocateOutcome locate(double timeoutSeconds) {
    locator->start(timeoutSeconds, waiter.continuation());
    // Ten seconds is longer than the longest limit used here, 5 s, so running out means the
    // continuation never ran. The throw then fails the test instead of leaving it hanging.
    const std::optional<LocateOutcome> outcome = waiter.outcome.waitFor(10s);
    if (!outcome) throw std::runtime_error("the locator never resumed");
    return *outcome;
  }
  // Lets everything already queued (and due within `pause`) run.
  void settle(std::chrono::milliseconds pause = 100ms) {
    // Sleeping first lets delayed work become due; the empty task then returns only once the queue
    // has got through what was ahead of it.
    std::this_thread::sleep_for(pause);
    queue.queue()->runAndWait([] {});
  }
};

// Returns a reference into the outcome, so a caller that passes a temporary must copy the error or
// use it within the same expression.
const HelperError& errorOf(const LocateOutcome& outcome) {
  if (const HelperError* error = std::get_if<HelperError>(&outcome)) return *error;
  throw std::runtime_error("expected an error, got a fix");
}

TEST(OneShotLocator, AnUpdateWithOnlyAnInvalidFixAsksAgainOneSecondLater) {
  // The default pacing replaces the harness's 20 ms here, because the test measures the real
  // one-second pause.
  LocatorRun run({FakeLocationManagers::fixes({invalidFix()}),
           FakeLocationManagers::fixes({fixAt(52.52, 13.405)})},
          LocatorPacing{});
  const LocateOutcome outcome = run.locate(5);
  ASSERT_TRUE(std::holds_alternative<LocationFix>(outcome));
  EXPECT_EQ(std::get<LocationFix>(outcome).latitude, 52.52);
  const auto requests = run.managers->callsOf("request");
  ASSERT_EQ(requests.size(), 2u);
  const auto gap = requests[1].at - requests[0].at;
  // The lower bound proves the pause was kept; the upper one leaves 800 ms for a busy machine.
  EXPECT_GE(gap, 1000ms);
  EXPECT_LT(gap, 1800ms);
}

TEST(OneShotLocator, TakesTheNewestValidFixOfAnUpdate) {
  struct Case {
    std::vector<Answer> answers;
    double expectedLatitude;
    std::size_t requests;
  };
  // The newest fix is the last in the list. An invalid one is skipped wherever it stands, so 10
  // then invalid gives 10, while an empty update has nothing to fall back on and costs a second
  // request.
  const std::vector<Case> cases = {
      {{FakeLocationManagers::fixes({fixAt(10, 0), fixAt(20, 0)})}, 20, 1},
      {{FakeLocationManagers::fixes({fixAt(10, 0), invalidFix(), fixAt(30, 0, 0)})}, 30, 1},
      {{FakeLocationManagers::fixes({fixAt(10, 0), invalidFix()})}, 10, 1},
      {{FakeLocationManagers::fixes({}), FakeLocationManagers::fixes({fixAt(40, 0)})}, 40, 2},
  };
  for (const Case& c : cases) {
    LocatorRun run(c.answers);
    const LocateOutcome outcome = run.locate(5);
    // The streamed message is evaluated only when the assertion fails, so errorOf does not throw
    // on a fix here.
    ASSERT_TRUE(std::holds_alternative<LocationFix>(outcome)) << errorOf(outcome).message;
    EXPECT_EQ(std::get<LocationFix>(outcome).latitude, c.expectedLatitude);
    EXPECT_EQ(run.managers->callsOf("request").size(), c.requests);
  }
}

TEST(OneShotLocator, LocationUnknownIsRetriedWhileEnoughTimeRemains) {
  LocatorRun run({FakeLocationManagers::failure(location_error::locationUnknown, "unknown"),
           FakeLocationManagers::fixes({fixAt(31.23, 121.47)})});
  // The failure comes at once, leaving nearly all of the 5 s, well above the 1.5 s a retry needs.
  const LocateOutcome outcome = run.locate(5);
  ASSERT_TRUE(std::holds_alternative<LocationFix>(outcome));
  EXPECT_EQ(run.managers->callsOf("request").size(), 2u);
}

TEST(OneShotLocator, LocationUnknownCloseToTheDeadlineIsReportedNotRetried) {
  const std::string description = "The operation couldn’t be completed. (kCLErrorDomain error 0.)";
  LocatorRun run({FakeLocationManagers::failure(location_error::locationUnknown, description)});
  const LocateOutcome outcome = run.locate(1.0);  // less than the 1.5 s a retry needs
  EXPECT_EQ(errorOf(outcome).code, code::executionFailed);
  // The system's description is appended to the fixed prefix unchanged, curly apostrophe included.
  EXPECT_EQ(errorOf(outcome).message, "This Mac could not work out its location: " + description);
  EXPECT_EQ(run.managers->callsOf("request").size(), 1u);
}

TEST(OneShotLocator, LocationUnknownStopsBeingRetriedAsTheDeadlineNears) {
  // Retries every 100 ms while more than 300 ms remain of 600: reported well before the deadline.
  LocatorRun run({FakeLocationManagers::failure(location_error::locationUnknown, "unknown")},
          LocatorPacing{100ms, 300ms});
  const LocateOutcome outcome = run.locate(0.6);
  EXPECT_EQ(errorOf(outcome).code, code::executionFailed);
  const std::size_t requests = run.managers->callsOf("request").size();
  // Without delays the requests fall near 0, 100, 200 and 300 ms. At 200 ms there are 400 ms left,
  // so one more is allowed; at 300 ms no more than 300 remain and the error is reported. That
  // gives four at most, and a slow machine may manage fewer.
  EXPECT_GE(requests, 2u);
  EXPECT_LE(requests, 4u);
}

TEST(OneShotLocator, RefusalsAndOtherErrorsEndTheRequest) {
  LocatorRun denied({FakeLocationManagers::failure(location_error::denied, "denied")});
  // Copied by value, since the outcome it comes from is gone at the end of this statement.
  const HelperError refusal = errorOf(denied.locate(5));
  EXPECT_EQ(refusal.code, code::osPermission);
  EXPECT_EQ(refusal.message,
            "macOS has not allowed Mirl to use this Mac's location: System Settings → Privacy & "
            "Security → Location Services → turn on Mirl.");
  ASSERT_TRUE(refusal.details.has_value());
  EXPECT_EQ(*refusal.details,
            (Json{{"settingsUrl",
                   "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices"}}));

  // Code 2 is neither a refusal nor an unknown location, so it ends the request without a retry,
  // and no settings link goes with it.
  LocatorRun failing({FakeLocationManagers::failure(2, "The network is down.")});
  const HelperError failure = errorOf(failing.locate(5));
  EXPECT_EQ(failure.code, code::executionFailed);
  EXPECT_EQ(failure.message, "This Mac could not work out its location: The network is down.");
  EXPECT_FALSE(failure.details.has_value());
  EXPECT_EQ(failing.managers->callsOf("request").size(), 1u);
}

TEST(OneShotLocator, SilenceEndsAtTheDeadlineWithTheWholeSeconds) {
  LocatorRun run({FakeLocationManagers::silence()});
  const auto started = std::chrono::steady_clock::now();
  // The message rounds down: 1.5 s is reported as 1 s, although the wait itself lasts the full 1.5
  // s.
  const HelperError error = errorOf(run.locate(1.5));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(error.code, code::timeout);
  EXPECT_EQ(error.message,
            "This Mac could not work out its location within 1 s (Location Services usually need "
            "Wi-Fi turned on). Try again later.");
  // The manager is let go: updates stopped, delegate cleared.
  EXPECT_EQ(run.managers->callsOf("stop").size(), 1u);
  EXPECT_EQ(run.managers->callsOf("clear-delegate").size(), 1u);
}

TEST(OneShotLocator, WhatArrivesAfterTheFinishChangesNothing) {
  // A service that ignores the stop and still delivers: a fix and errors after the time-out.
  LocatorRun run({FakeLocationManagers::silence()});
  const HelperError error = errorOf(run.locate(0.2));
  ASSERT_EQ(error.code, code::timeout);
  // The fake gives out only a weak reference; locking it keeps the delegate alive for the late
  // calls.
  const std::shared_ptr<LocationManagerDelegate> delegate = run.managers->firstDelegate().lock();
  ASSERT_NE(delegate, nullptr);
  // The late calls run on the queue, like real deliveries. They cover a fix, an error that would
  // end a request and one that would lead to a retry.
  run.queue.queue()->runAndWait([&] {
    delegate->didUpdateLocations({fixAt(1, 2)});
    delegate->didFailWithError({location_error::denied, "late"});
    delegate->didFailWithError({location_error::locationUnknown, "late"});
  });
  // A retry would come after 20 ms, so it would show in the counts below by the end of this pause.
  run.settle();
  EXPECT_EQ(*run.waiter.calls, 1);
  EXPECT_EQ(errorOf(run.waiter.outcome.wait()).code, code::timeout);
  EXPECT_EQ(run.managers->callsOf("request").size(), 1u);
}

TEST(OneShotLocator, APendingRetryAfterTheFinishDoesNotAskAgain) {
  // The invalid fix arrives at once, which would put the retry at about 300 ms, but the request
  // ends at 100 ms. Settling for 400 ms more passes the moment at which the retry would fire.
  LocatorRun run({FakeLocationManagers::fixes({invalidFix()})}, LocatorPacing{300ms, 1500ms});
  ASSERT_EQ(errorOf(run.locate(0.1)).code, code::timeout);
  run.settle(400ms);
  EXPECT_EQ(run.managers->callsOf("request").size(), 1u);
  EXPECT_EQ(*run.waiter.calls, 1);
}

TEST(OneShotLocator, AsksForOneFixAtHundredMetresFromTheMainQueue) {
  LocatorRun run({FakeLocationManagers::fixes({fixAt(1, 1)})});
  ASSERT_TRUE(std::holds_alternative<LocationFix>(run.locate(5)));
  std::thread::id mainThread;
  // The queue's thread id can only be learned from inside a task that runs on it.
  run.queue.queue()->runAndWait([&] { mainThread = std::this_thread::get_id(); });
  EXPECT_EQ(run.managers->lastAccuracy(), location_accuracy::hundredMeters);
  EXPECT_TRUE(run.managers->callsOf("start").empty());
  EXPECT_EQ(run.managers->callsOf("request").size(), 1u);
  for (const FakeLocationManagers::Call& call : run.managers->calls()) {
    if (call.what == "make") continue;  // made on the queue too, but the factory may be asked anywhere
    EXPECT_EQ(call.thread, mainThread) << call.what;
  }
}

TEST(OneShotLocator, AnAnswerRacingTheDeadlineResumesExactlyOnce) {
  // Held by pointer, so that growth of the vector does not move a run whose queue thread is
  // already working.
  std::vector<std::unique_ptr<LocatorRun>> runs;
  for (int i = 0; i < 40; ++i) {
    // The delays run from 25 to 34 ms around the 30 ms deadline, so some answers are due before it
    // and others after. Either outcome is accepted; only the number of resumes is checked.
    runs.push_back(std::make_unique<LocatorRun>(std::vector<Answer>{
        FakeLocationManagers::fixes({fixAt(1, 1)}, std::chrono::milliseconds(25 + i % 10))}));
    runs.back()->locator->start(0.03, runs.back()->waiter.continuation());
  }
  for (auto& run : runs) {
    ASSERT_TRUE(run->waiter.outcome.waitFor(5s).has_value());
    // A second resume would come after the first, so the count is read only after a pause.
    run->settle(50ms);
    EXPECT_EQ(*run->waiter.calls, 1);
  }
}

TEST(OneShotLocator, ASecondStartIsRefusedWithoutDisturbingTheFirst) {
  // The 100 ms delay keeps the first request in progress while the second start arrives.
  LocatorRun run({FakeLocationManagers::fixes({fixAt(5, 6)}, 100ms)});
  run.locator->start(5, run.waiter.continuation());
  LocateWaiter second;
  run.locator->start(5, second.continuation());
  const std::optional<LocateOutcome> refused = second.outcome.waitFor(5s);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(errorOf(*refused).code, code::executionFailed);
  const std::optional<LocateOutcome> first = run.waiter.outcome.waitFor(5s);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(std::holds_alternative<LocationFix>(*first));
  LocateWaiter third;
  // This start comes after the first request has finished. It must still resume its continuation,
  // and the single "make" below shows that it creates no further manager.
  run.locator->start(5, third.continuation());
  EXPECT_TRUE(third.outcome.waitFor(5s).has_value());
  run.settle();
  EXPECT_EQ(*run.waiter.calls, 1);
  EXPECT_EQ(run.managers->callsOf("make").size(), 1u);
}

TEST(OneShotLocator, LocateWaitsAndThrowsTheError) {
  LocatorRun found({FakeLocationManagers::fixes({fixAt(5, 6)})});
  // The waiting form blocks the test's thread, while the answer arrives on the queue's own thread.
  // It returns the fix itself and throws the error instead of returning an outcome.
  EXPECT_EQ(found.locator->locate(5).longitude, 6);
  LocatorRun refused({FakeLocationManagers::failure(location_error::denied, "denied")});
  try {
    refused.locator->locate(5);
    FAIL() << "expected a refusal";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.code, code::osPermission);
  }
}

}  // namespace
}  // namespace mirl::test
