// Asking for calendars or reminders goes through the shared store, resets it and reads again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../calendar/fake_event_store.h"
#include "fake_privacy.h"
#include "permissions/permission_methods.h"
#include "platform/event_store_box.h"

namespace mirl {
namespace {

// Calls requestEvents with a fake privacy service and a box that builds its event store through a
// counting factory, then checks the returned word, the log and how often the store was made and
// reset. The box owns the store; the factory only notes its address so that the test can read its
// counters. The second test has 32 threads reach for a new box's store together and expects one
// shared object.
TEST(RequestEvents, ResetsTheSharedStoreAndReportsAFailedRequestOnStandardError) {
  auto privacy = std::make_shared<test::FakePrivacy>();
  test::FakeEventStore* store = nullptr;
  int made = 0;
  Platform platform;
  platform.privacy = privacy;
  platform.eventStores = std::make_shared<EventStoreBox>([&store, &made] {
    ++made;
    auto fresh = std::make_unique<test::FakeEventStore>();
    store = fresh.get();
    return fresh;
  });

  platform.eventStores->store();
  // Gives the box a store and a kept listing before any request, so that there is something for
  // the reset to drop.
  platform.eventStores->listings().keep(ListingKey{}, std::make_shared<Listing>());
  privacy->set(PrivacyKind::calendar, AuthorizationState::writeOnly);
  testing::internal::CaptureStderr();
  EXPECT_EQ(requestEvents(platform, EntityType::event), "write_only");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The fake returns this error before it applies its answer, so reminders stay undecided although
  // that answer would be authorized.
  privacy->requestError = "The operation couldn't be completed. (EKErrorDomain error 1.)";
  testing::internal::CaptureStderr();
  EXPECT_EQ(requestEvents(platform, EntityType::reminder), "not_determined");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "permission request failed: The operation couldn't be completed. (EKErrorDomain error 1.)\n");
  EXPECT_EQ(made, 1);
  ASSERT_NE(store, nullptr);
  // One reset per request: the failed one resets the store too.
  EXPECT_EQ(store->resets, 2);
  EXPECT_EQ(platform.eventStores->listings().holdings().listings, 0u) << "listings read before go with the store's reads";
  EXPECT_EQ(privacy->requests, 2);
}

TEST(EventStoreBox, MakesOneStoreWhenManyReachItAtOnce) {
  std::atomic<int> made{0};
  EventStoreBox box([&made] {
    ++made;
    // Keeps the first construction open for 20 ms so that other threads arrive while it is still
    // running.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_unique<test::FakeEventStore>();
  });
  std::vector<std::thread> threads;
  // Sized before the threads start. Each thread writes only its own slot, and the slots are read
  // after the joins, so no lock is needed.
  std::vector<EventStore*> seen(32);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&box, &seen, i] { seen[i] = &box.store(); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(made, 1);
  for (EventStore* s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
}  // namespace mirl
