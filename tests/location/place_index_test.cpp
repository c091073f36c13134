// The spatial index and its reach rule, over small fixtures where the right answer is known.
#include "platform/linux/location/place_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace mirl {
namespace {

// The point `metres` due north of a place (along its meridian).
double northOf(double latitude, double metres) {
  return latitude + metres / earthRadiusMetres * 180 / std::numbers::pi;
}

TEST(PlaceReach, GrowsWithPopulationBetweenItsBounds) {
  struct Case {
    std::uint32_t population;
    double metres;
  };
  // 2 * sqrt(P / (pi * 1500 per km2)) km, clamped to [5 km, 40 km].
  for (const Case& c : {Case{0, 5000}, Case{15000, 5000}, Case{100000, 9213.2},
                        Case{1000000, 29134.6}, Case{3500000, 40000}, Case{22000000, 40000}}) {
    EXPECT_NEAR(placeReachMetres(c.population), c.metres, 0.1) << c.population;
  }
}

TEST(GreatCircle, MatchesKnownDistances) {
  // Berlin to Paris is about 878 km; a quarter of the equator is pi/2 radii.
  EXPECT_NEAR(greatCircleMetres(52.52, 13.405, 48.8566, 2.3522), 877.5e3, 1.5e3);
  EXPECT_NEAR(greatCircleMetres(0, 0, 0, 90), earthRadiusMetres * std::numbers::pi / 2, 1e-3);
  EXPECT_NEAR(greatCircleMetres(10, 179.99, 10, -179.99), 2190, 5);
}

TEST(PlaceIndex, FindsAPlaceUpToTheEdgeOfItsReachAndNotBeyond) {
  const std::uint32_t population = 400000;  // reach about 18.4 km, inside both bounds
  const double reach = placeReachMetres(population);
  ASSERT_GT(reach, smallestReachMetres);
  ASSERT_LT(reach, largestReachMetres);
  const PlaceIndex index({{45.0, 10.0, population, 7}});

  const auto inside = index.nearestInReach(northOf(45.0, reach - 1), 10.0);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(inside->id, 7);
  EXPECT_NEAR(inside->distanceMetres, reach - 1, 0.01);
  EXPECT_FALSE(index.nearestInReach(northOf(45.0, reach + 1), 10.0).has_value());
}

TEST(PlaceIndex, SmallTownOutOfReachLeavesTheCityThatCoversThePoint) {
  // The town lies 7 km from the point (reach 5 km), the city 25 km (reach 40 km).
  const PlaceIndex index({{0.0, 0.0, 15000, 1}, {northOf(0.0, 32000), 0.0, 5000000, 2}});
  const auto hit = index.nearestInReach(northOf(0.0, 7000), 0.0);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->id, 2);
  EXPECT_NEAR(hit->distanceMetres, 25000, 1);
  // Nearer to the town than its reach: the town wins although the city covers the point too.
  EXPECT_EQ(index.nearestInReach(northOf(0.0, 4000), 0.0)->id, 1);
}

TEST(PlaceIndex, NeighboursAcrossTheAntimeridianAndThePole) {
  const PlaceIndex index({{-16.5, -179.99, 50000, 1}, {89.99, 0.0, 50000, 2}});
  EXPECT_EQ(index.nearestInReach(-16.5, 179.99)->id, 1);
  EXPECT_EQ(index.nearestInReach(89.99, 180.0)->id, 2);
  EXPECT_EQ(index.nearestInReach(90.0, 0.0)->id, 2);
}

TEST(PlaceIndex, EmptyIndexFindsNothing) {
  EXPECT_FALSE(PlaceIndex({}).nearestInReach(0, 0).has_value());
}

// Against a plain scan: clusters of places of mixed sizes, queries in and around them.
TEST(PlaceIndex, AgreesWithAScanOfEveryPlace) {
  std::mt19937 random(20261220);
  std::uniform_real_distribution<double> latitude(-60, 60), longitude(-180, 180);
  std::normal_distribution<double> jitter(0, 0.3);
  std::uniform_int_distribution<std::uint32_t> population(0, 6000000);

  std::vector<IndexedPlace> places;
  for (int cluster = 0; cluster < 60; ++cluster) {
    const double lat = latitude(random), lon = longitude(random);
    for (int i = 0; i < 40; ++i) {
      places.push_back({std::clamp(lat + jitter(random), -90.0, 90.0),
                        std::remainder(lon + jitter(random), 360.0), population(random),
                        static_cast<int>(places.size())});
    }
  }
  const PlaceIndex index(places);
  ASSERT_EQ(index.size(), places.size());

  int found = 0;
  for (int query = 0; query < 3000; ++query) {
    const IndexedPlace& near = places[static_cast<std::size_t>(query) % places.size()];
    const double lat = std::clamp(near.latitude + 2 * jitter(random), -90.0, 90.0);
    const double lon = std::remainder(near.longitude + 2 * jitter(random), 360.0);

    std::optional<PlaceHit> expected;
    for (const IndexedPlace& place : places) {
      const double d = greatCircleMetres(lat, lon, place.latitude, place.longitude);
      if (d <= placeReachMetres(place.population) && (!expected || d < expected->distanceMetres)) {
        expected = PlaceHit{place.id, d};
      }
    }
    const std::optional<PlaceHit> actual = index.nearestInReach(lat, lon);
    ASSERT_EQ(actual.has_value(), expected.has_value()) << lat << ", " << lon;
    if (expected) {
      ++found;
      EXPECT_NEAR(actual->distanceMetres, expected->distanceMetres, 1e-6) << lat << ", " << lon;
    }
  }
  // Both outcomes must have been exercised for the comparison to mean anything.
  EXPECT_GT(found, 300);
  EXPECT_LT(found, 2700);
}

}  // namespace
}  // namespace mirl
