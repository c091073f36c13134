// What the location methods rely on of any location service, run against each one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "fake_location_authorization.h"
#include "fake_location_managers.h"
#include "geoclue_rig.h"
#include "helper_process.h"
#include "main_queue_thread.h"
#include "platform/linux/location/geoclue_location_manager.h"
#include "platform/linux/location/scripted_location_manager.h"
#include "platform/linux/privacy/privacy_file.h"
#include "platform/linux/privacy/privacy_location_authorization.h"
#include "platform/location_manager.h"
#include "recording_location_delegate.h"
#include "tree_fixture.h"

namespace mirl {
namespace {

// The same point is written three ways below: as decimals in location.json, as these constants for
// the fake, and as degrees and minutes for GeoClue. Changing it means changing all three.
constexpr double kLatitude = 48.8584;
constexpr double kLongitude = 2.2945;

// How the service behaves, which each backend is set up to play.
enum class Service { answering, silent, denied };

struct LocationBackend {
  std::string name;
  std::function<std::shared_ptr<LocationManagerFactory>(const std::filesystem::path& folder,
                                                        const std::shared_ptr<MainQueue>& queue,
                                                        Service service)>
      make;
  // Why the backend cannot run on this machine; empty when it can.
  std::function<std::string()> missing = [] { return std::string(); };
};
// Test names show the backend by its name.
void PrintTo(const LocationBackend& backend, std::ostream* out) { *out << backend.name; }

// Both files are written before the objects that read them are made. A denied service also gets
// the script that answers nothing, so the failure the tests expect can only come from the
// authorization.
std::shared_ptr<LocationManagerFactory> scripted(const std::filesystem::path& folder,
                                                 const std::shared_ptr<MainQueue>& queue, Service service) {
  const std::string state = service == Service::denied ? "denied" : "authorized";
  // The pieces join to {"location": {"state": "denied"}} for a denied service.
  test::writeText(folder / "privacy.json", R"({"location": {"state": ")" + state + R"("}})");
  if (service == Service::answering) {
    test::writeText(folder / "location.json",
                    R"({"answers": [{"fixes": [{"latitude": 48.8584, "longitude": 2.2945, "horizontal_accuracy": 30}]}]})");
  } else {
    test::writeText(folder / "location.json", R"({"answers": [{"nothing": true}]})");
  }
  auto privacy = std::make_shared<PrivacyFile>(folder / "privacy.json", queue);
  return std::make_shared<ScriptedLocationManagerFactory>(
      folder / "location.json", queue, std::make_shared<PrivacyLocationAuthorization>(privacy));
}

std::shared_ptr<LocationManagerFactory> fake(const std::filesystem::path&,
                                             const std::shared_ptr<MainQueue>& queue, Service service) {
  using Fake = test::FakeLocationManagers;
  // The single answer is either one fix with an accuracy of 30 or silence. The denied case starts
  // from silence too, and its refusal comes from the status set below.
  auto managers = std::make_shared<Fake>(
      queue, std::vector<Fake::Answer>{service == Service::answering
                                           ? Fake::fixes({test::fixAt(kLatitude, kLongitude, 30)})
                                           : Fake::silence()});
  if (service == Service::denied) managers->setStatus(LocationAuthorizationStatus::denied);
  return managers;
}

// GeoClue 2 on a private system bus, fed by a test receiver at the Eiffel Tower (48° 51.504' N,
// 2° 17.670' E), for the whole test; this process's system bus is pointed at it.
std::shared_ptr<LocationManagerFactory> geoclue(const std::filesystem::path&,
                                                const std::shared_ptr<MainQueue>& queue, Service service) {
  // Ties the rig's lifetime to the factory's. Members are destroyed in reverse order, so the
  // factory goes first, while the bus it talks to is still up.
  struct Rigged {
    std::unique_ptr<test::GeoClueRig> rig;  // outlives the factory
    std::shared_ptr<GeoClueLocationManagerFactory> factory;
  };
  test::GeoClueRigSetup setup;
  // The receiver's notation is degrees followed by minutes: 48 + 51.504 / 60 = 48.8584. Longitude
  // has three digits for the degrees, so 00217.670 is 2 + 17.670 / 60 = 2.2945.
  setup.position.latitude = "4851.504";
  setup.position.longitude = "00217.670";
  // Only the silent case mutes the receiver. When denied, positions are available and the
  // authorization alone has to hold them back.
  setup.silentReceiver = service == Service::silent;
  auto rigged = std::make_shared<Rigged>();
  rigged->rig = std::make_unique<test::GeoClueRig>(setup);
  // An EXPECT, because googletest's ASSERT macros return without a value and cannot be used in a
  // function that returns one. The daemon's log goes into the failure message.
  EXPECT_TRUE(rigged->rig->ready()) << rigged->rig->daemonLog();
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", rigged->rig->bus().address().c_str(), 1);
  auto authorization = std::make_shared<test::FakeLocationAuthorization>();
  if (service == Service::denied) authorization->current = LocationAuthorizationStatus::denied;
  // Made after the environment variable is set, so that a connection it opens to the system bus
  // goes to the private one.
  rigged->factory = std::make_shared<GeoClueLocationManagerFactory>(queue, authorization);
  // The aliasing constructor: the pointer leads to the factory but shares ownership of the whole
  // Rigged, so daemon and bus stay up for as long as the test holds the factory.
  return std::shared_ptr<LocationManagerFactory>(rigged, rigged->factory.get());
}

class LocationManagerContract : public ::testing::TestWithParam<LocationBackend> {
 protected:
  test::TempDir dir;
  test::MainQueueThread main;
  std::shared_ptr<test::RecordingLocationDelegate> delegate =
      std::make_shared<test::RecordingLocationDelegate>();
  std::shared_ptr<LocationManagerFactory> factory;
  // Created, used and released on the main queue, apart from authorizationStatus(), which may be
  // asked from any thread. Declared after the factory and the queue it depends on.
  std::unique_ptr<LocationManager> manager;
  std::thread::id mainThread;

  void SetUp() override {
    // Skipping leaves SetUp at once but TearDown still runs; manager is null then, and resetting
    // it does nothing.
    if (const std::string missing = GetParam().missing(); !missing.empty()) GTEST_SKIP() << missing;
    main.queue()->runAndWait([this] { mainThread = std::this_thread::get_id(); });
  }
  void TearDown() override {
    // Released here, on the main queue, because the fixture's own destructor would do it on the
    // test thread.
    onMain([this] { manager.reset(); });
  }

  void onMain(const std::function<void()>& work) { main.queue()->runAndWait(work); }
  // Runs everything already due on the queue (deliveries without delay included).
  void drain() { onMain([] {}); }

  // A service that behaves so, kept for the test, and a manager of it for the delegate.
  void makeManager(Service service) {
    // A second call in one test first releases the old manager on its queue, and only then
    // replaces the factory it came from. The delegate is kept, so its record of deliveries carries
    // over.
    onMain([&] { manager.reset(); });
    factory = GetParam().make(dir.path(), main.queue(), service);
    onMain([&] { manager = factory->makeManager(delegate); });
  }
};

TEST_P(LocationManagerContract, ARequestIsAnsweredOnceOnTheMainQueueAfterTheCall) {
  makeManager(Service::answering);
  onMain([&] {
    manager->setDesiredAccuracy(location_accuracy::hundredMeters);
    manager->requestLocation();
    manager->requestLocation();  // in progress already: changes nothing
    // The block holds the main thread, so a delivery seen here can only have been made directly
    // from requestLocation.
    EXPECT_TRUE(delegate->deliveries().empty()) << "delivered inside the call that asked";
  });
  ASSERT_TRUE(delegate->waitForDeliveries(1));
  // Gives a wrongly queued second answer the chance to arrive before the count is checked.
  drain();
  const auto deliveries = delegate->deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].thread, mainThread);
  ASSERT_TRUE(deliveries[0].fixes);
  ASSERT_FALSE(deliveries[0].fixes->empty());
  // Takes the last fix of the delivery, which may hold several.
  const LocationFix& fix = deliveries[0].fixes->back();
  // The tolerance covers rounding only: a position rebuilt from degrees and minutes need not have
  // the very same bits as the decimal constant.
  EXPECT_NEAR(fix.latitude, kLatitude, 1e-9);
  EXPECT_NEAR(fix.longitude, kLongitude, 1e-9);
  EXPECT_GE(fix.horizontalAccuracy, 0);
  EXPECT_GT(fix.timestamp, Instant{}) << "a fix is stamped";
  // With the check above, the stamp has to lie after the default Instant and not in the future.
  EXPECT_LE(fix.timestamp, now());
}

TEST_P(LocationManagerContract, AnsweredManagersAnswerAgain) {
  makeManager(Service::answering);
  onMain([&] { manager->requestLocation(); });
  ASSERT_TRUE(delegate->waitForDeliveries(1));
  // A first request that has been answered must not count as still in progress, or this one would
  // be ignored. The scripted and fake services list a single answer, which has to serve both
  // requests.
  onMain([&] { manager->requestLocation(); });
  // The count runs from the start of the test, so 2 means one new delivery.
  ASSERT_TRUE(delegate->waitForDeliveries(2));
}

TEST_P(LocationManagerContract, StoppingReleasingOrClearingTheDelegateDropsTheAnswer) {
  makeManager(Service::answering);
  // Request and stop share one block, so no delivery can run on the queue between them. The two
  // cases below are built the same way.
  onMain([&] {
    manager->requestLocation();
    manager->stopUpdatingLocation();
  });
  drain();
  EXPECT_TRUE(delegate->deliveries().empty());

  onMain([&] {
    manager->requestLocation();
    // An empty delegate silences this manager for good, which is why the last case makes a new
    // one.
    manager->setDelegate({});
  });
  drain();
  EXPECT_TRUE(delegate->deliveries().empty());

  makeManager(Service::answering);
  onMain([&] {
    manager->requestLocation();
    // Destroys the manager with a request pending; an answer already under way must find neither
    // it nor the delegate to call.
    manager.reset();
  });
  drain();
  EXPECT_TRUE(delegate->deliveries().empty());
}

TEST_P(LocationManagerContract, UpdatesArriveOnTheMainQueueUntilStopped) {
  makeManager(Service::answering);
  onMain([&] {
    manager->startUpdatingLocation();
    EXPECT_TRUE(delegate->deliveries().empty());
  });
  ASSERT_TRUE(delegate->waitForDeliveries(1));
  onMain([&] { manager->stopUpdatingLocation(); });
  // The stop has already run on the main queue, so no further delivery may be added. The count is
  // compared with itself and not with 1, because several updates can arrive before the stop.
  const std::size_t seen = delegate->deliveries().size();
  drain();
  const auto deliveries = delegate->deliveries();
  EXPECT_EQ(deliveries.size(), seen);
  for (const auto& d : deliveries) EXPECT_EQ(d.thread, mainThread);
  // Index 0 exists, because the wait above was asserted to have seen a delivery.
  EXPECT_TRUE(deliveries[0].fixes);
}

TEST_P(LocationManagerContract, ANewManagerTellsItsStatusOnTheQueue) {
  makeManager(Service::answering);
  // Nothing has been requested: making the manager is enough to queue the status report, and
  // draining lets it arrive.
  drain();
  const auto statuses = delegate->statuses();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), manager->authorizationStatus());
  EXPECT_EQ(statuses.front(), LocationAuthorizationStatus::authorizedWhenInUse);
}

TEST_P(LocationManagerContract, WithoutAuthorisationARequestFailsWithDenied) {
  makeManager(Service::denied);
  // Asked from this thread, not the queue's: callable from any thread.
  EXPECT_EQ(manager->authorizationStatus(), LocationAuthorizationStatus::denied);
  // A refusal is delivered like an answer, through the delegate and on the queue, so a caller
  // waiting for its request is not left hanging.
  onMain([&] { manager->requestLocation(); });
  ASSERT_TRUE(delegate->waitForDeliveries(1));
  drain();
  const auto deliveries = delegate->deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  // A failed delivery carries no fixes; the code and a non-empty description are in its error.
  EXPECT_FALSE(deliveries[0].fixes);
  EXPECT_EQ(deliveries[0].error.code, location_error::denied);
  EXPECT_FALSE(deliveries[0].error.description.empty());
  EXPECT_EQ(deliveries[0].thread, mainThread);
}

TEST_P(LocationManagerContract, ASilentServiceDeliversNothingAndKeepsTheAccuracy) {
  makeManager(Service::silent);
  onMain([&] {
    manager->setDesiredAccuracy(location_accuracy::kilometer);
    // Read back within the same block, so the setting has to take effect at once.
    EXPECT_EQ(manager->desiredAccuracy(), location_accuracy::kilometer);
    manager->requestLocation();
  });
  drain();
  EXPECT_TRUE(delegate->deliveries().empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, LocationManagerContract,
                         ::testing::Values(LocationBackend{"Scripted", scripted},
                                           LocationBackend{"GeoClue", geoclue, test::GeoClueRig::missingPrerequisite},
                                           LocationBackend{"Fake", fake}),
                         [](const auto& info) { return info.param.name; });

// ---- LocationAuthorization ----

// What the person decided for location, and the Mac-wide switch, which each backend plays.
struct Consent {
  std::string word;  // "not_determined", "authorized" or "denied"
  // On by default, so that tests about the decision can write {"denied"} and leave the switch out.
  bool servicesOn = true;
};

struct AuthorizationBackend {
  std::string name;
  std::function<std::shared_ptr<LocationAuthorization>(const std::filesystem::path& folder, const Consent& consent)>
      make;
};
// Test names show the backend by its name.
void PrintTo(const AuthorizationBackend& backend, std::ostream* out) { *out << backend.name; }

// An undecided person is expressed by leaving out the location entry, not by writing the word.
// {"authorized", false} becomes {"location":{"state":"authorized"},"location_services":false}.
std::shared_ptr<LocationAuthorization> privacyFileAuthorization(const std::filesystem::path& folder,
                                                                const Consent& consent) {
  nlohmann::json file{{"location_services", consent.servicesOn}};
  if (consent.word != "not_determined") file["location"] = {{"state", consent.word}};
  test::writeText(folder / "privacy.json", file.dump());
  // This suite keeps no MainQueueThread, so the privacy file is given a queue of its own.
  return std::make_shared<PrivacyLocationAuthorization>(
      std::make_shared<PrivacyFile>(folder / "privacy.json", std::make_shared<MainQueue>()));
}

std::shared_ptr<LocationAuthorization> fakeAuthorization(const std::filesystem::path&, const Consent& consent) {
  auto fake = std::make_shared<test::FakeLocationAuthorization>();
  fake->enabled = consent.servicesOn;
  // Words other than "authorized" and "denied" fall through to notDetermined.
  fake->current = consent.word == "authorized" ? LocationAuthorizationStatus::authorizedWhenInUse
                  : consent.word == "denied"   ? LocationAuthorizationStatus::denied
                                               : LocationAuthorizationStatus::notDetermined;
  return fake;
}

class LocationAuthorizationContract : public ::testing::TestWithParam<AuthorizationBackend> {
 protected:
  test::TempDir dir;
  // With the privacy file backend each call overwrites the same privacy.json in dir, so the tests
  // query one authorization before making the next.
  std::shared_ptr<LocationAuthorization> make(const Consent& consent) { return GetParam().make(dir.path(), consent); }
};

TEST_P(LocationAuthorizationContract, TheStatusIsWhatThePersonDecided) {
  EXPECT_EQ(make({"not_determined"})->status(), LocationAuthorizationStatus::notDetermined);
  EXPECT_EQ(make({"authorized"})->status(), LocationAuthorizationStatus::authorizedWhenInUse);
  EXPECT_EQ(make({"denied"})->status(), LocationAuthorizationStatus::denied);
}

TEST_P(LocationAuthorizationContract, TheSwitchIsReadFromAnyThread) {
  const auto on = make({"authorized", true});
  EXPECT_TRUE(on->servicesEnabled());
  const auto off = make({"authorized", false});
  // Starts as true, so the check below passes only if the other thread really read false. Joining
  // before seen is read makes its write visible here and avoids a data race.
  bool seen = true;
  std::thread([&] { seen = off->servicesEnabled(); }).join();
  EXPECT_FALSE(seen);
}

INSTANTIATE_TEST_SUITE_P(Backends, LocationAuthorizationContract,
                         ::testing::Values(AuthorizationBackend{"PrivacyFile", privacyFileAuthorization},
                                           AuthorizationBackend{"Fake", fakeAuthorization}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirl
