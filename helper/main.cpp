// Start-up of mirl-mac-helper: the method table, the reader thread, and the main queue.
#include <unistd.h>

#include <csignal>
#include <thread>

#include "bridge/request_loop.h"
#include "bridge/router.h"
#include "files/text_recognition_methods.h"
#include "platform/data_root.h"
#include "platform/linux/linux_platform.h"

int main() {
  // A closed output pipe must fail the write, not kill the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  mirl::Platform platform = mirl::linuxPlatform(mirl::defaultDataRoot());

  // The table is complete before the first line is read and never changes afterwards.
  // Registration order: permissions, calendar, reminders, contacts, location, vision, system,
  // owner verification.
  mirl::Router router;
  mirl::registerTextRecognition(router, platform);

  std::thread reader([&router] {
    mirl::runRequestLoop(router, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    // Every reply is written; leave at once, without unwinding the main thread's queue.
    _exit(0);
  });
  reader.detach();
  platform.mainQueue->run();
  return 0;
}
