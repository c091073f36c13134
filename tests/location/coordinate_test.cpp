// Reading a coordinate from parameters, the number form of its messages, and the postal text.
#include "location/coordinate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/helper_error.h"
#include "location/number_text.h"
#include "location/placemark_address.h"

namespace mirl::test {
namespace {

// Returns the error message, or "" when the coordinate is accepted, so one table can hold good and
// bad input. Each failure must also carry the invalidArgs code.
std::string failureOf(const Json& params) {
  try {
    coordinate(Params(params));
  } catch (const HelperError& error) {
    EXPECT_EQ(error.code, code::invalidArgs);
    return error.message;
  }
  return "";
}

// The limits themselves are valid, as integers or as floats. An integer out of range is still
// quoted as a float, so 91 reads "91.0". Strings, booleans and null are not converted and get the
// same message as a missing key.
TEST(Coordinate, BoundsAreInsideAndEverythingElseHasItsMessage) {
  const std::string required = "latitude and longitude are required numbers";
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"latitude", 90}, {"longitude", -180}}, ""},
      {{{"latitude", -90.0}, {"longitude", 180.0}}, ""},
      {{{"latitude", 0}, {"longitude", 0}}, ""},
      {{{"latitude", 91}, {"longitude", 0}}, "latitude must be within [-90, 90], got 91.0"},
      {{{"latitude", -90.5}, {"longitude", 0}}, "latitude must be within [-90, 90], got -90.5"},
      {{{"latitude", 1e20}, {"longitude", 0}}, "latitude must be within [-90, 90], got 1e+20"},
      {{{"latitude", 0}, {"longitude", -200.5}}, "longitude must be within [-180, 180], got -200.5"},
      {{{"latitude", 0}, {"longitude", 181}}, "longitude must be within [-180, 180], got 181.0"},
      // Latitude is checked first.
      {{{"latitude", 95}, {"longitude", 500}}, "latitude must be within [-90, 90], got 95.0"},
      {{{"latitude", "52.5"}, {"longitude", 13.4}}, required},
      {{{"latitude", true}, {"longitude", 13.4}}, required},
      {{{"latitude", nullptr}, {"longitude", 13.4}}, required},
      {{{"latitude", 52.5}}, required},
      {Json::object(), required},
  };
  // The parameters are printed on failure because the message alone would not tell which row
  // broke.
  for (const auto& [params, message] : cases) {
    EXPECT_EQ(failureOf(params), message) << params.dump();
  }
  const Coordinate c = coordinate(Params(Json{{"latitude", 52.52}, {"longitude", 13.405}}));
  EXPECT_EQ(c.latitude, 52.52);
  EXPECT_EQ(c.longitude, 13.405);
}

// The text has the fewest digits that read back as the same double, and a whole number gets ".0".
// Plain notation holds from 0.0001 up to 2^53; the next double, 9007199254740994, already takes an
// exponent, which has at least two digits.
TEST(NumberText, ShortestRoundTripAlwaysVisiblyAFloat) {
  const std::vector<std::pair<double, std::string>> cases = {
      {95, "95.0"},
      {-200.5, "-200.5"},
      {1e20, "1e+20"},
      {91, "91.0"},
      {0.1, "0.1"},
      {123456.789, "123456.789"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e15, "1000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},  // 2^53: the last integer written out
      {9007199254740994.0, "9.007199254740994e+15"},
      {1e16, "1e+16"},
      {-1.5e300, "-1.5e+300"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(numberText(value), text) << value;
  EXPECT_EQ(numberText(std::nan("")), "nan");
}

// Halves are judged on the decimal text, not on the binary value. 1.45 is stored slightly below
// 1.45, so rounding the stored value would give 1.4, but the expected result is 1.5; 5.05 behaves
// the same way. 2.2499999 is truly below the half and stays at 2.2.
TEST(NumberText, TenthsRoundHalvesAwayFromZeroAsWritten) {
  const std::vector<std::pair<double, double>> cases = {
      {65.04, 65.0},  {2.25, 2.3},   {-2.25, -2.3}, {0.05, 0.1},   {0.04999, 0.0},
      {1.45, 1.5},    {5.05, 5.1},   {9.95, 10.0},  {99.96, 100.0}, {-0.96, -1.0},
      {12.3, 12.3},   {7, 7},        {0, 0},        {1e20, 1e20},  {2.2499999, 2.2},
  };
  for (const auto& [value, tenth] : cases) EXPECT_EQ(roundedToTenth(value), tenth) << value;
  // Infinity has no tenths to round and must come back unchanged.
  EXPECT_TRUE(std::isinf(roundedToTenth(std::numeric_limits<double>::infinity())));
}

// The country code decides the order of street and house number and is put in lower case in the
// result.
TEST(PlacemarkAddress, TheStreetAsTheCountryWritesItAndALowerCaseCode) {
  Placemark p;
  p.subThoroughfare = "77";
  p.thoroughfare = "Unter den Linden";
  p.locality = "Berlin";
  p.administrativeArea = "Berlin";
  p.postalCode = "10117";
  p.country = "Germany";
  p.isoCountryCode = "DE";
  p.subLocality = "Mitte";  // no part of a postal address here
  EXPECT_EQ(placemarkPostalAddress(p),
            (PostalAddress{"Unter den Linden 77", "Berlin", "Berlin", "10117", "Germany", "de"}));
  // The same fields now put the number first, so the order depends on the code and not on the
  // country's name.
  p.isoCountryCode = "US";
  EXPECT_EQ(placemarkPostalAddress(p).street, "77 Unter den Linden");
  // With the street name missing, the number stands alone with no stray space; an empty placemark
  // gives an empty address.
  p.thoroughfare.reset();
  EXPECT_EQ(placemarkPostalAddress(p).street, "77");
  EXPECT_EQ(placemarkPostalAddress(Placemark{}), PostalAddress{});
}

}  // namespace
}  // namespace mirl::test
