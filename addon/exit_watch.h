// Watching one process for its exit on a background thread, as a process-exit event source.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <thread>

#include "file_descriptor.h"

namespace mirl::addon {

// Owns a pidfd for the process and, once started, a thread that waits on it. The exit handler
// runs on that thread at most once, when the process ends; the cancel handler runs on it
// exactly once, after any exit handler, when the watch is cancelled or destroyed. An unstarted
// watch runs neither.
class ExitWatch {
 public:
  struct Handlers {
    std::function<void()> onExit;
    std::function<void()> onCancel;
  };

  // A watch of `pid`, or null when the process cannot be watched (it has gone, or the
  // system refuses a pidfd or an event descriptor).
  static std::unique_ptr<ExitWatch> open(pid_t pid);

  ExitWatch(FileDescriptor process, FileDescriptor wake);
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;
  ~ExitWatch();

  // Starts the thread; throws std::system_error when it cannot, leaving the watch unstarted.
  void start(Handlers handlers);
  // Stops watching and waits until the cancel handler has run. Harmless to repeat. Never call
  // it from a handler.
  void cancel();

 private:
  void run(const Handlers& handlers) const;
  void waitForCancel() const;

  FileDescriptor process_;
  FileDescriptor wake_;
  std::thread thread_;
};

}  // namespace mirl::addon
