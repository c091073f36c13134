// location.get with a faked service and geocoder: the reply's keys, rounding, and the address.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_geocoder.h"
#include "fake_location_managers.h"
#include "fake_privacy.h"
#include "location/location_methods.h"
#include "main_queue_thread.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

// The order of the members matters: the managers and the geocoder are built from queue.queue(), so
// the queue is declared first and destroyed last.
struct FakedServices {
  MainQueueThread queue;
  std::shared_ptr<FakePrivacy> privacy = std::make_shared<FakePrivacy>();
  std::shared_ptr<FakeLocationManagers> managers;
  std::shared_ptr<FakeGeocoder> geocoder;
  Platform platform;
  LocationLimits limits;

  FakedServices(std::vector<FakeLocationManagers::Answer> answers, FakeGeocoder::Script geocoding)
      : managers(std::make_shared<FakeLocationManagers>(queue.queue(), std::move(answers))),
        geocoder(std::make_shared<FakeGeocoder>(queue.queue(), std::move(geocoding))) {
    // Location starts out authorised so that a test gets past the guard; the guard test sets it
    // back to notDetermined afterwards.
    privacy->set(PrivacyKind::location, AuthorizationState::authorized);
    platform.mainQueue = queue.queue();
    platform.privacy = privacy;
    platform.locationManagers = managers;
    platform.geocoder = geocoder;
    limits.locate = 2;
    limits.address = 0.3;
    limits.pacing = {20ms, 1500ms};
  }
};

Placemark shanghai() {
  Placemark p;
  p.name = "Shanghai";
  p.locality = "Shanghai";
  p.country = "China";
  p.isoCountryCode = "CN";
  return p;
}

// A negative vertical accuracy marks the altitude as invalid. The fixed timestamp replaces the
// current time that fixAt puts in, so that the reply's timestamp can be compared exactly.
LocationFix fix(double horizontal, double vertical, double altitude) {
  LocationFix f = fixAt(31.2304, 121.4737, horizontal);
  f.verticalAccuracy = vertical;
  f.altitude = altitude;
  f.timestamp = Instant(std::chrono::seconds(1777627800));  // 2026-05-01T09:30:00Z
  return f;
}

TEST(CurrentLocation, TheFixItsRoundingAndItsAddress) {
  FakedServices setup({FakeLocationManagers::fixes({fix(65.04, 3, 12.25)})},
              FakeGeocoder::finding(shanghai()));
  const Json result = currentLocation(setup.platform, setup.limits);
  EXPECT_EQ(result["latitude"], 31.2304);
  EXPECT_EQ(result["longitude"], 121.4737);
  // Lengths are rounded to one decimal: 65.04 becomes 65.0. The altitude 12.25 is an exact tie in
  // binary and must go up to 12.3, where rounding half to even would give 12.2.
  EXPECT_EQ(result["accuracy_m"].get<double>(), 65.0);
  EXPECT_EQ(result["altitude_m"].get<double>(), 12.3);
  EXPECT_EQ(result["timestamp"], localDateTimeText(Instant(std::chrono::seconds(1777627800))));
  EXPECT_EQ(result["address"]["locality"], "Shanghai");
  EXPECT_FALSE(result.contains("address_error"));
  EXPECT_EQ(setup.geocoder->asked(), (std::vector<std::pair<double, double>>{{31.2304, 121.4737}}));
}

TEST(CurrentLocation, AltitudeOnlyWithAValidVerticalAccuracy) {
  EXPECT_FALSE(fixRow(fix(10, -1, 40)).contains("altitude_m"));
  // Zero still counts as valid, so the altitude stays, while the -1 above drops the key
  // altogether.
  EXPECT_EQ(fixRow(fix(10, 0, 40))["altitude_m"].get<double>(), 40.0);
  EXPECT_EQ(fixRow(fix(2.25, 0, -3.45))["accuracy_m"].get<double>(), 2.3);
}

TEST(CurrentLocation, AFailedAddressLeavesItNullAndTheRequestSucceeds) {
  struct Case {
    FakeGeocoder::Script script;
    std::string message;
  };
  // The first case has a message of its own for the code. In the second the geocoder never
  // answers, so the text comes from the 0.3 s address limit, which is expected to read as 0 s. The
  // third shows that the geocoder's own description is passed on.
  const std::vector<Case> cases = {
      {FakeGeocoder::failing(geocode_error::network),
       "Looking up the address needs the internet (or Apple's geocoding service is limiting "
       "requests; wait a minute)."},
      {FakeGeocoder::hanging(), "Looking up the address took more than 0 s (it needs the internet)."},
      {FakeGeocoder::failing(7, "Odd failure."), "Looking up the address failed: Odd failure."},
  };
  for (const Case& c : cases) {
    FakedServices setup({FakeLocationManagers::fixes({fix(20, -1, 0)})}, c.script);
    const Json result = currentLocation(setup.platform, setup.limits);
    // result is const, and reading a missing key through a const operator[] is undefined, so the
    // key has to be there before the next line looks at it.
    ASSERT_TRUE(result.contains("address"));
    EXPECT_TRUE(result["address"].is_null());
    EXPECT_EQ(result["address_error"], c.message);
    EXPECT_EQ(result["accuracy_m"].get<double>(), 20.0);
  }
}

TEST(CurrentLocation, NothingFoundIsAnAddressToo) {
  FakedServices setup({FakeLocationManagers::fixes({fix(20, -1, 0)})},
              FakeGeocoder::failing(geocode_error::noResult));
  const Json result = currentLocation(setup.platform, setup.limits);
  // Unlike the failures above, noResult counts as an answer: the address is an object saying so,
  // and no error text goes with it.
  EXPECT_EQ(result["address"], (Json{{"found", false}}));
  EXPECT_FALSE(result.contains("address_error"));
}

TEST(CurrentLocation, TheGuardComesFirstAndLocatingErrorsEndTheRequest) {
  FakedServices unasked({FakeLocationManagers::fixes({fix(20, -1, 0)})}, FakeGeocoder::finding(shanghai()));
  unasked.privacy->set(PrivacyKind::location, AuthorizationState::notDetermined);
  try {
    currentLocation(unasked.platform, unasked.limits);
    FAIL() << "expected the guard to refuse";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.code, code::osPermission);
    EXPECT_EQ(error.message,
              "Mirl has not been allowed to use this Mac's location yet. Connect \"位置\" in Mirl → "
              "Settings → Devices on this computer.");
  }
  // A manager records "make" when it is constructed, so an empty list proves that the guard
  // refused before one was even created.
  EXPECT_TRUE(unasked.managers->calls().empty());

  FakedServices silent({FakeLocationManagers::silence()}, FakeGeocoder::finding(shanghai()));
  // The silent manager never delivers, so the request lasts as long as this limit; 0.2 is expected
  // to read as 0 s in the message.
  silent.limits.locate = 0.2;
  try {
    currentLocation(silent.platform, silent.limits);
    FAIL() << "expected a time-out";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.code, code::timeout);
    EXPECT_NE(error.message.find("within 0 s"), std::string::npos) << error.message;
  }
  EXPECT_TRUE(silent.geocoder->asked().empty());
}

TEST(LocationMethods, RegisteredInOrderAndGeocodeAddsTheCoordinate) {
  FakedServices setup({}, FakeGeocoder::finding(shanghai()));
  Router router;
  registerLocation(router, setup.platform, setup.limits);
  EXPECT_EQ(router.methods(), (std::vector<std::string>{"location.get", "location.geocode"}));
  // The unknown key extra must not be refused, and the whole number 121 must do as a longitude.
  const std::optional<Json> result = router.handle(
      "location.geocode", Params(Json{{"latitude", 31.2}, {"longitude", 121}, {"extra", 1}})).json();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)["found"], true);
  EXPECT_EQ((*result)["latitude"], 31.2);
  EXPECT_EQ((*result)["longitude"], 121);
}

}  // namespace
}  // namespace mirl::test
