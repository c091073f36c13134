// The scripted location service: answers in order with their delays on the main queue, silence,
// stopping, malformed scripts, authorisation, and managers that run side by side.
#include "platform/linux/location/scripted_location_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_location_authorization.h"
#include "helper_process.h"
#include "main_queue_thread.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/location/location_script.h"
#include "recording_location_delegate.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using test::FakeLocationAuthorization;
using test::MainQueueThread;
using test::RecordingLocationDelegate;
using Clock = RecordingLocationDelegate::Clock;
using Status = LocationAuthorizationStatus;

// How long a test listens to be sure that nothing more arrives.
constexpr auto quietSpell = 150ms;

// The text expected when a script names an error without describing it; code 1, for example, ends
// in "(kCLErrorDomain error 1.)". The escape is the curly apostrophe, and the tests compare the
// text exactly.
std::string systemDescription(int code) {
  return "The operation couldn\u2019t be completed. (kCLErrorDomain error " +
         std::to_string(code) + ".)";
}

// Gives each test its own folder, main queue thread, authorisation and factory. A test writes the
// script, makes a manager on the main queue, sends it requests there and watches the recording
// delegate from the test's thread.
class ScriptedLocationTest : public ::testing::Test {
 protected:
  std::filesystem::path scriptFile() const { return dir.path() / "location.json"; }
  // The stream is a temporary, so the file is flushed and closed when the statement ends. Opening
  // it also empties an earlier script, which lets one test go through several.
  void writeScript(const std::string& text) const { std::ofstream(scriptFile()) << text; }

  // Blocks until the work has run, so the callers' lambdas may capture their locals by reference.
  void onMain(const std::function<void()>& work) { mainQueue.queue()->runAndWait(work); }

  // A manager made on the main queue, as a request makes it.
  std::unique_ptr<LocationManager> managerFor(
      const std::shared_ptr<RecordingLocationDelegate>& delegate) {
    std::unique_ptr<LocationManager> manager;
    onMain([&] { manager = factory.makeManager(delegate); });
    return manager;
  }

  // Asks for one fix and waits until the delegate holds `count` deliveries in all.
  bool requestUntil(LocationManager& manager, RecordingLocationDelegate& delegate,
                    std::size_t count) {
    // The count is a running total for the delegate, not the number of answers to this request, so
    // a second request on the same delegate waits for 2.
    onMain([&] { manager.requestLocation(); });
    return delegate.waitForDeliveries(count);
  }

  MainQueueThread mainQueue;
  test::TempDir dir;
  std::shared_ptr<FakeLocationAuthorization> authorization =
      std::make_shared<FakeLocationAuthorization>();
  // Stays last: its initialiser uses the folder, the queue and the authorisation, which must
  // already have been constructed.
  ScriptedLocationManagerFactory factory{scriptFile(), mainQueue.queue(), authorization};
};

TEST_F(ScriptedLocationTest, EachRequestTakesTheNextAnswerAfterItsDelayOnTheMainQueue) {
  // Four answers with different delays and kinds. The first holds a fix with an accuracy of -1, to
  // show that the manager passes invalid fixes on and leaves the choice to its delegate.
  writeScript(R"({"answers": [
    {"delay_ms": 40, "fixes": [
      {"latitude": 52.52, "longitude": 13.405, "horizontal_accuracy": -1},
      {"latitude": 31.2304, "longitude": 121.4737, "horizontal_accuracy": 65.04,
       "vertical_accuracy": 4.5, "altitude": 12.25, "timestamp": "2026-01-02T03:04:05Z"}]},
    {"delay_ms": 30, "error": "location_unknown"},
    {"delay_ms": 20, "error": {"code": 2, "description": "The network is down."}},
    {"delay_ms": 10, "error": "denied"}]})");
  auto delegate = std::make_shared<RecordingLocationDelegate>();
  auto manager = managerFor(delegate);
  std::thread::id mainThread;
  onMain([&] { mainThread = std::this_thread::get_id(); });

  struct Expected {
    std::chrono::milliseconds delay;
    int code;  // -2: fixes
    std::string description;
  };
  // There are five rows for four answers: once the script has run out, each further request gets
  // the last answer again, with its 10 ms delay.
  const Expected expected[] = {
      {40ms, -2, ""},
      {30ms, location_error::locationUnknown, systemDescription(0)},
      {20ms, 2, "The network is down."},
      {10ms, location_error::denied, systemDescription(1)},
      {10ms, location_error::denied, systemDescription(1)},  // the last answer stays
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Taken before the request is queued, so the measured time includes the queueing and cannot
    // come out shorter than the answer's delay.
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(requestUntil(*manager, *delegate, i + 1)) << "request " << i;
    const RecordingLocationDelegate::Delivery got = delegate->deliveries()[i];
    EXPECT_EQ(got.thread, mainThread);
    EXPECT_GE(got.at - asked, expected[i].delay) << "request " << i;
    if (expected[i].code == -2) {
      EXPECT_TRUE(got.fixes.has_value());
    } else {
      ASSERT_FALSE(got.fixes.has_value()) << "request " << i;
      EXPECT_EQ(got.error.code, expected[i].code);
      EXPECT_EQ(got.error.description, expected[i].description);
    }
  }
  // Listening for a sixth delivery shows that none of the five requests was answered twice.
  EXPECT_FALSE(delegate->waitForDeliveries(std::size(expected) + 1, quietSpell));

  const std::vector<LocationFix> fixes = *delegate->deliveries()[0].fixes;
  ASSERT_EQ(fixes.size(), 2u);
  EXPECT_EQ(fixes[0].latitude, 52.52);
  EXPECT_LT(fixes[0].horizontalAccuracy, 0);
  EXPECT_EQ(fixes[1].latitude, 31.2304);
  EXPECT_EQ(fixes[1].longitude, 121.4737);
  EXPECT_EQ(fixes[1].horizontalAccuracy, 65.04);
  EXPECT_EQ(fixes[1].verticalAccuracy, 4.5);
  EXPECT_EQ(fixes[1].altitude, 12.25);
  // The trailing Z in the script makes the time UTC, and the same instant is built here from its
  // parts.
  EXPECT_EQ(fixes[1].timestamp, utcInstant({2026, 1, 2, 3, 4, 5}));
}

TEST_F(ScriptedLocationTest, AFixWithoutVerticalAccuracyHasAnInvalidAltitudeAndIsNewAtDelivery) {
  // The first fix leaves out both vertical accuracy and altitude, which must read as a negative
  // accuracy and an altitude of 0. The second states a negative accuracy itself, and both of its
  // values must come through unchanged.
  writeScript(R"({"answers": [{"fixes": [
    {"latitude": 1, "longitude": 2, "horizontal_accuracy": 10},
    {"latitude": 3, "longitude": 4, "horizontal_accuracy": 10, "vertical_accuracy": -3,
     "altitude": 100}]}]})");
  auto delegate = std::make_shared<RecordingLocationDelegate>();
  auto manager = managerFor(delegate);
  // Taken after the manager was made and before it is asked. A fix without a timestamp must fall
  // between the two readings, so its time belongs to the delivery and not to the making of the
  // manager.
  const Instant before = now();
  ASSERT_TRUE(requestUntil(*manager, *delegate, 1));
  const Instant after = now();
  const std::vector<LocationFix> fixes = delegate->deliveries()[0].fixes.value();
  ASSERT_EQ(fixes.size(), 2u);
  EXPECT_LT(fixes[0].verticalAccuracy, 0);
  EXPECT_EQ(fixes[0].altitude, 0);
  EXPECT_EQ(fixes[1].verticalAccuracy, -3);
  EXPECT_EQ(fixes[1].altitude, 100);
  for (const LocationFix& fix : fixes) {
    EXPECT_GE(fix.timestamp, before);
    EXPECT_LE(fix.timestamp, after);
  }
}

TEST_F(ScriptedLocationTest, NothingIsEverDeliveredWithoutAScriptOrWhenItSaysNothing) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  // The order matters: the first case needs a folder in which no script has been written yet, and
  // the last one replaces the file with a folder of the same name.
  const Case cases[] = {
      {"no file", [] {}},
      {"no answers", [&] { writeScript(R"({"answers": []})"); }},
      {"an answer of nothing", [&] { writeScript(R"({"answers": [{"nothing": true}]})"); }},
      {"a folder that cannot be read as a file",
       [&] {
         std::filesystem::remove(scriptFile());
         std::filesystem::create_directory(scriptFile());
       }},
  };
  for (const Case& c : cases) {
    c.prepare();
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    auto manager = managerFor(delegate);
    onMain([&] { manager->requestLocation(); });
    EXPECT_FALSE(delegate->waitForDeliveries(1, quietSpell)) << c.what;
    // A silent request stays in progress, so it is stopped before continuous updates are tried.
    // Both ways of asking must stay quiet.
    onMain([&] {
      manager->stopUpdatingLocation();
      manager->startUpdatingLocation();
    });
    EXPECT_FALSE(delegate->waitForDeliveries(1, quietSpell)) << c.what;
  }
}

TEST_F(ScriptedLocationTest, ASilentRequestStaysInProgressUntilStopped) {
  // The fix in second place reveals whether a request moved on: it would arrive early if the
  // repeated request below took another answer.
  writeScript(R"({"answers": [{"nothing": true},
    {"fixes": [{"latitude": 5, "longitude": 6, "horizontal_accuracy": 20}]}]})");
  auto delegate = std::make_shared<RecordingLocationDelegate>();
  auto manager = managerFor(delegate);
  onMain([&] { manager->requestLocation(); });
  EXPECT_FALSE(delegate->waitForDeliveries(1, quietSpell));
  onMain([&] { manager->requestLocation(); });  // still in progress: changes nothing
  EXPECT_FALSE(delegate->waitForDeliveries(1, quietSpell));
  onMain([&] { manager->stopUpdatingLocation(); });
  // Once stopped, the manager takes the next answer. Latitude 5 shows that the silent answer was
  // used up once, and that the repeated request used up none.
  ASSERT_TRUE(requestUntil(*manager, *delegate, 1));
  EXPECT_EQ(delegate->deliveries()[0].fixes.value().at(0).latitude, 5);
}

TEST_F(ScriptedLocationTest, StoppingOrReleasingTheManagerEndsWhatWasOnItsWay) {
  writeScript(R"({"answers": [
    {"delay_ms": 60, "fixes": [{"latitude": 7, "longitude": 8, "horizontal_accuracy": 5}]}]})");
  auto delegate = std::make_shared<RecordingLocationDelegate>();
  auto manager = managerFor(delegate);
  // Request and stop share one task, so the delivery cannot slip in between. The quiet spell of
  // 150 ms is well past the 60 ms at which the fix would have come.
  onMain([&] {
    manager->requestLocation();
    manager->stopUpdatingLocation();
  });
  EXPECT_FALSE(delegate->waitForDeliveries(1, quietSpell));

  ASSERT_TRUE(requestUntil(*manager, *delegate, 1));  // stopped, the manager asks afresh

  // The same check for a manager destroyed with a delivery pending. One delivery has already been
  // recorded, so a wrong one would be the second.
  onMain([&] {
    manager->requestLocation();
    manager.reset();
  });
  EXPECT_FALSE(delegate->waitForDeliveries(2, quietSpell));

  // Cleared delegate: the delivery is dropped.
  auto second = managerFor(delegate);
  onMain([&] {
    second->requestLocation();
    second->setDelegate({});
  });
  EXPECT_FALSE(delegate->waitForDeliveries(2, quietSpell));
}

// Finishes as the one-shot locator does: inside the callback it stops the manager, clears
// the delegate and lets the manager go.
class FinishingDelegate final : public LocationManagerDelegate {
 public:
  // The fix is read before the manager is released, since the list may not outlive it. The reset
  // comes last because the two calls before it still go through the pointer.
  void didUpdateLocations(const std::vector<LocationFix>& fixes) override {
    ++updates;
    latitude = fixes.at(0).latitude;
    manager->stopUpdatingLocation();
    manager->setDelegate({});
    manager.reset();
  }
  // Owned by the delegate itself, so the reset inside the callback destroys the manager while its
  // own delivery is still running. The manager must not touch its members after that.
  std::unique_ptr<LocationManager> manager;
  int updates = 0;  // touched on the main queue only
  double latitude = 0;
};

TEST_F(ScriptedLocationTest, TheDelegateMayReleaseItsManagerInsideTheCallback) {
  writeScript(R"({"answers": [
    {"fixes": [{"latitude": 3, "longitude": 4, "horizontal_accuracy": 5}]}]})");
  auto delegate = std::make_shared<FinishingDelegate>();
  // Making and starting happen in one task on the main queue, where the callback also runs, so the
  // pointer is set before the callback can use it.
  onMain([&] {
    delegate->manager = factory.makeManager(delegate);
    delegate->manager->startUpdatingLocation();
  });
  // This delegate has nothing to wait on, so the test sleeps and then reads the fields on the main
  // queue, where they are written.
  std::this_thread::sleep_for(quietSpell);
  int updates = 0;
  bool released = false;
  onMain([&] {
    updates = delegate->updates;
    released = !delegate->manager;
  });
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(released);
  EXPECT_EQ(delegate->latitude, 3);
}

TEST_F(ScriptedLocationTest, UpdatesPlayTheAnswersInTurnUntilStoppedDeniedOrPlayedOut) {
  // One answer as a piece of text, without the surrounding list, so that the cases can join
  // several with commas.
  const std::string fix = R"({"delay_ms": 20, "fixes": [
    {"latitude": 1, "longitude": 1, "horizontal_accuracy": 5}]})";
  struct Case {
    const char* what;
    std::string answers;
    std::size_t delivered;  // before falling silent
    bool stopAfterFirst;
  };
  // An unknown location does not end the updates, so the first case delivers all three answers and
  // then falls silent; unlike single requests, updates do not repeat the last answer. A denial
  // does end them, so the fix after it is not delivered. The five fixes of the last case leave
  // plenty still to come when it is stopped.
  const Case cases[] = {
      {"played out", fix + R"(, {"delay_ms": 20, "error": "location_unknown"}, )" + fix, 3, false},
      {"denied", fix + R"(, {"delay_ms": 20, "error": "denied"}, )" + fix, 2, false},
      {"stopped", fix + ", " + fix + ", " + fix + ", " + fix + ", " + fix, 1, true},
  };
  for (const Case& c : cases) {
    writeScript(R"({"answers": [)" + c.answers + "]}");
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    auto manager = managerFor(delegate);
    onMain([&] { manager->startUpdatingLocation(); });
    ASSERT_TRUE(delegate->waitForDeliveries(c.delivered)) << c.what;
    std::size_t delivered = c.delivered;
    if (c.stopAfterFirst) {
      onMain([&] { manager->stopUpdatingLocation(); });
      // More fixes may arrive between the first delivery and the stop, so the total is read again
      // once the stop has run on the main queue.
      delivered = delegate->deliveries().size();
    }
    EXPECT_FALSE(delegate->waitForDeliveries(delivered + 1, quietSpell)) << c.what;
    const auto deliveries = delegate->deliveries();
    for (std::size_t i = 1; i < deliveries.size(); ++i) {
      // Each answer's delay counts from the delivery before it, so two neighbours are at least 20
      // ms apart.
      EXPECT_GE(deliveries[i].at - deliveries[i - 1].at, 20ms) << c.what << " " << i;
    }
  }
}

TEST_F(ScriptedLocationTest, AMalformedScriptFailsEveryRequestNamingTheFault) {
  struct Case {
    std::string text;
    std::string fault;
  };
  // The expected faults are fragments of the description. List positions count from 0, so
  // answers[1] is the second answer. In that case the first answer is sound, yet the first request
  // fails too: one fault spoils the whole script. Unknown keys are faults as well, so a misspelt
  // optional key is reported and not passed over.
  const Case cases[] = {
      {R"({"answers": [)", "it is not valid JSON"},
      {R"([])", "the file must hold a JSON object"},
      {R"({"answers": {}})", "answers must be a list"},
      {R"({"answer": []})", R"(unknown key "answer")"},
      {R"({"answers": [{"fixes": [{"longitude": 1, "horizontal_accuracy": 5}]}]})",
       "answers[0].fixes[0]: latitude is required"},
      {R"({"answers": [{"fixes": [{"latitude": 91, "longitude": 1, "horizontal_accuracy": 5}]}]})",
       "latitude must be a number from -90 to 90"},
      {R"({"answers": [{"fixes": [{"latitude": 1, "longitude": 1}]}]})",
       "horizontal_accuracy is required"},
      {R"({"answers": [{"fixes": [{"latitude": 1, "longitude": 1, "horizontal_accuracy": 5,
          "vertical_acuracy": 3}]}]})",
       R"(unknown key "vertical_acuracy")"},
      {R"({"answers": [{"fixes": [{"latitude": 1, "longitude": 1, "horizontal_accuracy": 5,
          "timestamp": "yesterday"}]}]})",
       "timestamp must be a date-time text"},
      {R"({"answers": [{"nothing": true}, {"error": "lost"}]})",
       R"(answers[1].error: error must be "location_unknown", "denied" or an object)"},
      {R"({"answers": [{"error": {"code": 1.5}}]})", "code must be an integer"},
      {R"({"answers": [{"delay_ms": -5, "nothing": true}]})", "delay_ms must be a number from 0"},
      {R"({"answers": [{"nothing": true, "error": "denied"}]})",
       "exactly one of fixes, error and nothing"},
  };
  for (const Case& c : cases) {
    writeScript(c.text);
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    auto manager = managerFor(delegate);
    ASSERT_TRUE(requestUntil(*manager, *delegate, 1)) << c.text;
    ASSERT_TRUE(requestUntil(*manager, *delegate, 2)) << c.text;  // and every request after
    for (const auto& delivery : delegate->deliveries()) {
      ASSERT_FALSE(delivery.fixes.has_value()) << c.text;
      // Malformed scripts have their own error code, and the description must name both the file
      // and the fault, so that whoever wrote the script can find it.
      EXPECT_EQ(delivery.error.code, malformedScriptCode);
      EXPECT_NE(delivery.error.description.find(scriptFile().string()), std::string::npos);
      EXPECT_NE(delivery.error.description.find(c.fault), std::string::npos)
          << delivery.error.description;
    }
  }
}

TEST_F(ScriptedLocationTest, WithoutAuthorisationRequestsAreDeniedAndTheScriptWaits) {
  writeScript(R"({"answers": [
    {"fixes": [{"latitude": 9, "longitude": 9, "horizontal_accuracy": 5}]},
    {"error": "location_unknown"}]})");
  struct Case {
    bool enabled;
    Status status;
    Status managerSees;
  };
  // The switch outranks the status: with services off, even an authorised app is seen as denied.
  // An undecided status is passed on as it is, though its requests are still refused.
  const Case cases[] = {
      {false, Status::authorizedWhenInUse, Status::denied},  // the switch is off
      {true, Status::notDetermined, Status::notDetermined},
      {true, Status::denied, Status::denied},
      {true, Status::restricted, Status::restricted},
  };
  for (const Case& c : cases) {
    authorization->enabled = c.enabled;
    authorization->current = c.status;
    auto delegate = std::make_shared<RecordingLocationDelegate>();
    auto manager = managerFor(delegate);
    EXPECT_EQ(factory.locationServicesEnabled(), c.enabled);
    EXPECT_EQ(manager->authorizationStatus(), c.managerSees);
    // The refusal arrives as an ordinary denied error, although the script begins with a fix.
    ASSERT_TRUE(requestUntil(*manager, *delegate, 1));
    EXPECT_EQ(delegate->deliveries()[0].error.code, location_error::denied);
    EXPECT_EQ(delegate->deliveries()[0].error.description, systemDescription(1));

    // The grant is set directly on the fake, and the same manager must follow it at its next
    // request.
    authorization->enabled = true;
    authorization->current = Status::authorizedAlways;
    ASSERT_TRUE(requestUntil(*manager, *delegate, 2));
    // Latitude 9 belongs to the first answer, so the refused request did not use one up.
    EXPECT_EQ(delegate->deliveries()[1].fixes.value().at(0).latitude, 9);  // the first answer
    // Each status is reported once: the one that held during the refusal, then the grant.
    EXPECT_EQ(delegate->statuses(), (std::vector<Status>{c.managerSees, Status::authorizedAlways}));
  }
}

TEST_F(ScriptedLocationTest, TwoManagersAtOnceEachPlayTheirOwnCopyOfTheScript) {
  writeScript(R"({"answers": [
    {"delay_ms": 60, "fixes": [{"latitude": 1, "longitude": 0, "horizontal_accuracy": 5}]},
    {"delay_ms": 10, "fixes": [{"latitude": 2, "longitude": 0, "horizontal_accuracy": 5}]}]})");
  // Runs on two threads at once, each with its own manager and delegate. If both managers shared
  // one position in the script, neither would be sure to get latitude 1 and then 2.
  auto request = [&](std::shared_ptr<RecordingLocationDelegate> delegate) {
    auto manager = factory.makeManager(delegate);  // made off the main queue: allowed
    for (std::size_t count = 1; count <= 2; ++count) {
      onMain([&] { manager->requestLocation(); });
      // Gives up quietly; the count of deliveries, checked on the test's thread after both joins,
      // then reports the failure.
      if (!delegate->waitForDeliveries(count)) return;
    }
  };
  const auto first = std::make_shared<RecordingLocationDelegate>();
  const auto second = std::make_shared<RecordingLocationDelegate>();
  std::thread one(request, first);
  std::thread two(request, second);
  one.join();
  two.join();
  for (const auto& delegate : {first, second}) {
    const auto deliveries = delegate->deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].fixes.value().at(0).latitude, 1);
    EXPECT_EQ(deliveries[1].fixes.value().at(0).latitude, 2);
  }
}

TEST(LinuxPlatformLocation, PlaysTheScriptInTheDataRoot) {
  test::TempDir dir;
  std::ofstream(dir.path() / "location.json")
      << R"({"answers": [{"fixes": [{"latitude": 48.85, "longitude": 2.35,
                                     "horizontal_accuracy": 35}]}]})";
  // The privacy file must grant access, because without one the request would be denied and the
  // script not played.
  std::ofstream(dir.path() / "privacy.json") << R"({"location": {"state": "authorized"}})";
  Platform platform = linuxPlatform(dir.path());
  ASSERT_TRUE(platform.locationManagers);
  // The platform's main queue needs a thread to run it; run() keeps that thread busy until stop()
  // is called.
  std::thread mainThread([queue = platform.mainQueue] { queue->run(); });
  auto delegate = std::make_shared<test::RecordingLocationDelegate>();
  auto manager = platform.locationManagers->makeManager(delegate);
  // A new manager starts at the best accuracy, and the setter must change what the getter returns.
  EXPECT_EQ(manager->desiredAccuracy(), location_accuracy::best);
  manager->setDesiredAccuracy(location_accuracy::hundredMeters);
  EXPECT_EQ(manager->desiredAccuracy(), location_accuracy::hundredMeters);
  platform.mainQueue->runAndWait([&] { manager->requestLocation(); });
  // Kept in a variable and asserted only after the join: a failed ASSERT returns at once, and
  // destroying a thread that is still joinable ends the whole program.
  const bool delivered = delegate->waitForDeliveries(1);
  platform.mainQueue->stop();
  mainThread.join();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delegate->deliveries()[0].fixes.value().at(0).latitude, 48.85);
}

// The real platform wires the location service to the privacy file: without consent, or
// with Location Services off, a request is denied at once and the script is not played.
TEST(LinuxPlatformLocation, FollowsThePrivacyFile) {
  // Each case builds a whole platform over its own folder, with the same script and a different
  // privacy file. Only the kind of delivery differs: the scripted fix or the denial.
  const struct {
    const char* privacy;  // nullptr: no file
    bool delivered;       // the scripted fix arrives; otherwise the denied error (code 1)
  } cases[] = {
      {nullptr, false},
      {R"({"location": {"state": "denied"}})", false},
      {R"({"location_services": false, "location": {"state": "authorized"}})", false},
      {R"({"location": {"state": "authorized"}})", true},
      // States with no meaning for location read as granted, as the location guard reads them.
      {R"({"location": {"state": "write_only"}})", true},
      {R"({"location": {"state": "always"}})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.privacy ? c.privacy : "no privacy file");
    test::TempDir dir;
    std::ofstream(dir.path() / "location.json")
        << R"({"answers": [{"fixes": [{"latitude": 1, "longitude": 2, "horizontal_accuracy": 5}]}]})";
    // With a null text no file is written at all, which must count as no consent.
    if (c.privacy) std::ofstream(dir.path() / "privacy.json") << c.privacy;
    Platform platform = linuxPlatform(dir.path());
    std::thread mainThread([queue = platform.mainQueue] { queue->run(); });
    auto delegate = std::make_shared<test::RecordingLocationDelegate>();
    auto manager = platform.locationManagers->makeManager(delegate);
    platform.mainQueue->runAndWait([&] { manager->requestLocation(); });
    // True is expected in every case, since a denial is a delivery as well; which of the two
    // arrived is checked below.
    const bool arrived = delegate->waitForDeliveries(1);
    // The manager is released on the main queue, and this has to come before the stop, while the
    // queue still runs tasks.
    platform.mainQueue->runAndWait([&] { manager.reset(); });
    platform.mainQueue->stop();
    mainThread.join();
    // Asserted only now that the thread has been joined, for the reason given in the test above.
    ASSERT_TRUE(arrived);
    const auto delivery = delegate->deliveries().at(0);
    EXPECT_EQ(delivery.fixes.has_value(), c.delivered);
    if (!c.delivered) {
      EXPECT_EQ(delivery.error.code, 1);
    }
  }
}

}  // namespace
}  // namespace mirl
