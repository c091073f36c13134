// Lends the extra threads that scans of many files share, from one budget for the whole process.
#pragma once

#include <cstddef>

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

}  // namespace mirl
