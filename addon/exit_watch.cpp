#include "exit_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>

namespace mirl::addon {

namespace {

// Through syscall(2): glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }

}  // namespace

std::unique_ptr<ExitWatch> ExitWatch::open(pid_t pid) {
  FileDescriptor process(openPidfd(pid));
  if (!process.valid()) return nullptr;
  FileDescriptor wake(eventfd(0, EFD_CLOEXEC));
  if (!wake.valid()) return nullptr;
  return std::make_unique<ExitWatch>(std::move(process), std::move(wake));
}

ExitWatch::ExitWatch(FileDescriptor process, FileDescriptor wake)
    : process_(std::move(process)), wake_(std::move(wake)) {}

ExitWatch::~ExitWatch() { cancel(); }

void ExitWatch::start(Handlers handlers) {
  thread_ = std::thread([this, handlers = std::move(handlers)] { run(handlers); });
}

void ExitWatch::cancel() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  // An eventfd write only fails when the counter would overflow, which one write cannot do.
  while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
}

// Waits for the exit (reported once) and then for the cancellation; poll is level-triggered,
// so after the exit only the wake descriptor is watched.
void ExitWatch::run(const Handlers& handlers) const {
  bool exited = false;
  while (!exited) {
    pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {process_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;  // cannot watch any more: wait for the cancellation alone
    }
    if (fds[0].revents != 0) {
      handlers.onCancel();
      return;
    }
    if (fds[1].revents != 0) {
      exited = true;
      handlers.onExit();
    }
  }
  waitForCancel();
  handlers.onCancel();
}

// A blocking eventfd read fails only when interrupted.
void ExitWatch::waitForCancel() const {
  std::uint64_t count = 0;
  while (::read(wake_.get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace mirl::addon
