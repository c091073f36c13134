// Turns at changing the shared data: an advisory lock on one file that every helper takes.
#pragma once

#include <filesystem>

namespace mirl {

// Holds an exclusive lock (flock) on `lockFile`, made when missing, from construction to
// destruction. Every helper takes it around each read-check-write of the files it shares with
// other helpers on the same data, so two helpers never change one file at once; within a
// process every turn opens the file anew, so threads take turns as processes do. Turns do not
// nest. Other programs take no such lock: writes check the file again besides (CheckedFiles).
// When the lock file cannot be made (a read-only tree) the turn is taken without it.
class WriteTurn {
 public:
  explicit WriteTurn(const std::filesystem::path& lockFile);
  ~WriteTurn();
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

 private:
  int fd_ = -1;
};

// The lock file of the data root `dataRoot`.
std::filesystem::path writeLockOf(const std::filesystem::path& dataRoot);

}  // namespace mirl
