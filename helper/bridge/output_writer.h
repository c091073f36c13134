// Writes serialised replies onto the output descriptor one line at a time, from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace mirl {

// Each reply is serialised on its caller's thread with no lock held, then handed over. One
// thread at a time writes: a caller that finds the descriptor free writes its line (and any
// lines handed over meanwhile) itself; a caller that finds another thread writing leaves its
// line to that thread, which writes it before it stops. A line is one unbuffered write of the
// JSON and its line feed, so replies never interleave and none waits in the process longer
// than the write before it.
class OutputWriter {
 public:
  explicit OutputWriter(int outFd) : outFd_(outFd) {}
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Writes `line` (a serialised reply, without its line feed) and a line feed. Returns once the
  // line is written or handed to the thread that is writing. When the reader of the output falls
  // far behind, callers wait for it instead of piling lines up in memory.
  void reply(std::string line);

  // Returns once every line handed over so far has been written.
  void drain();

 private:
  void writeLines(std::string lines);

  std::mutex lock_;
  std::condition_variable taken_;  // the writer took what was handed over, or stopped
  std::string handedOver_;
  bool writing_ = false;
  int outFd_;
};

// Writes all of `bytes` to `fd`, retrying short writes and interruptions. False when the
// descriptor refuses (for instance the reader went away).
bool writeAll(int fd, std::string_view bytes);

}  // namespace mirl
