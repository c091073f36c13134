// Start-up of mirl-mac-helper: the method table, the reader thread, and the main queue.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>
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

constexpr std::string_view helpText =
    "Usage: mirl-mac-helper [--help | --version]\n"
    "\n"
    "The native side of Mirl. Started without arguments, it reads one JSON request per line on\n"
    "standard input and writes one JSON reply per line on standard output:\n"
    "  {\"id\": 1, \"method\": \"calendar.events.list\", \"params\": {\"start\": \"2024-05-01\"}}\n"
    "  {\"id\":1,\"ok\":true,\"result\":{...}}  or  {\"id\":1,\"ok\":false,\"error\":{...}}\n"
    "It exits with status 0 once input ends and every reply is written.\n"
    "\n"
    "Data: $XDG_DATA_HOME/mirl (default ~/.local/share/mirl). Time zone: TZ, else /etc/localtime.\n"
    "\n"
    "For developers (nothing on standard output changes):\n"
    "  MIRL_STRICT_PARAMS=1  a line on standard error for each request that sent a key its\n"
    "                        method did not read, or a value of a type the key does not take\n"
    "  MIRL_PARAMS_TRACE=1   a line on standard error for each request: the keys it read\n"
    "  MIRL_FOLDER_WATCH=off look at every folder on every request (network file systems)\n"
    "\n"
    "The methods, their params and replies: docs/methods.md and schema/ in the source tree.\n";

// --help and --version answer on standard output and end the program; any other argument is
// refused. nullopt: no arguments, serve requests.
std::optional<int> answerArguments(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argc == 2 && (argument == "--help" || argument == "-h")) {
    std::fwrite(helpText.data(), 1, helpText.size(), stdout);
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    std::printf("mirl-mac-helper %s\n", MIRL_VERSION);
    return 0;
  }
  std::fprintf(stderr, "mirl-mac-helper: unknown argument %s (try --help)\n", argv[1]);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = answerArguments(argc, argv)) return *status;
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
