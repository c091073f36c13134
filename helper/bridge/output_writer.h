// Serialises reply objects onto the output descriptor one line at a time, from any thread.
#pragma once

#include <mutex>

#include "bridge/json.h"

namespace mirl {

class OutputWriter {
 public:
  OutputWriter(int outFd, int errFd) : outFd_(outFd), errFd_(errFd) {}
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Returns once the line is written. The JSON and its line feed are two unbuffered writes under
  // one lock, so replies never interleave and none waits in a user-space buffer.
  void reply(const Json& object);

 private:
  std::mutex lock_;
  int outFd_;
  int errFd_;
};

// Writes all of `bytes` to `fd`, retrying short writes and interruptions. False when the
// descriptor refuses (for instance the reader went away).
bool writeAll(int fd, std::string_view bytes);

}  // namespace mirl
