// Prints what location.geocode costs end to end: one request line into the built helper, one
// reply line out, timed one at a time over points near every GeoNames city and anywhere.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/geonames_cities.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The helper on two pipes; closing its input at the end lets it exit.
class Helper {
 public:
  explicit Helper(const char* binary) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(binary), nullptr};
    const int failed = posix_spawn(&pid_, binary, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (failed != 0) throw std::runtime_error(std::string("cannot start ") + binary);
    input_.reset(fdopen(in[1], "w"));
    output_.reset(fdopen(out[0], "r"));
  }
  ~Helper() {
    std::free(line_);
    input_.reset();
    output_.reset();
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // One request and its reply; true when the reply was a success with found = true.
  bool geocode(long id, double latitude, double longitude) {
    std::fprintf(input_.get(),
                 "{\"id\":%ld,\"method\":\"location.geocode\",\"params\":{\"latitude\":%.17g,"
                 "\"longitude\":%.17g}}\n",
                 id, latitude, longitude);
    std::fflush(input_.get());
    if (::getline(&line_, &capacity_, output_.get()) < 0) {
      throw std::runtime_error("the helper closed its output");
    }
    const std::string reply(line_);
    if (reply.find("\"ok\":true") == std::string::npos) {
      throw std::runtime_error("request failed: " + reply);
    }
    return reply.find("\"found\":true") != std::string::npos;
  }

 private:
  pid_t pid_ = -1;
  File input_;
  File output_;
  char* line_ = nullptr;  // getline's buffer
  std::size_t capacity_ = 0;
};

struct Point {
  double latitude, longitude;
};

double microsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void printSpread(const char* what, std::vector<double> micros, int found) {
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double share) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(share * micros.size()))];
  };
  std::printf("%-46s n=%zu found=%d  median %.1f us  p99 %.1f us  max %.0f us\n", what,
              micros.size(), found, at(0.5), at(0.99), micros.back());
}

void timeRequests(const char* what, Helper& helper, const std::vector<Point>& points, long& id) {
  std::vector<double> micros;
  micros.reserve(points.size());
  int found = 0;
  for (const Point& point : points) {
    const Clock::time_point start = Clock::now();
    found += helper.geocode(++id, point.latitude, point.longitude) ? 1 : 0;
    micros.push_back(microsSince(start));
  }
  printSpread(what, std::move(micros), found);
}

// Up to 4 km from every city of the table, in a random direction.
std::vector<Point> pointsNearEveryCity(std::mt19937& random) {
  std::uniform_real_distribution<double> metres(0, 4000), bearing(0, 2 * std::numbers::pi);
  std::vector<Point> points;
  for (const mirl::IndexedPlace& place : mirl::cityPlaces()) {
    const double d = metres(random) / mirl::earthRadiusMetres, b = bearing(random);
    const double lat = place.latitude * std::numbers::pi / 180;
    const double lon = place.longitude * std::numbers::pi / 180;
    const double lat2 =
        std::asin(std::sin(lat) * std::cos(d) + std::cos(lat) * std::sin(d) * std::cos(b));
    const double lon2 = lon + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat),
                                         std::cos(d) - std::sin(lat) * std::sin(lat2));
    points.push_back({lat2 * 180 / std::numbers::pi,
                      std::remainder(lon2 * 180 / std::numbers::pi, 360.0)});
  }
  return points;
}

std::vector<Point> pointsAnywhere(std::mt19937& random, int count) {
  std::uniform_real_distribution<double> z(-1, 1), lon(-180, 180);
  std::vector<Point> points;
  for (int i = 0; i < count; ++i) points.push_back({std::asin(z(random)) * 180 / std::numbers::pi, lon(random)});
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH_TO_MIRL_MAC_HELPER\n", argv[0]);
    return 2;
  }
  std::mt19937 random(11);
  const std::vector<Point> nearCities = pointsNearEveryCity(random);
  const std::vector<Point> anywhere = pointsAnywhere(random, 10000);

  Helper helper(argv[1]);
  long id = 0;
  const Clock::time_point first = Clock::now();
  helper.geocode(++id, 52.52, 13.405);
  std::printf("first location.geocode of a fresh helper (builds the index): %.1f ms\n",
              microsSince(first) / 1000);
  timeRequests("location.geocode within 4 km of every city", helper, nearCities, id);
  timeRequests("location.geocode anywhere on Earth (uniform)", helper, anywhere, id);
  return 0;
}
