// Turns of the recognitions' budget: no more at once than it allows, in the order asked for.
#include "files/pixel_budget.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirl {
namespace {

// Turns taken on threads of their own, each held until the test lets it go.
struct Taker {
  explicit Taker(PixelBudget& budget) : budget(budget) {}
  PixelBudget& budget;
  std::mutex lock;
  std::vector<int> order;  // which takers got their turn, in the order they got it
  std::vector<std::thread> threads;

  void take(int name, std::int64_t pixels, std::shared_ptr<std::promise<void>> release) {
    const std::size_t before = budget.waiting() + got().size();
    threads.emplace_back([this, name, pixels, release] {
      const PixelBudget::Turn turn(budget, pixels);
      {
        const std::lock_guard guard(lock);
        order.push_back(name);
      }
      release->get_future().wait();
    });
    // The next taker asks only after this one waits for its turn or has noted it, so that
    // tickets and noted turns follow the names.
    while (budget.waiting() + got().size() == before) std::this_thread::yield();
  }
  void untilGot(std::size_t count) {
    while (got().size() != count) std::this_thread::yield();
  }
  std::vector<int> got() {
    const std::lock_guard guard(lock);
    return order;
  }
  ~Taker() {
    for (std::thread& t : threads) t.join();
  }
};

TEST(PixelBudget, NoMoreTurnsAtOnceThanAllowedTheRestInOrder) {
  PixelBudget budget(1000, 2);
  std::vector<std::shared_ptr<std::promise<void>>> releases;
  for (int i = 0; i < 5; ++i) releases.push_back(std::make_shared<std::promise<void>>());
  {
    Taker taker(budget);
    for (int i = 0; i < 5; ++i) taker.take(i, 1, releases[i]);
    taker.untilGot(2);
    EXPECT_EQ(budget.holding(), 2u);
    EXPECT_EQ(budget.waiting(), 3u);
    EXPECT_EQ(taker.got(), (std::vector<int>{0, 1})) << "small pictures still wait for a free core";
    releases[1]->set_value();
    taker.untilGot(3);
    EXPECT_EQ(budget.holding(), 2u);
    EXPECT_EQ(taker.got(), (std::vector<int>{0, 1, 2}));
    // One turn freed at a time, so that which taker got it is what the budget decided.
    releases[0]->set_value();
    taker.untilGot(4);
    releases[2]->set_value();
    taker.untilGot(5);
    EXPECT_EQ(taker.got(), (std::vector<int>{0, 1, 2, 3, 4}));
    releases[3]->set_value();
    releases[4]->set_value();
  }
  EXPECT_EQ(budget.holding(), 0u);
  EXPECT_EQ(budget.waiting(), 0u);
}

TEST(PixelBudget, APictureThatDoesNotFitWaitsAndHoldsUpThoseBehindIt) {
  PixelBudget budget(100, 4);
  auto first = std::make_shared<std::promise<void>>();
  auto large = std::make_shared<std::promise<void>>();
  auto small = std::make_shared<std::promise<void>>();
  {
    Taker taker(budget);
    taker.take(0, 60, first);
    taker.take(1, 60, large);
    taker.take(2, 10, small);  // would fit, but came after the large one
    taker.untilGot(1);
    EXPECT_EQ(budget.holding(), 1u);
    EXPECT_EQ(budget.waiting(), 2u);
    EXPECT_EQ(taker.got(), (std::vector<int>{0}));
    first->set_value();
    taker.untilGot(3);  // both fit now; which of the two records its turn first is a race
    EXPECT_EQ(taker.got()[0], 0);
    EXPECT_EQ(budget.holding(), 2u);
    large->set_value();
    small->set_value();
  }
}

}  // namespace
}  // namespace mirl
