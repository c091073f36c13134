// The GeoClue backend against a real GeoClue on a private system bus, fed by a test receiver:
// fixes, continuous updates, a silent receiver, a refusal, and the service out of reach.
#include "platform/linux/location/geoclue_location_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "fake_location_authorization.h"
#include "geoclue_rig.h"
#include "location/location_methods.h"
#include "main_queue_thread.h"
#include "platform/linux/linux_platform.h"
#include "recording_location_delegate.h"

namespace mirl {
namespace {

using test::GeoClueRig;
using test::GeoClueRigSetup;
using test::RecordingLocationDelegate;

// Long enough for any machine; the tests wait on the deliveries, never on the clock.
constexpr auto patience = std::chrono::seconds(30);

class GeoClueBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = GeoClueRig::missingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << missing;
  }

  // GeoClue with `setup`, and this process's system bus pointed at it.
  GeoClueRig& start(GeoClueRigSetup setup = {}) {
    rig = std::make_unique<GeoClueRig>(setup);
    EXPECT_TRUE(rig->ready()) << rig->daemonLog();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", rig->bus().address().c_str(), 1);
    return *rig;
  }

  std::unique_ptr<LocationManager> managerFor(
      const std::shared_ptr<RecordingLocationDelegate>& delegate) {
    std::unique_ptr<LocationManager> manager;
    onMain([&] {
      manager = factory->makeManager(delegate);
      manager->setDesiredAccuracy(location_accuracy::hundredMeters);
    });
    return manager;
  }

  void onMain(const std::function<void()>& work) { mainQueue.queue()->runAndWait(work); }

  std::unique_ptr<GeoClueRig> rig;
  test::MainQueueThread mainQueue;
  std::shared_ptr<test::FakeLocationAuthorization> authorization =
      std::make_shared<test::FakeLocationAuthorization>();
  std::shared_ptr<GeoClueLocationManagerFactory> factory =
      std::make_shared<GeoClueLocationManagerFactory>(mainQueue.queue(), authorization);
};

std::thread::id threadOf(MainQueue& queue) {
  std::thread::id id;
  queue.runAndWait([&] { id = std::this_thread::get_id(); });
  return id;
}

TEST_F(GeoClueBackendTest, SingleFixAndUpdatesCarryTheReceiversPositionOnTheMainQueue) {
  start();
  EXPECT_TRUE(factory->reachable());
  auto delegate = std::make_shared<RecordingLocationDelegate>();
  std::unique_ptr<LocationManager> manager = managerFor(delegate);
  onMain([&] { manager->requestLocation(); });
  ASSERT_TRUE(delegate->waitForDeliveries(1, patience)) << rig->daemonLog();

  const RecordingLocationDelegate::Delivery first = delegate->deliveries()[0];
  ASSERT_TRUE(first.fixes) << first.error.description;
  ASSERT_EQ(first.fixes->size(), 1u);
  const LocationFix& fix = first.fixes->front();
  EXPECT_NEAR(fix.latitude, 48.1173, 1e-9);  // 48° 07.038' N
  EXPECT_NEAR(fix.longitude, 11.0 + 31.0 / 60, 1e-9);
  EXPECT_EQ(fix.horizontalAccuracy, 50);  // what GeoClue makes of an HDOP of 8
  EXPECT_NEAR(fix.altitude, 545.4, 1e-9);
  EXPECT_GE(fix.verticalAccuracy, 0);
  EXPECT_EQ(first.thread, threadOf(*mainQueue.queue()));

  // Updates go on, a fix a second, until stopped.
  onMain([&] { manager->startUpdatingLocation(); });
  ASSERT_TRUE(delegate->waitForDeliveries(3, patience)) << rig->daemonLog();
  onMain([&] { manager->stopUpdatingLocation(); });
  for (const auto& delivery : delegate->deliveries()) EXPECT_TRUE(delivery.fixes);
}

TEST_F(GeoClueBackendTest, SilentReceiverEndsInTheLocatorsTimeout) {
  GeoClueRigSetup setup;
  setup.silentReceiver = true;
  GeoClueRig& geoclue = start(setup);
  test::TempDir dataRoot;
  std::ofstream(dataRoot.path() / "privacy.json") << R"({"location": {"state": "authorized"}})";
  // The program's own platform: its choice of service finds GeoClue on the bus.
  Platform platform = linuxPlatform(dataRoot.path());
  std::thread runner([queue = platform.mainQueue] { queue->run(); });
  LocationLimits limits;
  limits.locate = 3;
  limits.pacing.retryDelay = std::chrono::milliseconds(50);
  std::optional<HelperError> failure;
  std::thread request([&] {
    try {
      currentLocation(platform, limits);
    } catch (const HelperError& error) {
      failure = error;
    }
  });
  // GeoClue did start a client and read the receiver, which never said where it is.
  EXPECT_TRUE(geoclue.receiver().waitForConnection()) << geoclue.daemonLog();
  request.join();
  platform.mainQueue->stop();
  runner.join();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, "timeout");
  EXPECT_EQ(failure->message,
            "This Mac could not work out its location within 3 s (Location Services usually "
            "need Wi-Fi turned on). Try again later.");
}

TEST_F(GeoClueBackendTest, WithoutAnAgentGeoClueHoldsTheRequestUntilTheDeadline) {
  GeoClueRigSetup setup;
  setup.withAgent = false;
  start(setup);
  auto locator = std::make_shared<OneShotLocator>(mainQueue.queue(), factory);
  try {
    locator->locate(2);
    FAIL() << "a fix without an agent";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.code, "timeout");
  }
  // GeoClue never started a client, so it never opened the receiver.
  EXPECT_FALSE(rig->receiver().waitForConnection(std::chrono::seconds(0)));
  // The client GeoClue never made is given up with the manager, and the backend still goes
  // away cleanly (its destructor waits for every call it has out).
  onMain([&] { locator.reset(); });
  factory.reset();
}

TEST_F(GeoClueBackendTest, RefusalByTheConfigurationIsTheDeniedError) {
  GeoClueRigSetup setup;
  setup.helperAllowed = false;
  start(setup);
  auto delegate = std::make_shared<RecordingLocationDelegate>();
  std::unique_ptr<LocationManager> manager = managerFor(delegate);
  onMain([&] { manager->requestLocation(); });
  ASSERT_TRUE(delegate->waitForDeliveries(1, patience)) << rig->daemonLog();
  const RecordingLocationDelegate::Delivery refusal = delegate->deliveries()[0];
  ASSERT_FALSE(refusal.fixes);
  EXPECT_EQ(refusal.error.code, location_error::denied);
  EXPECT_EQ(refusal.error.description, "'mirl-mac-helper' disallowed by configuration for UID " +
                                           std::to_string(::geteuid()));
}

TEST_F(GeoClueBackendTest, ServiceOutOfReachIsLocationUnknown) {
  // A system bus on which no GeoClue runs, then no system bus at all.
  test::PrivateSystemBus empty;
  test::TempDir nowhere;
  for (const std::string& address :
       {empty.address(), "unix:path=" + (nowhere.path() / "no_socket").string()}) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    auto fresh = std::make_shared<GeoClueLocationManagerFactory>(mainQueue.queue(), authorization);
    EXPECT_FALSE(fresh->reachable()) << address;
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    std::unique_ptr<LocationManager> manager;
    onMain([&] {
      manager = fresh->makeManager(delegate);
      manager->requestLocation();
    });
    ASSERT_TRUE(delegate->waitForDeliveries(1, patience)) << address;
    const RecordingLocationDelegate::Delivery answer = delegate->deliveries()[0];
    ASSERT_FALSE(answer.fixes) << address;
    EXPECT_EQ(answer.error.code, location_error::locationUnknown) << address;
    EXPECT_EQ(answer.error.description.rfind("GeoClue cannot be reached: ", 0), 0u)
        << answer.error.description;
    onMain([&] { manager.reset(); });
  }
}

TEST_F(GeoClueBackendTest, WithoutAuthorisationTheRequestIsDeniedAtOnce) {
  start();
  authorization->current = LocationAuthorizationStatus::denied;
  auto delegate = std::make_shared<RecordingLocationDelegate>();
  std::unique_ptr<LocationManager> manager = managerFor(delegate);
  onMain([&] { manager->requestLocation(); });
  ASSERT_TRUE(delegate->waitForDeliveries(1, patience));
  EXPECT_EQ(delegate->deliveries()[0].error.code, location_error::denied);
}

}  // namespace
}  // namespace mirl
