// Prints what the offline geocoder costs: building its index once, then each lookup.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "bridge/one_shot.h"
#include "bench_points.h"
#include "platform/linux/location/geonames_cities.h"
#include "platform/linux/location/offline_geocoder.h"

namespace {

using mirl::bench::Clock;
using mirl::bench::microsSince;
using mirl::bench::Point;
using mirl::bench::pointsAnywhere;
using mirl::bench::pointsNearEveryCity;
using mirl::bench::printSpread;
using mirl::GeocodeAnswer;
using mirl::OfflineGeocoder;

// Calls the geocoder directly on this thread. An index not yet built would be charged to the first
// point, so main does one lookup before coming here.
void timeLookups(const char* what, const OfflineGeocoder& geocoder,
                 const std::vector<Point>& points) {
  std::vector<double> micros;
  micros.reserve(points.size());
  int found = 0;
  for (const Point& point : points) {
    const Clock::time_point start = Clock::now();
    const GeocodeAnswer answer = geocoder.lookup(point.latitude, point.longitude);
    // The clock is read before the answer is examined, so a sample holds the lookup alone.
    micros.push_back(microsSince(start));
    found += answer.placemarks.empty() ? 0 : 1;
  }
  printSpread(what, std::move(micros), found);
}

// The whole road a location method takes: start on the main queue, wait for the completion.
void timeRoundTrips(const std::vector<Point>& points) {
  auto queue = std::make_shared<mirl::MainQueue>();
  std::thread runner([queue] { queue->run(); });
  OfflineGeocoder geocoder(queue);
  geocoder.prepare();
  std::vector<double> micros;
  int found = 0;
  for (const Point& point : points) {
    mirl::OneShot<GeocodeAnswer> done;
    const Clock::time_point start = Clock::now();
    queue->post([&] {
      geocoder.reverseGeocode(point.latitude, point.longitude,
                              [done](GeocodeAnswer answer) { done.resume(std::move(answer)); });
    });
    // Blocking here keeps `point` and `done` alive for the posted task, which captures them by
    // reference, and keeps one lookup in flight at a time, so a sample has no queueing behind
    // earlier points.
    found += done.wait().placemarks.empty() ? 0 : 1;
    micros.push_back(microsSince(start));
  }
  // The queue has to stop before the join, since the runner thread ends only when run() returns.
  queue->stop();
  runner.join();
  printSpread("reverseGeocode via the main queue, 5000 cities", std::move(micros), found);
}

}  // namespace

int main() {
  // setlocale returns null and changes nothing when it cannot honour a request, hence the second
  // try. With a null name, as in the print below, it only reports the locale in force.
  if (std::setlocale(LC_MESSAGES, "") == nullptr) std::setlocale(LC_MESSAGES, "C.UTF-8");
  std::printf("cities in the table: %d; message locale %s\n", mirl::cityCount(),
              std::setlocale(LC_MESSAGES, nullptr));

  // The first build also faults the library's data in; later ones show the build alone.
  std::vector<double> builds;
  // A new geocoder each time, since prepare() is to build from nothing; its construction stays
  // outside the clock.
  for (int i = 0; i < 7; ++i) {
    OfflineGeocoder fresh(std::make_shared<mirl::MainQueue>());
    const Clock::time_point start = Clock::now();
    fresh.prepare();
    builds.push_back(microsSince(start) / 1000);
  }
  std::printf("index build: first in process %.1f ms, median of next 6 %.1f ms\n", builds[0],
              [&] {
                // The first build is left out and the other six sorted; 6 / 2 = 3 picks the fourth
                // smallest, the upper of the two middle values.
                std::vector<double> rest(builds.begin() + 1, builds.end());
                std::sort(rest.begin(), rest.end());
                return rest[rest.size() / 2];
              }());

  // No thread runs this queue: lookup hands its answer straight back to the caller. The same
  // geocoder then serves both timed runs with its index ready.
  OfflineGeocoder geocoder(std::make_shared<mirl::MainQueue>());
  const Clock::time_point first = Clock::now();
  geocoder.lookup(52.52, 13.405);
  std::printf("first lookup of a fresh geocoder (builds the index): %.1f ms\n",
              microsSince(first) / 1000);

  std::mt19937 random(7);
  const std::vector<Point> nearCities = pointsNearEveryCity(random);
  timeLookups("lookup within 4 km of every city", geocoder, nearCities);
  timeLookups("lookup anywhere on Earth (uniform)", geocoder, pointsAnywhere(random, 100000));
  // Takes the first 5000 points, so the table must hold at least that many cities; the count is
  // also written into the label that timeRoundTrips prints.
  timeRoundTrips(std::vector<Point>(nearCities.begin(), nearCities.begin() + 5000));
  return 0;
}
