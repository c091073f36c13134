// Prints how long a fix takes through GeoClue: from asking to the fix, through the backend in
// process and through the built helper's location.get, each on a GeoClue of its own that a
// test receiver feeds on its NMEA socket (the receiver answers at once, so the figures are
// GeoClue's and the helper's own, without a real receiver's time to its first fix).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bridge/main_queue.h"
#include "geoclue_rig.h"
#include "helper_process.h"
#include "platform/linux/location/geoclue_location_manager.h"
#include "recording_location_delegate.h"

namespace {

using Clock = std::chrono::steady_clock;
using mirl::test::GeoClueRig;

constexpr int samples = 8;

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Always-authorised: the privacy state is not what is measured.
class Allowed final : public mirl::LocationAuthorization {
 public:
  bool servicesEnabled() override { return true; }
  mirl::LocationAuthorizationStatus status() override {
    return mirl::LocationAuthorizationStatus::authorizedWhenInUse;
  }
};

// A fresh manager's first fix: CreateClient (and the agent), Start, the source, the delivery.
double backendFix() {
  GeoClueRig rig;
  if (!rig.ready()) throw std::runtime_error("GeoClue did not come up: " + rig.daemonLog());
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", rig.bus().address().c_str(), 1);
  auto queue = std::make_shared<mirl::MainQueue>();
  std::thread runner([queue] { queue->run(); });
  double millis = -1;
  {
    mirl::GeoClueLocationManagerFactory factory(queue, std::make_shared<Allowed>());
    auto delegate = std::make_shared<mirl::test::RecordingLocationDelegate>();
    std::unique_ptr<mirl::LocationManager> manager;
    const Clock::time_point start = Clock::now();
    queue->runAndWait([&] {
      manager = factory.makeManager(delegate);
      manager->setDesiredAccuracy(mirl::location_accuracy::hundredMeters);
      manager->requestLocation();
    });
    if (delegate->waitForDeliveries(1, std::chrono::seconds(30)) && delegate->deliveries()[0].fixes) {
      millis = millisSince(start);
    }
    queue->runAndWait([&] { manager.reset(); });
  }
  queue->stop();
  runner.join();
  return millis;
}

// location.get through the helper's streams, the helper already running: request line to reply
// line, the address lookup included.
double helperFix() {
  GeoClueRig rig;
  if (!rig.ready()) throw std::runtime_error("GeoClue did not come up: " + rig.daemonLog());
  mirl::test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "mirl");
  std::ofstream(dir.path() / "mirl" / "privacy.json") << R"({"location": {"state": "authorized"}})";
  mirl::test::HelperProcess helper({{"XDG_DATA_HOME", dir.path().string()},
                                    {"DBUS_SYSTEM_BUS_ADDRESS", rig.bus().address()}});
  helper.request(0, "permissions.status");  // the helper is up and serving before the clock starts
  helper.readReply();
  const Clock::time_point start = Clock::now();
  helper.request(1, "location.get");
  const std::optional<nlohmann::json> reply = helper.readReply(std::chrono::seconds(30));
  const double millis = reply && (*reply)["ok"] == true ? millisSince(start) : -1;
  helper.closeInput();
  helper.wait();
  return millis;
}

void print(const char* what, std::vector<double> millis) {
  const auto failed = std::count(millis.begin(), millis.end(), -1.0);
  std::erase(millis, -1.0);
  if (millis.empty()) {
    std::printf("%-52s no fix in %d tries\n", what, samples);
    return;
  }
  std::sort(millis.begin(), millis.end());
  std::printf("%-52s median %7.1f ms  min %7.1f  max %7.1f  (%zu fixes, %ld failed)\n", what,
              millis[millis.size() / 2], millis.front(), millis.back(), millis.size(), failed);
}

}  // namespace

int main() {
  const std::string missing = GeoClueRig::missingPrerequisite();
  if (!missing.empty()) {
    std::printf("GeoClue fix: not measured (%s)\n", missing.c_str());
    return 0;
  }
  std::vector<double> backend, helper;
  for (int i = 0; i < samples; ++i) backend.push_back(backendFix());
  for (int i = 0; i < samples; ++i) helper.push_back(helperFix());
  print("GeoClue backend: request to first fix", backend);
  print("location.get through mirl-mac-helper (with address)", helper);
  return 0;
}
