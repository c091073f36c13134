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

#include "bench_points.h"
#include "platform/linux/location/geonames_cities.h"

// Passed to posix_spawn as is, so the helper runs with this process's environment.
extern char** environ;

namespace {

using mirl::bench::Clock;
using mirl::bench::microsSince;
using mirl::bench::Point;
using mirl::bench::pointsAnywhere;
using mirl::bench::pointsNearEveryCity;
using mirl::bench::printSpread;

// unique_ptr calls its deleter only for a non-null pointer, so fclose is never handed null here.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The helper on two pipes; closing its input at the end lets it exit.
class Helper {
 public:
  // The helper reads `in[0]` as its standard input and writes `out[1]` as its standard output;
  // this side keeps `in[1]` to send requests and `out[0]` to read replies.
  explicit Helper(const char* binary) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The helper must not keep a write end of its own input: it would then never see end of input,
    // and the wait in the destructor would not return.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(binary), nullptr};
    // posix_spawn returns the error number itself, with 0 for success.
    const int failed = posix_spawn(&pid_, binary, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // With this copy of the write end gone, a helper that exits gives getline an end of file
    // instead of a read that blocks forever.
    close(out[1]);
    if (failed != 0) throw std::runtime_error(std::string("cannot start ") + binary);
    input_.reset(fdopen(in[1], "w"));
    output_.reset(fdopen(out[0], "r"));
  }
  ~Helper() {
    std::free(line_);
    // The input must close before waitpid: the helper leaves at end of input, so waiting first
    // would have each side wait for the other.
    input_.reset();
    output_.reset();
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // One request and its reply; true when the reply was a success with found = true.
  bool geocode(long id, double latitude, double longitude) {
    // 17 significant digits carry a double through text unchanged; 52.52 goes out as
    // 52.520000000000003.
    std::fprintf(input_.get(),
                 "{\"id\":%ld,\"method\":\"location.geocode\",\"params\":{\"latitude\":%.17g,"
                 "\"longitude\":%.17g}}\n",
                 id, latitude, longitude);
    // A stream on a pipe is fully buffered, so without the flush the request could stay here while
    // getline waits for its reply.
    std::fflush(input_.get());
    if (::getline(&line_, &capacity_, output_.get()) < 0) {
      throw std::runtime_error("the helper closed its output");
    }
    const std::string reply(line_);
    // A search of the text, not a parse: it relies on compact replies, with no space after the
    // colon.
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

// `id` is shared by reference so that numbers go on from one run to the next: the warm-up request
// takes 1 and the first timed point 2.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH_TO_MIRL_MAC_HELPER\n", argv[0]);
    return 2;
  }
  // The fixed seed gives the same points on each run with the same library; both sets draw from
  // one generator, so swapping the two calls would change them.
  std::mt19937 random(11);
  const std::vector<Point> nearCities = pointsNearEveryCity(random);
  const std::vector<Point> anywhere = pointsAnywhere(random, 10000);

  Helper helper(argv[1]);
  long id = 0;
  const Clock::time_point first = Clock::now();
  // Sent alone so that the index build stays out of the spreads below. The helper has only just
  // been spawned, so its start-up can be part of this figure too.
  helper.geocode(++id, 52.52, 13.405);
  std::printf("first location.geocode of a fresh helper (builds the index): %.1f ms\n",
              microsSince(first) / 1000);
  timeRequests("location.geocode within 4 km of every city", helper, nearCities, id);
  timeRequests("location.geocode anywhere on Earth (uniform)", helper, anywhere, id);
  return 0;
}
