// Lets pictures be decoded and recognised only a few at once, and only while their pixels fit
// one budget together.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace mirl {

// A recognition holds its decoded picture and the recognizer's grey and black-and-white
// copies, about 4 bytes a pixel at its peak: the budget caps the memory of the requests that
// recognise at once, whatever their number. A recognition also keeps one core busy from start
// to end, so no more than `mostAtOnce` (the cores the process may use) run together: more would
// only share the same cores and finish all of them later. Turns are given in the order they are
// asked for; a picture larger than the whole budget waits until it is empty, then runs alone.
class PixelBudget {
 public:
  PixelBudget(std::int64_t capacity, std::size_t mostAtOnce)
      : capacity_(capacity), mostAtOnce_(mostAtOnce < 1 ? 1 : mostAtOnce) {}
  PixelBudget(const PixelBudget&) = delete;
  PixelBudget& operator=(const PixelBudget&) = delete;

  class Turn {
   public:
    Turn(PixelBudget& budget, std::int64_t pixels);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    PixelBudget& budget_;
    std::int64_t taken_;
  };

  // Turns asked for and not given yet, and turns being held.
  std::size_t waiting() const;
  std::size_t holding() const;

 private:
  const std::int64_t capacity_;
  const std::size_t mostAtOnce_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::int64_t used_ = 0;
  std::size_t held_ = 0;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace mirl
