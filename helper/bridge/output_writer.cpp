#include "bridge/output_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace mirl {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking pipe that is full: wait
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void OutputWriter::reply(const Json& object) {
  std::string line;
  bool serialised = true;
  try {
    // Text that is not valid UTF-8 (a file name, say) is replaced rather than refused.
    line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception&) {
    serialised = false;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (!serialised) {
    writeAll(errFd_, "mirl-mac-helper: unserializable reply\n");
    return;
  }
  // If the desktop app has closed our output the reply has nowhere to go; it is dropped.
  if (writeAll(outFd_, line)) writeAll(outFd_, "\n");
}

}  // namespace mirl
