/*
 * Makes a thread wait in Turn's constructor until its ticket is served and its pixels fit, and
 * returns the room in the destructor. One mutex guards all the counters. Each start or end of a
 * turn wakes all waiters, since only the thread with the next ticket can proceed.
 */
#include "files/pixel_budget.h"

#include <algorithm>

namespace mirl {

// With a capacity of 100, a request for 250 takes 100, so it fits only when `used_` is 0;
// unclamped it would wait forever.
PixelBudget::Turn::Turn(PixelBudget& budget, std::int64_t pixels)
    : budget_(budget), taken_(std::clamp<std::int64_t>(pixels, 0, budget.capacity_)) {
  std::unique_lock<std::mutex> hold(budget_.lock_);
  const std::uint64_t ticket = budget_.nextTicket_++;
  budget_.changed_.wait(hold, [&] {
    return ticket == budget_.serving_ && budget_.held_ < budget_.mostAtOnce_ &&
           budget_.used_ + taken_ <= budget_.capacity_;
  });
  budget_.used_ += taken_;
  ++budget_.held_;
  ++budget_.serving_;
  budget_.changed_.notify_all();  // the next ticket may fit beside this one
}

PixelBudget::Turn::~Turn() {
  std::lock_guard<std::mutex> hold(budget_.lock_);
  budget_.used_ -= taken_;
  --budget_.held_;
  budget_.changed_.notify_all();
}

std::size_t PixelBudget::waiting() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<std::size_t>(nextTicket_ - serving_);
}

std::size_t PixelBudget::holding() const {
  std::lock_guard<std::mutex> hold(lock_);
  return held_;
}

}  // namespace mirl
