// Collects what a geocode completion delivers, so a test can wait for it and count the calls.
#pragma once

#include <atomic>
#include <memory>

#include "bridge/one_shot.h"
#include "platform/geocoder.h"

namespace mirl::test {

struct GeocodeWaiter {
  OneShot<GeocodeAnswer> answer;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  GeocodeCompletion completion() const {
    return [answer = answer, calls = calls](GeocodeAnswer delivered) {
      ++*calls;
      answer.resume(std::move(delivered));
    };
  }
};

}  // namespace mirl::test
