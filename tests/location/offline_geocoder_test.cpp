// The offline backend over the real GeoNames data: places, no result, cancel, names by locale.
#include "platform/linux/location/offline_geocoder.h"

#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "geocode_waiter.h"
#include "main_queue_thread.h"
#include "platform/linux/location/geonames_cities.h"
#include "platform/linux/linux_platform.h"

namespace mirl {
namespace {

using test::GeocodeWaiter;
using test::MainQueueThread;

// Gives an absent field a visible text, so a failed comparison shows that it was missing.
std::string orNone(const std::optional<std::string>& text) { return text.value_or("(none)"); }

class OfflineGeocoderTest : public ::testing::Test {
 protected:
  // Starts a lookup on the main queue, as the location methods do, and waits for its answer.
  GeocodeAnswer geocode(double latitude, double longitude) {
    // The wait happens on the test's thread, outside the queue: the answer is delivered by a later
    // step of the queue, which could not run while an earlier step was waiting for it.
    GeocodeWaiter waiter;
    mainQueue.queue()->runAndWait(
        [&] { geocoder.reverseGeocode(latitude, longitude, waiter.completion()); });
    const auto answer = waiter.answer.waitFor(std::chrono::seconds(10));
    EXPECT_TRUE(answer.has_value()) << "no completion for " << latitude << ", " << longitude;
    // After a timeout the failure is already recorded, and the empty answer makes the callers'
    // checks on placemarks or error stop there without a crash.
    return answer.value_or(GeocodeAnswer{});
  }

  // Declared before the geocoder, which takes its queue: members are built in this order and
  // destroyed in reverse, so the queue's thread outlives the geocoder.
  MainQueueThread mainQueue;
  OfflineGeocoder geocoder{mainQueue.queue()};
};

TEST_F(OfflineGeocoderTest, AnswersTheCityAroundWellKnownCoordinates) {
  struct Case {
    double latitude, longitude;
    const char *locality, *administrativeArea, *country, *countryCode, *timeZone;
  };
  const Case cases[] = {
      {52.5200, 13.4050, "Berlin", "Berlin", "Germany", "DE", "Europe/Berlin"},
      {31.2304, 121.4737, "Shanghai", "Shanghai Municipality", "China", "CN", "Asia/Shanghai"},
      // 2.4 km east of the middle of Mount Isa, a town of 23,000 with no other town for 600 km
      {-20.72523, 139.52, "Mount Isa", "Queensland", "Australia", "AU", "Australia/Brisbane"},
      // across the antimeridian from the index's point of view: Suva, Fiji
      {-18.1416, 178.4419, "Suva", "Central", "Fiji", "FJ", "Pacific/Fiji"},
  };
  for (const Case& c : cases) {
    const GeocodeAnswer answer = geocode(c.latitude, c.longitude);
    ASSERT_EQ(answer.placemarks.size(), 1u) << c.locality;
    EXPECT_FALSE(answer.error.has_value());
    const Placemark& place = answer.placemarks[0];
    EXPECT_EQ(orNone(place.locality), c.locality);
    EXPECT_EQ(orNone(place.name), c.locality);
    EXPECT_EQ(orNone(place.administrativeArea), c.administrativeArea) << c.locality;
    EXPECT_EQ(orNone(place.country), c.country);
    EXPECT_EQ(orNone(place.isoCountryCode), c.countryCode);
    EXPECT_EQ(orNone(place.timeZone), c.timeZone);
    // A city-level address counts as a postal address even though street, postcode and ocean stay
    // unset, as the next check requires.
    EXPECT_TRUE(place.hasPostalAddress);
    EXPECT_FALSE(place.thoroughfare || place.postalCode || place.ocean);
    // Compares the place's own position with the query, so a right name paired with a position
    // from elsewhere would still fail.
    EXPECT_LT(greatCircleMetres(c.latitude, c.longitude, place.latitude, place.longitude),
              placeReachMetres(15000));
  }
}

// Not finding a place is reported as an error with a code and a description, never as an empty
// success. Latitude 91 is treated the same way at this level, whereas the helper's
// location.geocode rejects it as an invalid argument. The point beside Mount Isa pins the edge of
// the reach: 0.0348 degrees further east than the point in the previous test is about 3.6 km at
// that latitude, which takes 2.4 km to 6 km.
TEST_F(OfflineGeocoderTest, FarFromEveryPlaceIsNoResult) {
  struct Case {
    const char* what;
    double latitude, longitude;
  };
  for (const Case& c : {Case{"the Pacific's pole of inaccessibility", -48.8767, -123.3933},
                        Case{"the middle of the Sahara", 23.0, 12.0},
                        Case{"the South Pole", -90.0, 0.0},
                        // Mount Isa's reach is the smallest, 5 km; this is 6 km east of it
                        Case{"beside Mount Isa, beyond its reach", -20.72523, 139.5548},
                        Case{"no coordinate at all", 91.0, 0.0}}) {
    const GeocodeAnswer answer = geocode(c.latitude, c.longitude);
    EXPECT_TRUE(answer.placemarks.empty()) << c.what;
    ASSERT_TRUE(answer.error.has_value()) << c.what;
    EXPECT_EQ(answer.error->code, geocode_error::noResult) << c.what;
    EXPECT_FALSE(answer.error->description.empty());
  }
}

TEST_F(OfflineGeocoderTest, CompletesLaterOnTheMainQueueNeverWithinTheCall) {
  GeocodeWaiter waiter;
  // Starts as true so that the test cannot pass unless the step below really ran and read the
  // counter.
  bool calledWithinTheCall = true;
  std::thread::id completionThread, queueThread;
  mainQueue.queue()->runAndWait([&] {
    queueThread = std::this_thread::get_id();
    auto completion = waiter.completion();
    // The wrapper notes its thread before passing the answer on, so the value is in place by the
    // time the wait below returns.
    geocoder.reverseGeocode(52.52, 13.405,
                            [&completionThread, completion](GeocodeAnswer answer) {
                              completionThread = std::this_thread::get_id();
                              completion(std::move(answer));
                            });
    // Read while this step still occupies the queue's thread: a completion counted by now would
    // have run inside reverseGeocode itself.
    calledWithinTheCall = *waiter.calls > 0;
  });
  ASSERT_TRUE(waiter.answer.waitFor(std::chrono::seconds(10)).has_value());
  EXPECT_FALSE(calledWithinTheCall);
  EXPECT_EQ(completionThread, queueThread);
}

// Cancelling is not silent: the caller still gets a completion, carrying the cancelled code and no
// placemarks, and gets it once.
TEST_F(OfflineGeocoderTest, CancelBeforeTheAnswerReportsCancelledExactlyOnce) {
  GeocodeWaiter waiter;
  std::shared_ptr<GeocodeLookup> lookup;
  // Both start at the opposite of what is expected, so neither check can pass by default.
  bool busyBeforeCancel = false, busyAfterCancel = true;
  // Started and cancelled in one step of the queue, so the lookup step has not run yet.
  mainQueue.queue()->runAndWait([&] {
    lookup = geocoder.reverseGeocode(52.52, 13.405, waiter.completion());
    busyBeforeCancel = lookup->busy();
    lookup->cancel();
    // The second cancel must do nothing; were it to report again, the count at the end would be 2.
    lookup->cancel();
    busyAfterCancel = lookup->busy();
  });
  const auto answer = waiter.answer.waitFor(std::chrono::seconds(10));
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->error.has_value());
  EXPECT_EQ(answer->error->code, geocode_error::cancelled);
  EXPECT_TRUE(answer->placemarks.empty());
  EXPECT_TRUE(busyBeforeCancel);
  EXPECT_FALSE(busyAfterCancel);

  mainQueue.queue()->runAndWait([] {});  // whatever was still queued has run by now
  EXPECT_EQ(*waiter.calls, 1);
}

TEST_F(OfflineGeocoderTest, CancelAfterTheAnswerChangesNothing) {
  // Shows that these coordinates do have an answer, so an error found at the end could only come
  // from the cancel.
  const GeocodeAnswer first = geocode(31.2304, 121.4737);
  ASSERT_EQ(first.placemarks.size(), 1u);
  GeocodeWaiter waiter;
  std::shared_ptr<GeocodeLookup> lookup;
  mainQueue.queue()->runAndWait(
      [&] { lookup = geocoder.reverseGeocode(31.2304, 121.4737, waiter.completion()); });
  ASSERT_TRUE(waiter.answer.waitFor(std::chrono::seconds(10)).has_value());
  mainQueue.queue()->runAndWait([&] { lookup->cancel(); });
  // One more empty step gives a completion wrongly queued by the cancel its chance to run before
  // the calls are counted.
  mainQueue.queue()->runAndWait([] {});
  EXPECT_EQ(*waiter.calls, 1);
  // The answer has already arrived, so this wait returns at once with the original result, which
  // must not have become a cancellation.
  EXPECT_FALSE(waiter.answer.wait().error.has_value());
}

// Calls lookup directly from eight threads instead of through the queue, so nothing puts the first
// uses in order and building the index has to cope with the race itself.
TEST(OfflineGeocoder, FirstLookupsFromManyThreadsAtOnceShareOneIndex) {
  MainQueueThread mainQueue;
  const OfflineGeocoder geocoder(mainQueue.queue());
  // Sized before the threads start and never resized, and each thread writes its own element, so
  // no lock is needed; the joins make the results visible to the checks.
  std::vector<std::optional<std::string>> localities(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < localities.size(); ++i) {
    threads.emplace_back([&, i] {
      const GeocodeAnswer answer = geocoder.lookup(52.52, 13.405);
      if (!answer.placemarks.empty()) localities[i] = answer.placemarks[0].locality;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& locality : localities) EXPECT_EQ(orNone(locality), "Berlin");
  // The index holds each city once: had racing threads each added the data to it, the count would
  // exceed cityCount().
  EXPECT_EQ(geocoder.prepare(), static_cast<std::size_t>(cityCount()));
}

TEST(LinuxPlatform, CarriesTheOfflineGeocoder) {
  const Platform platform = linuxPlatform(std::filesystem::temp_directory_path());
  // The cast gives null for a geocoder of another type as well as for none at all.
  EXPECT_NE(dynamic_cast<OfflineGeocoder*>(platform.geocoder.get()), nullptr);
}

// The process's message locale picks the language, as the helper sets it up at start-up:
// LANGUAGE chooses among the catalogues whenever LC_MESSAGES is not plain "C".
class ChineseLocale : public OfflineGeocoderTest {
 protected:
  void SetUp() override {
    // Either catalogue will do, because gettext falls back from zh_CN to plain zh when looking one
    // up.
    if (!std::filesystem::exists("/usr/share/locale/zh/LC_MESSAGES/geonames.mo") &&
        !std::filesystem::exists("/usr/share/locale/zh_CN/LC_MESSAGES/geonames.mo")) {
      GTEST_SKIP() << "libgeonames-common carries no Chinese names on this machine";
    }
    const char* language = std::getenv("LANGUAGE");
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    // The optional keeps unset apart from set but empty.
    savedLanguage_ = language ? std::optional<std::string>(language) : std::nullopt;
    // With a null locale this only queries; the returned text may be overwritten by the next
    // setlocale, hence the copy.
    savedLocale_ = std::setlocale(LC_MESSAGES, nullptr);
    setenv("LANGUAGE", "zh_CN", 1);
    // zh_CN.UTF-8 itself where it is installed, else the catalogue chosen by LANGUAGE alone.
    if (std::setlocale(LC_MESSAGES, "zh_CN.UTF-8") == nullptr) {
      ASSERT_NE(std::setlocale(LC_MESSAGES, "C.UTF-8"), nullptr);
    }
  }
  // Environment and locale belong to the whole process, so later tests, which expect names such as
  // "Germany", depend on their being put back.
  void TearDown() override {
    if (savedLanguage_) {
      setenv("LANGUAGE", savedLanguage_->c_str(), 1);
    } else {
      unsetenv("LANGUAGE");
    }
    if (!savedLocale_.empty()) std::setlocale(LC_MESSAGES, savedLocale_.c_str());
  }

 private:
  std::optional<std::string> savedLanguage_;
  std::string savedLocale_;
};

TEST_F(ChineseLocale, NamesComeInChineseWhereTheDataHasThem) {
  struct Case {
    double latitude, longitude;
    const char *locality, *country, *countryCode;
  };
  for (const Case& c : {Case{52.5200, 13.4050, "柏林", "德国", "DE"},
                        Case{31.2304, 121.4737, "上海", "中国", "CN"},
                        Case{39.9042, 116.4074, "北京", "中国", "CN"}}) {
    const GeocodeAnswer answer = geocode(c.latitude, c.longitude);
    ASSERT_EQ(answer.placemarks.size(), 1u) << c.locality;
    EXPECT_EQ(orNone(answer.placemarks[0].locality), c.locality);
    EXPECT_EQ(orNone(answer.placemarks[0].country), c.country);
    // The country code is an identifier and stays the same in every language, unlike the two names
    // above it.
    EXPECT_EQ(orNone(answer.placemarks[0].isoCountryCode), c.countryCode);
  }
  // Without a translation the data's own name stands: Queensland has none in Chinese.
  const GeocodeAnswer isa = geocode(-20.72523, 139.52);
  ASSERT_EQ(isa.placemarks.size(), 1u);
  EXPECT_EQ(orNone(isa.placemarks[0].administrativeArea), "Queensland");
}

}  // namespace
}  // namespace mirl
