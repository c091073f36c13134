// The test fake keeps the platform's contract for every outcome the location methods handle.
#include "fake_geocoder.h"

#include <gtest/gtest.h>

#include "geocode_waiter.h"
#include "main_queue_thread.h"

namespace mirl::test {
namespace {

// Starts a lookup on the main queue and waits for it from the test's thread. It uses EXPECT
// because ASSERT cannot return from a function with a result, and so a time-out ends in an empty
// answer rather than in reading an empty optional.
GeocodeAnswer startAndWait(MainQueue& queue, Geocoder& geocoder, GeocodeWaiter& waiter) {
  queue.runAndWait([&] { geocoder.reverseGeocode(1.5, 2.5, waiter.completion()); });
  const auto answer = waiter.answer.waitFor(std::chrono::seconds(10));
  EXPECT_TRUE(answer.has_value());
  // Lets what is already queued run first, so that a second completion would show in the count.
  queue.runAndWait([] {});
  EXPECT_EQ(*waiter.calls, 1);
  return answer.value_or(GeocodeAnswer{});
}

TEST(FakeGeocoder, ReportsEachErrorCodeItIsGiven) {
  MainQueueThread mainQueue;
  // Each code gets a geocoder of its own, which is why asked() below holds a single coordinate.
  for (const int code : {geocode_error::network, geocode_error::noResult,
                         geocode_error::partialResult, geocode_error::cancelled, 1}) {
    FakeGeocoder geocoder(mainQueue.queue(), FakeGeocoder::failing(code, "why"));
    GeocodeWaiter waiter;
    const GeocodeAnswer answer = startAndWait(*mainQueue.queue(), geocoder, waiter);
    ASSERT_TRUE(answer.error.has_value()) << code;
    EXPECT_EQ(answer.error->code, code);
    EXPECT_EQ(answer.error->description, "why");
    EXPECT_TRUE(answer.placemarks.empty());
    EXPECT_EQ(geocoder.asked(), (std::vector<std::pair<double, double>>{{1.5, 2.5}}));
  }
}

TEST(FakeGeocoder, DeliversItsPlacemark) {
  MainQueueThread mainQueue;
  Placemark placemark;
  placemark.subThoroughfare = "12";
  FakeGeocoder geocoder(mainQueue.queue(), FakeGeocoder::finding(placemark));
  GeocodeWaiter waiter;
  const GeocodeAnswer answer = startAndWait(*mainQueue.queue(), geocoder, waiter);
  ASSERT_EQ(answer.placemarks.size(), 1u);
  EXPECT_EQ(answer.placemarks[0].subThoroughfare, "12");
  EXPECT_FALSE(answer.error.has_value());
}

TEST(FakeGeocoder, HangingLookupEndsOnlyByCancelWithCodeTen) {
  MainQueueThread mainQueue;
  FakeGeocoder geocoder(mainQueue.queue(), FakeGeocoder::hanging());
  GeocodeWaiter waiter;
  // Kept by the test, since cancelling is the one thing that ends this lookup.
  std::shared_ptr<GeocodeLookup> lookup;
  mainQueue.queue()->runAndWait(
      [&] { lookup = geocoder.reverseGeocode(0, 0, waiter.completion()); });
  EXPECT_FALSE(waiter.answer.waitFor(std::chrono::milliseconds(50)).has_value());
  mainQueue.queue()->runAndWait([&] { lookup->cancel(); });
  const auto answer = waiter.answer.waitFor(std::chrono::seconds(10));
  ASSERT_TRUE(answer.has_value() && answer->error.has_value());
  EXPECT_EQ(answer->error->code, geocode_error::cancelled);
}

TEST(FakeGeocoder, AnswerArrivingAfterTheCancelIsDropped) {
  MainQueueThread mainQueue;
  Placemark placemark;
  placemark.locality = "Late";
  auto script = FakeGeocoder::finding(placemark);
  script.delay = std::chrono::milliseconds(30);
  FakeGeocoder geocoder(mainQueue.queue(), script);
  GeocodeWaiter waiter;
  // Start and cancel share one task, so the answer cannot run between them. The returned pointer
  // is dropped at once, but the queued answer keeps the lookup alive and does try to finish it 30
  // ms later.
  mainQueue.queue()->runAndWait([&] {
    geocoder.reverseGeocode(0, 0, waiter.completion())->cancel();
  });
  const auto answer = waiter.answer.waitFor(std::chrono::seconds(10));
  ASSERT_TRUE(answer.has_value() && answer->error.has_value());
  EXPECT_EQ(answer->error->code, geocode_error::cancelled);
  // Sleeps past the 30 ms delay and then flushes the queue, so that the late answer has had its
  // turn before the calls are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  mainQueue.queue()->runAndWait([] {});
  EXPECT_EQ(*waiter.calls, 1);
}

}  // namespace
}  // namespace mirl::test
