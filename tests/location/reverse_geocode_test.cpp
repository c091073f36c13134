// Reverse geocoding: the answer table, the time limit and its cancel, and the placemark object.
#include "location/reverse_geocode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bridge/one_shot.h"
#include "fake_geocoder.h"
#include "location/placemark_info.h"
#include "main_queue_thread.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

// One lookup against a scripted geocoder. The queue is declared first because the geocoder is
// built from it and must be gone before it.
struct Lookup {
  MainQueueThread queue;
  std::shared_ptr<FakeGeocoder> geocoder;
  explicit Lookup(FakeGeocoder::Script script)
      : geocoder(std::make_shared<FakeGeocoder>(queue.queue(), std::move(script))) {}

  // The outcome, with the number of times the continuation ran once things have settled.
  std::pair<GeocodeOutcome, int> run(double timeoutSeconds) {
    // The callback holds a copy of this object and resumes that copy, while the wait happens on
    // the original; the two share their state. The counter is shared by pointer, so it stays valid
    // for a callback that runs late.
    OneShot<GeocodeOutcome> done;
    auto calls = std::make_shared<std::atomic<int>>(0);
    startReverseGeocode(geocoder, queue.queue(), {52.52, 13.405}, timeoutSeconds,
                        [done, calls](GeocodeOutcome outcome) {
                          // Counted before resuming, so the first call is already in the count
                          // when the wait returns.
                          ++*calls;
                          done.resume(std::move(outcome));
                        });
    const std::optional<GeocodeOutcome> outcome = done.waitFor(10s);
    if (!outcome) throw std::runtime_error("the lookup never answered");
    // A second, wrong call would arrive after the first, so the count is read only after this
    // pause and one pass through the queue.
    std::this_thread::sleep_for(50ms);
    queue.queue()->runAndWait([] {});
    return {*outcome, calls->load()};
  }
};

// The same name stands at three levels and there is no street or postcode, so tests can add those
// parts one at a time.
Placemark berlin() {
  Placemark p;
  p.name = "Berlin";
  p.locality = "Berlin";
  p.administrativeArea = "Berlin";
  p.country = "Germany";
  p.isoCountryCode = "DE";
  p.timeZone = "Europe/Berlin";
  p.hasPostalAddress = true;
  return p;
}

TEST(ReverseGeocode, EachAnswerOfTheGeocoderHasItsOutcome) {
  // Finding no address is a successful answer, not an error: no result, a partial result and an
  // empty reply all give this object.
  const Json notFound = {{"found", false}};
  struct Case {
    const char* what;
    FakeGeocoder::Script script;
    std::optional<Json> result;
    std::string code;
    std::string message;
  };
  // A row with a result expects that object, and its code and message go unread. A row without one
  // expects the error. The cancelled row shows that a cancel reported by the geocoder is told to
  // the caller as a time-out.
  const std::vector<Case> cases = {
      {"a placemark", FakeGeocoder::finding(berlin()), placemarkInfo(berlin()), "", ""},
      {"no result", FakeGeocoder::failing(geocode_error::noResult), notFound, "", ""},
      {"partial result", FakeGeocoder::failing(geocode_error::partialResult), notFound, "", ""},
      {"nothing at all", FakeGeocoder::Script{}, notFound, "", ""},
      {"network", FakeGeocoder::failing(geocode_error::network), std::nullopt, code::executionFailed,
       "Looking up the address needs the internet (or Apple's geocoding service is limiting "
       "requests; wait a minute)."},
      {"cancelled", FakeGeocoder::failing(geocode_error::cancelled), std::nullopt, code::timeout,
       "Looking up the address took more than 12 s (it needs the internet)."},
      {"another error", FakeGeocoder::failing(4, "The service is busy."), std::nullopt,
       code::executionFailed, "Looking up the address failed: The service is busy."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lookup lookup(c.script);
    // The limit of 12.9 s appears as 12 s in the time-out message, because the seconds are cut off
    // and not rounded.
    const auto [outcome, calls] = lookup.run(12.9);
    EXPECT_EQ(calls, 1);
    if (c.result) {
      ASSERT_TRUE(std::holds_alternative<Json>(outcome)) << std::get<HelperError>(outcome).message;
      EXPECT_EQ(std::get<Json>(outcome), *c.result);
    } else {
      ASSERT_TRUE(std::holds_alternative<HelperError>(outcome));
      EXPECT_EQ(std::get<HelperError>(outcome).code, c.code);
      EXPECT_EQ(std::get<HelperError>(outcome).message, c.message);
    }
  }
}

TEST(ReverseGeocode, ASlowLookupIsCancelledAtItsTimeLimit) {
  // This geocoder does not answer by itself, so the outcome can only come from the time limit.
  Lookup lookup(FakeGeocoder::hanging());
  const auto started = std::chrono::steady_clock::now();
  const auto [outcome, calls] = lookup.run(1.2);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1200ms);
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(std::holds_alternative<HelperError>(outcome));
  EXPECT_EQ(std::get<HelperError>(outcome).code, code::timeout);
  EXPECT_EQ(std::get<HelperError>(outcome).message,
            "Looking up the address took more than 1 s (it needs the internet).");
}

TEST(ReverseGeocode, AnAnswerRacingTheTimeLimitIsDeliveredOnce) {
  for (int i = 0; i < 20; ++i) {
    FakeGeocoder::Script script = FakeGeocoder::finding(berlin());
    // The delays run from 15 to 24 ms around the 20 ms limit, so either side may win. The outcome
    // is left unchecked; only a second delivery would fail the test.
    script.delay = std::chrono::milliseconds(15 + i % 10);
    Lookup lookup(script);
    const auto [outcome, calls] = lookup.run(0.02);
    EXPECT_EQ(calls, 1);
  }
}

TEST(ReverseGeocode, TheWaitingFormAsksForTheCoordinateAndThrowsFailures) {
  MainQueueThread queue;
  auto finding = std::make_shared<FakeGeocoder>(queue.queue(), FakeGeocoder::finding(berlin()));
  // The call blocks the test's thread, which works because the geocoder answers on the queue's own
  // thread.
  EXPECT_EQ(reverseGeocode(finding, queue.queue(), {52.5, 13.4}, 6)["locality"], "Berlin");
  EXPECT_EQ(finding->asked(), (std::vector<std::pair<double, double>>{{52.5, 13.4}}));

  auto offline = std::make_shared<FakeGeocoder>(queue.queue(),
                                                FakeGeocoder::failing(geocode_error::network));
  EXPECT_THROW(reverseGeocode(offline, queue.queue(), {0, 0}, 6), HelperError);
}

TEST(PlacemarkInfo, EveryTextThatIsThereAndNothingEmpty) {
  Placemark p;
  p.name = "Apple Park";
  p.subThoroughfare = "1";
  p.thoroughfare = "Apple Park Way";
  // Present but empty, like inlandWater below; the expected object has no key for either.
  p.subLocality = "";
  p.locality = "Cupertino";
  p.subAdministrativeArea = "Santa Clara";
  p.administrativeArea = "CA";
  p.postalCode = "95014";
  p.country = "United States";
  p.isoCountryCode = "US";
  p.inlandWater = "";
  p.timeZone = "America/Los_Angeles";
  p.hasPostalAddress = true;
  // The whole object is compared, so an unexpected extra key fails the test as well. In this
  // address the house number goes before the street, and the postcode follows the region.
  EXPECT_EQ(placemarkInfo(p), (Json{{"found", true},
                                    {"name", "Apple Park"},
                                    {"street", "1 Apple Park Way"},
                                    {"locality", "Cupertino"},
                                    {"sub_administrative_area", "Santa Clara"},
                                    {"administrative_area", "CA"},
                                    {"postal_code", "95014"},
                                    {"country", "United States"},
                                    {"country_code", "US"},
                                    {"time_zone", "America/Los_Angeles"},
                                    {"formatted", "1 Apple Park Way, Cupertino CA 95014, United States"}}));
}

TEST(PlacemarkInfo, StreetFromWhatIsPresent) {
  struct Case {
    std::optional<std::string> number, street;
    std::optional<std::string> expected;
  };
  // The parts are joined with one space and only the ends are trimmed. "  7 " and " Main St  "
  // therefore keep three spaces in the middle: one from each part and the one that joins them. If
  // nothing but blanks is left, the key is dropped.
  const std::vector<Case> cases = {
      {"12", std::nullopt, "12"},
      {std::nullopt, "Unter den Linden", "Unter den Linden"},
      {"  7 ", " Main St  ", "7   Main St"},
      {"", "", std::nullopt},
      {" ", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Placemark p;
    p.subThoroughfare = c.number;
    p.thoroughfare = c.street;
    const Json info = placemarkInfo(p);
    if (c.expected) {
      EXPECT_EQ(info.value("street", ""), *c.expected);
    } else {
      // Checks for the key itself, because value() with an empty default could not tell a missing
      // street from an empty one.
      EXPECT_FALSE(info.contains("street")) << info.dump();
    }
  }
}

TEST(PlacemarkInfo, OpenSeaHasItsOceanAndNoAddress) {
  Placemark p;
  p.name = "Pacific Ocean";
  p.ocean = "Pacific Ocean";
  // Without the postal address flag there is no formatted text, even though a name is present.
  EXPECT_EQ(placemarkInfo(p),
            (Json{{"found", true}, {"name", "Pacific Ocean"}, {"ocean", "Pacific Ocean"}}));
}

TEST(PlacemarkInfo, FormattedOnlyForAPostalAddressWithText) {
  Placemark p = berlin();
  EXPECT_EQ(placemarkInfo(p)["formatted"], "Berlin, Berlin, Germany");
  p.postalCode = "10117";
  // For Germany the number follows the street and the postcode precedes the town, so the layout
  // depends on the country.
  p.thoroughfare = "Unter den Linden";
  p.subThoroughfare = "77";
  EXPECT_EQ(placemarkInfo(p)["formatted"], "Unter den Linden 77, 10117 Berlin, Berlin, Germany");
  // All the texts stay in place and only the flag changes, which shows that the flag decides.
  p.hasPostalAddress = false;
  EXPECT_FALSE(placemarkInfo(p).contains("formatted"));
  Placemark chinese;
  chinese.administrativeArea = "上海市";
  chinese.locality = "浦东新区";
  chinese.country = "中国";
  chinese.isoCountryCode = "CN";
  chinese.hasPostalAddress = true;
  // Chinese names run from the largest area to the smallest, with no space between region and
  // town. The same order with Latin names, below, puts a space there.
  EXPECT_EQ(placemarkInfo(chinese)["formatted"], "中国, 上海市浦东新区");
  chinese.administrativeArea = "Shanghai Municipality";
  chinese.locality = "Shanghai";
  chinese.country = "China";
  EXPECT_EQ(placemarkInfo(chinese)["formatted"], "China, Shanghai Municipality Shanghai");
  // The flag alone is not enough: with no text to format, the key is left out.
  Placemark bare;
  bare.hasPostalAddress = true;
  EXPECT_EQ(placemarkInfo(bare), (Json{{"found", true}}));
}

}  // namespace
}  // namespace mirl::test
