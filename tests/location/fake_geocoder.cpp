/*
 * Answers lookups from one script. A lookup notes its coordinate, wraps the completion in a
 * PendingLookup and, unless the script hangs, posts the answer to the main queue after the delay.
 */
#include "fake_geocoder.h"

#include "platform/pending_lookup.h"

namespace mirl::test {

FakeGeocoder::Script FakeGeocoder::finding(Placemark placemark) {
  return {GeocodeAnswer{{std::move(placemark)}, std::nullopt}};
}

FakeGeocoder::Script FakeGeocoder::failing(int code, std::string description) {
  return {GeocodeAnswer{{}, GeocodeError{code, std::move(description)}}};
}

FakeGeocoder::Script FakeGeocoder::hanging() { return {GeocodeAnswer{}, {}, false}; }

std::shared_ptr<GeocodeLookup> FakeGeocoder::reverseGeocode(double latitude, double longitude,
                                                            GeocodeCompletion completion) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    asked_.emplace_back(latitude, longitude);
  }
  auto pending = std::make_shared<PendingLookup>(mainQueue_, std::move(completion));
  if (script_.answers) {
    // The task holds the lookup itself, so the answer still arrives when the caller has dropped
    // the returned pointer, as startAndWait does.
    mainQueue_->postAfter(script_.delay,
                          [pending, answer = script_.answer] { pending->finish(answer); });
  }
  return pending;
}

std::vector<std::pair<double, double>> FakeGeocoder::asked() const {
  std::lock_guard<std::mutex> hold(lock_);
  return asked_;
}

}  // namespace mirl::test
