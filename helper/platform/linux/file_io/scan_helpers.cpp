#include "platform/linux/file_io/scan_helpers.h"

#include <algorithm>
#include <atomic>

#include "bridge/usable_cores.h"

namespace mirl {
namespace {

// How many helpers are free. It belongs to the process, as the cores it stands for do.
std::atomic<std::size_t>& freeHelpers() {
  static std::atomic<std::size_t> free{usableCores()};
  return free;
}

}  // namespace

ScanHelpers::ScanHelpers(std::size_t wanted) {
  std::atomic<std::size_t>& free = freeHelpers();
  std::size_t seen = free.load();
  do {
    count_ = std::min(wanted, seen);
  } while (!free.compare_exchange_weak(seen, seen - count_));
}

ScanHelpers::~ScanHelpers() { freeHelpers().fetch_add(count_); }

}  // namespace mirl
