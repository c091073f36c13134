// The serial main queue with delayed work, and the one-shot continuation.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bridge/main_queue.h"
#include "bridge/one_shot.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;

// Runs the queue on a thread of its own for the life of the test, as the main thread does.
class MainQueueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // run() has to return before join() can, so the queue is stopped first. Destroying a
    // std::thread that is still joinable would terminate the process, while a test that never
    // called start() has nothing to join.
    queue.stop();
    if (runner.joinable()) runner.join();
  }
  // Kept apart from the set-up so that a test can queue work before anything runs.
  void start() {
    runner = std::thread([this] {
      // Written on the new thread without a lock, so a test may read it only after waiting for
      // work that the queue has run.
      runnerId = std::this_thread::get_id();
      queue.run();
    });
  }
  MainQueue queue;
  std::thread runner;
  std::thread::id runnerId;
};

TEST_F(MainQueueTest, RunsInOrderOfDueTimeOnOneThread) {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  OneShot<bool> done;
  auto note = [&](int n) {
    return [&, n] {
      order.push_back(n);
      threads.push_back(std::this_thread::get_id());
    };
  };
  // Posted against the expected order: 4 is due at 120 ms, 3 at 60 ms, 1 and 2 at once. Only
  // sorting by due time, with ties in order of posting, gives 1, 2, 3, 4. The last item resumes
  // `done`, so both vectors are complete when the wait ends.
  queue.postAfter(120ms, [&] {
    order.push_back(4);
    done.resume(true);
  });
  queue.postAfter(60ms, note(3));
  queue.post(note(1));
  queue.post(note(2));
  start();
  ASSERT_TRUE(done.waitFor(5s));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  for (auto id : threads) EXPECT_EQ(id, runnerId);
}

TEST_F(MainQueueTest, CancelledWorkNeverRuns) {
  start();
  OneShot<int> ran;
  const auto id = queue.postAfter(50ms, [&] { ran.resume(1); });
  EXPECT_TRUE(queue.cancel(id));
  EXPECT_FALSE(queue.cancel(id)) << "a second cancel has nothing to cancel";
  // Due after the cancelled item would have been. Had that one run, its 1 would have been the
  // first resume and the 2 would be refused.
  queue.postAfter(100ms, [&] { ran.resume(2); });
  EXPECT_EQ(ran.waitFor(5s), 2);
  const auto late = queue.postAfter(0ms, [] {});
  // Queued behind `late`, so its return shows that `late` has already run.
  queue.runAndWait([] {});
  EXPECT_FALSE(queue.cancel(late)) << "work that already ran cannot be cancelled";
}

TEST_F(MainQueueTest, RunAndWaitPassesResultsAndErrors) {
  start();
  int seen = 0;
  queue.runAndWait([&] { seen = 42; });
  EXPECT_EQ(seen, 42);
  EXPECT_THROW(queue.runAndWait([] { throw std::runtime_error("boom"); }), std::runtime_error);
  queue.post([] { throw std::runtime_error("escapes"); });  // must not end the queue
  // Comes back only if the queue outlived the exception thrown just before.
  queue.runAndWait([&] { seen = 7; });
  EXPECT_EQ(seen, 7);
}

TEST(OneShotTest, FirstResumeWinsFromAnyThread) {
  OneShot<std::string> shot;
  // A wait that times out leaves the shot open, so the racers below can still win it.
  EXPECT_EQ(shot.waitFor(10ms), std::nullopt);
  std::vector<std::thread> racers;
  std::atomic<int> winners{0};
  for (int i = 0; i < 8; ++i) {
    racers.emplace_back([&, i] {
      if (shot.resume("racer " + std::to_string(i))) ++winners;
    });
  }
  // May return while other racers are still trying, so `winners` is read only after the joins.
  const std::string first = shot.wait();
  for (auto& t : racers) t.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_EQ(shot.wait(), first);
  EXPECT_FALSE(shot.resume("late"));
  EXPECT_TRUE(shot.resumed());
}

}  // namespace
}  // namespace mirl
