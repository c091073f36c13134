// Start-up of mirl-mac-helper: the method table, the reader thread, and the main queue.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <thread>

#include "bridge/request_loop.h"
#include "bridge/router.h"
#include "calendar/calendar_methods.h"
#include "permissions/permission_methods.h"
#include "platform/data_root.h"
#include "platform/linux/linux_platform.h"
#include "reminders/reminder_methods.h"

int main() {
  // A closed output pipe must fail the write, not kill the process with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Place names follow the person's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Only the
  // message category: numbers and character classes stay "C" for the JSON and date code. A
  // locale that is not installed here still lets LANGUAGE choose, through C.UTF-8.
  if (std::setlocale(LC_MESSAGES, "") == nullptr) std::setlocale(LC_MESSAGES, "C.UTF-8");

  mirl::Platform platform = mirl::linuxPlatform(mirl::defaultDataRoot());

  // The table is complete before the first line is read and never changes afterwards.
  // Registration order: permissions, calendar, reminders, contacts, location, vision, system,
  // owner verification.
  mirl::Router router;
  mirl::registerPermissions(router, platform);
  mirl::registerCalendar(router, platform);
  mirl::registerReminders(router, platform);

  std::thread reader([&router] {
    mirl::runRequestLoop(router, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    // Every reply is written; leave at once, without unwinding the main thread's queue.
    _exit(0);
  });
  reader.detach();
  platform.mainQueue->run();
  return 0;
}
