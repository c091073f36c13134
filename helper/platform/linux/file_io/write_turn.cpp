#include "platform/linux/file_io/write_turn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace mirl {

WriteTurn::WriteTurn(const std::filesystem::path& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

WriteTurn::~WriteTurn() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor of the open file releases the lock
}

std::filesystem::path writeLockOf(const std::filesystem::path& dataRoot) { return dataRoot / ".mirl-lock"; }

}  // namespace mirl
