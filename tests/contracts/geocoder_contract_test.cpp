// What the reverse-geocoding method relies on of any geocoder, run against each one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "fake_geocoder.h"
#include "geocode_waiter.h"
#include "main_queue_thread.h"
#include "platform/geocoder.h"
#include "platform/linux/location/offline_geocoder.h"

namespace mirl {
namespace {

// The Eiffel Tower: every backend is set up to know a place there.
constexpr double kLatitude = 48.8584;
constexpr double kLongitude = 2.2945;

struct GeocoderBackend {
  std::string name;
  // Takes the queue on which the completions must run; the fixture passes that of its own main
  // thread.
  std::function<std::shared_ptr<Geocoder>(const std::shared_ptr<MainQueue>&)> make;
};
// Test names show the backend by its name.
void PrintTo(const GeocoderBackend& backend, std::ostream* out) { *out << backend.name; }

// Answers with the centre of Paris rather than the point asked for. It lies 0.005 degrees of
// latitude and 0.0543 of longitude away, well inside the 0.5 the tests allow.
std::shared_ptr<Geocoder> fake(const std::shared_ptr<MainQueue>& queue) {
  Placemark paris;
  paris.name = "Paris";
  paris.locality = "Paris";
  paris.country = "France";
  paris.isoCountryCode = "FR";
  paris.latitude = 48.8534;
  paris.longitude = 2.3488;
  return std::make_shared<test::FakeGeocoder>(queue, test::FakeGeocoder::finding(paris));
}

class GeocoderContract : public ::testing::TestWithParam<GeocoderBackend> {
 protected:
  // Declared before geocoder, which is built with its queue and, as members are destroyed in
  // reverse order, is also gone before it.
  test::MainQueueThread main;
  std::shared_ptr<Geocoder> geocoder = GetParam().make(main.queue());
  std::thread::id mainThread;

  void SetUp() override {
    // The thread's id is learned by running a block on it, for comparison with the thread a
    // completion ran on.
    main.queue()->runAndWait([this] { mainThread = std::this_thread::get_id(); });
  }
  // Returns only once the work has run, which is why the blocks below may capture locals by
  // reference.
  void onMain(const std::function<void()>& work) { main.queue()->runAndWait(work); }
  // An empty block waits its turn behind what is already queued, so a surplus completion posted
  // earlier would have run and been counted by the time this returns.
  void drain() { onMain([] {}); }

  // Starts a lookup on the main queue; the completion records its thread.
  std::shared_ptr<GeocodeLookup> start(const test::GeocodeWaiter& waiter, std::thread::id& ranOn) {
    std::shared_ptr<GeocodeLookup> lookup;
    onMain([&] {
      lookup = geocoder->reverseGeocode(kLatitude, kLongitude,
                                        [completion = waiter.completion(), &ranOn](GeocodeAnswer answer) {
                                          // Stored before the waiter's completion is called,
                                          // because that call releases the test thread, which then
                                          // reads ranOn.
                                          ranOn = std::this_thread::get_id();
                                          completion(std::move(answer));
                                        });
      // This block occupies the main thread, so a completion posted to the queue cannot have run
      // yet. A count above 0 can only come from a call made directly inside reverseGeocode, and
      // for the same reason the lookup must still be busy.
      EXPECT_EQ(*waiter.calls, 0) << "the completion ran inside reverseGeocode";
      EXPECT_TRUE(lookup->busy());
    });
    return lookup;
  }
};

TEST_P(GeocoderContract, TheCompletionRunsExactlyOnceOnTheMainQueue) {
  test::GeocodeWaiter waiter;
  std::thread::id ranOn;
  const auto lookup = start(waiter, ranOn);
  const GeocodeAnswer answer = waiter.answer.wait();
  // The wait can end while the completion's block is still finishing on the main thread. Draining
  // lets it finish before busy() is read, and lets a second completion show up in the count.
  drain();
  EXPECT_EQ(*waiter.calls, 1);
  EXPECT_EQ(ranOn, mainThread);
  EXPECT_FALSE(lookup->busy());
  EXPECT_FALSE(answer.error);
  ASSERT_FALSE(answer.placemarks.empty());
  const Placemark& place = answer.placemarks.front();
  // A backend may fill either field, so one of them is enough.
  EXPECT_TRUE(place.locality || place.name);
  // The coordinates are those of the place found, not an echo of the query, hence the wide
  // tolerance of half a degree.
  EXPECT_NEAR(place.latitude, kLatitude, 0.5);
  EXPECT_NEAR(place.longitude, kLongitude, 0.5);

  onMain([&] { lookup->cancel(); });  // after the answer: nothing more
  drain();
  EXPECT_EQ(*waiter.calls, 1);
}

TEST_P(GeocoderContract, ACancelledLookupReportsCodeTenOnce) {
  test::GeocodeWaiter waiter;
  std::thread::id ranOn;
  std::shared_ptr<GeocodeLookup> lookup;
  // Start and both cancels share one block, so the answer cannot slip in between them on the
  // queue. The second cancel must not cause a second report.
  onMain([&] {
    lookup = geocoder->reverseGeocode(kLatitude, kLongitude, waiter.completion());
    lookup->cancel();
    lookup->cancel();
    EXPECT_EQ(*waiter.calls, 0) << "cancel ran the completion inside the call";
  });
  const GeocodeAnswer answer = waiter.answer.wait();
  drain();
  EXPECT_EQ(*waiter.calls, 1);
  ASSERT_TRUE(answer.error);
  // A cancelled lookup still completes: the caller gets an error and no placemarks instead of
  // waiting forever.
  EXPECT_EQ(answer.error->code, geocode_error::cancelled);
  EXPECT_TRUE(answer.placemarks.empty());
  EXPECT_FALSE(lookup->busy());
}

TEST_P(GeocoderContract, LookupsShareNoState) {
  test::GeocodeWaiter cancelled, answered;
  std::shared_ptr<GeocodeLookup> one, two;
  onMain([&] {
    one = geocoder->reverseGeocode(kLatitude, kLongitude, cancelled.completion());
    two = geocoder->reverseGeocode(kLatitude, kLongitude, answered.completion());
    // Both lookups are outstanding at this point, so a backend keeping one shared current lookup
    // would stop the second one too.
    one->cancel();
    EXPECT_TRUE(two->busy());
  });
  const GeocodeAnswer answer = answered.answer.wait();
  EXPECT_FALSE(answer.error);
  EXPECT_FALSE(answer.placemarks.empty());
  // value_or keeps an absent error from being dereferenced; the comparison is then made with a
  // default error.
  EXPECT_EQ(cancelled.answer.wait().error.value_or(GeocodeError{}).code, geocode_error::cancelled);
  drain();
  EXPECT_EQ(*cancelled.calls, 1);
  EXPECT_EQ(*answered.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, GeocoderContract,
    ::testing::Values(GeocoderBackend{"Offline", [](const std::shared_ptr<MainQueue>& queue) -> std::shared_ptr<Geocoder> {
                                        return std::make_shared<OfflineGeocoder>(queue);
                                      }},
                      GeocoderBackend{"Fake", fake}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirl
