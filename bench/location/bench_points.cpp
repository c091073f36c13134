/*
 * Makes random coordinates in degrees and prints the spread of timings in microseconds. Both
 * generators draw from the caller's engine, so the same seed and order of calls repeat the same
 * points.
 */
#include "bench_points.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/linux/location/geonames_cities.h"

namespace mirl::bench {

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void printSpread(const char* what, std::vector<double> micros, int found) {
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double share) {
    // With 200 timings, a share of 0.99 picks index 198. `micros` must not be empty, because
    // size() - 1 would wrap around.
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(share * micros.size()))];
  };
  std::printf("%-46s n=%zu found=%d  median %.2f us  p99 %.2f us  max %.1f us\n", what,
              micros.size(), found, at(0.5), at(0.99), micros.back());
}

std::vector<Point> pointsNearEveryCity(std::mt19937& random) {
  std::uniform_real_distribution<double> metres(0, 4000), bearing(0, 2 * std::numbers::pi);
  std::vector<Point> points;
  for (const IndexedPlace& place : cityPlaces()) {
    // Dividing metres by the radius gives the angle in radians that the great-circle formulas
    // below need.
    const double d = metres(random) / earthRadiusMetres, b = bearing(random);
    const double lat = place.latitude * std::numbers::pi / 180;
    const double lon = place.longitude * std::numbers::pi / 180;
    const double lat2 =
        std::asin(std::sin(lat) * std::cos(d) + std::cos(lat) * std::sin(d) * std::cos(b));
    const double lon2 = lon + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat),
                                         std::cos(d) - std::sin(lat) * std::sin(lat2));
    // The remainder brings a longitude pushed over the date line back into range: 180.02 becomes
    // -179.98.
    points.push_back({lat2 * 180 / std::numbers::pi,
                      std::remainder(lon2 * 180 / std::numbers::pi, 360.0)});
  }
  return points;
}

std::vector<Point> pointsAnywhere(std::mt19937& random, int count) {
  std::uniform_real_distribution<double> z(-1, 1), lon(-180, 180);
  std::vector<Point> points;
  for (int i = 0; i < count; ++i) {
    // The arcsine of an even draw spreads points evenly by area; drawing latitude directly would
    // crowd the poles.
    points.push_back({std::asin(z(random)) * 180 / std::numbers::pi, lon(random)});
  }
  return points;
}

}  // namespace mirl::bench
