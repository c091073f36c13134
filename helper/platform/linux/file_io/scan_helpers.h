// Lends the extra threads that scans of many files share, from one budget for the whole process.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace mirl {

// A scan runs on its own thread plus the helpers it is lent. However many requests scan at
// once, no more helpers than cores are lent in all, so a burst of listings keeps to about
// the core count instead of starting eight threads each. Nobody waits for a helper: a scan
// that is lent none does its work alone.
class ScanHelpers {
 public:
  explicit ScanHelpers(std::size_t wanted);
  ~ScanHelpers();
  ScanHelpers(const ScanHelpers&) = delete;
  ScanHelpers& operator=(const ScanHelpers&) = delete;

  std::size_t count() const { return count_; }

 private:
  std::size_t count_ = 0;
};

// How many threads a scan of `items` wants: one per `perThread` items, at least one, at most `most`.
inline std::size_t scanThreadsFor(std::size_t items, std::size_t perThread, std::size_t most) {
  return std::clamp<std::size_t>(items / perThread, 1, std::max<std::size_t>(most, 1));
}

// Runs work(i, part) for every i below `count` on this thread and the helpers it is lent for
// `wanted` threads in all, each taking the next i none has taken yet (so that a thread held up
// by a costly item or a busy core leaves the rest to the others); `part` (below `wanted`) tells
// the threads apart, for what each keeps of its own. A failure on any thread is thrown here
// once every thread has stopped; the others take no new i once it happened.
template <typename Work>
void scanInParallel(std::size_t count, std::size_t wanted, Work work) {
  const ScanHelpers helpers(std::max<std::size_t>(wanted, 1) - 1);
  const std::size_t threads = helpers.count() + 1;
  std::vector<std::exception_ptr> failures(threads);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto part = [&](std::size_t own) {
    try {
      for (std::size_t i = next++; i < count && !failed.load(std::memory_order_relaxed); i = next++) work(i, own);
    } catch (...) {
      failures[own] = std::current_exception();
      failed = true;
    }
  };
  {
    std::vector<std::jthread> pool;
    for (std::size_t own = 1; own < threads; ++own) pool.emplace_back(part, own);
    part(0);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace mirl
