// Collects what a locate continuation delivers, so a test can wait for it and count the calls.
#pragma once

#include <atomic>
#include <memory>

#include "bridge/one_shot.h"
#include "location/one_shot_locator.h"

namespace mirl::test {

struct LocateWaiter {
  OneShot<LocateOutcome> outcome;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  LocateContinuation continuation() const {
    return [outcome = outcome, calls = calls](LocateOutcome delivered) {
      ++*calls;
      outcome.resume(std::move(delivered));
    };
  }
};

}  // namespace mirl::test
