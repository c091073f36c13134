// What the geocoding benchmarks share: the points they look up and how they print a spread.
#pragma once

#include <chrono>
#include <random>
#include <vector>

namespace mirl::bench {

using Clock = std::chrono::steady_clock;

struct Point {
  double latitude, longitude;
};

double microsSince(Clock::time_point start);

// Median, 99th percentile and maximum of `micros`, with how many lookups found a place.
void printSpread(const char* what, std::vector<double> micros, int found);

// A point near every city of the table: up to 4 km away in a random direction.
std::vector<Point> pointsNearEveryCity(std::mt19937& random);

// Uniform over the sphere: mostly sea and wilderness, so mostly no result.
std::vector<Point> pointsAnywhere(std::mt19937& random, int count);

}  // namespace mirl::bench
