// Lets pictures be decoded for recognition only while their pixels fit one budget together.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mirl {

// A recognition holds its decoded picture and the recognizer's grey and black-and-white
// copies, about 4 bytes a pixel at its peak: the budget caps the memory of the requests that
// recognise at once, whatever their number. Turns are given in the order they are asked for; a
// picture larger than the whole budget waits until it is empty, then runs alone.
class PixelBudget {
 public:
  explicit PixelBudget(std::int64_t capacity) : capacity_(capacity) {}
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

 private:
  const std::int64_t capacity_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::int64_t used_ = 0;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace mirl
