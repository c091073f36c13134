// A geocoder for tests that answers what it is told: placemarks or any error code, late or never.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/main_queue.h"
#include "platform/geocoder.h"

namespace mirl::test {

// Every lookup gets the same scripted answer after `delay` (on the main queue, as the real
// one); with `answers` false it never answers unless cancelled, like a service that hangs.
// It records the coordinates asked for.
class FakeGeocoder final : public Geocoder {
 public:
  struct Script {
    GeocodeAnswer answer;
    std::chrono::milliseconds delay{0};
    bool answers = true;
  };

  FakeGeocoder(std::shared_ptr<MainQueue> mainQueue, Script script)
      : mainQueue_(std::move(mainQueue)), script_(std::move(script)) {}

  static Script finding(Placemark placemark);
  static Script failing(int code, std::string description = "scripted failure");
  static Script hanging();

  std::shared_ptr<GeocodeLookup> reverseGeocode(double latitude, double longitude,
                                                GeocodeCompletion completion) override;

  std::vector<std::pair<double, double>> asked() const;

 private:
  std::shared_ptr<MainQueue> mainQueue_;
  Script script_;
  mutable std::mutex lock_;
  std::vector<std::pair<double, double>> asked_;
};

}  // namespace mirl::test
