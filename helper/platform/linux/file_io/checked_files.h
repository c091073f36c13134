// The files one change reads and writes, each written only while it is still the version read.
#pragma once

#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/linux/file_io/file_version.h"
#include "platform/linux/file_io/write_turn.h"

namespace mirl {

// A file the change read was changed by someone else before the change was written: nothing of
// it was written, and the change is to be made again to the file as it is now.
struct FileMovedOn : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Taken under a WriteTurn. `read` notes the version of a file the change is made to (through a
// link, its target's); `write` and `remove` of such a file go through only while it is still
// that version and throw FileMovedOn otherwise. A file not read first is new: `write` makes it
// only where no file is (FileMovedOn when one appeared), `remove` takes it away unchecked.
class CheckedFiles {
 public:
  // The file's bytes as the change sees them; absent when it is gone or unreadable.
  std::optional<std::string> read(const std::filesystem::path& file,
                                  std::size_t mostBytes = std::numeric_limits<std::size_t>::max());
  void write(const std::filesystem::path& file, std::string_view bytes);
  void remove(const std::filesystem::path& file);

 private:
  std::map<std::filesystem::path, FileVersion> read_;
};

// Runs `change` until it meets no file changed by another program, at most `attempts` times;
// the last FileMovedOn is thrown on when every attempt met one.
template <typename Change>
auto retryWhileMovedOn(int attempts, Change change) {
  for (int attempt = 1;; ++attempt) {
    try {
      return change();
    } catch (const FileMovedOn&) {
      if (attempt >= attempts) throw;
    }
  }
}

// How often a change is made again to files other programs keep changing before it gives up.
inline constexpr int changeAttempts = 16;

// Runs `change(files)` in a WriteTurn on `lockFile`, each attempt with a CheckedFiles of its
// own, until it meets no file changed by someone else (see retryWhileMovedOn).
template <typename Change>
auto changeInTurn(const std::filesystem::path& lockFile, Change change) {
  const WriteTurn turn(lockFile);
  return retryWhileMovedOn(changeAttempts, [&] {
    CheckedFiles files;
    return change(files);
  });
}

}  // namespace mirl
