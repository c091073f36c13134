// Start-up of mirl-mac-helper: the method table, the reader thread, and the main queue.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <clocale>
#include <csignal>
#include <thread>

#include "bridge/request_loop.h"
#include "bridge/router.h"
#include "method_table.h"
#include "platform/data_root.h"
#include "platform/linux/linux_platform.h"

namespace {

// A descriptor 0, 1 or 2 that the parent left closed would be handed to the first file the
// program opens, and the replies or diagnostics written into the person's data.
void keepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

int main() {
  keepStandardStreamsOpen();
  // A closed output pipe must fail the write, not kill the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Place names follow the person's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Only the
  // message category: numbers and character classes stay "C" for the JSON and date code. A
  // locale that is not installed here still lets LANGUAGE choose, through C.UTF-8.
  if (std::setlocale(LC_MESSAGES, "") == nullptr) std::setlocale(LC_MESSAGES, "C.UTF-8");

  mirl::Platform platform = mirl::linuxPlatform(mirl::defaultDataRoot());

  // The table is complete before the first line is read and never changes afterwards.
  mirl::Router router;
  mirl::registerAllMethods(router, platform);

  std::thread reader([&router] {
    mirl::runRequestLoop(router, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    // Every reply is written; leave at once, without unwinding the main thread's queue.
    _exit(0);
  });
  reader.detach();
  platform.mainQueue->run();
  return 0;
}
