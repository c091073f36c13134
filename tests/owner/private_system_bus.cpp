#include "private_system_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace mirl::test {
namespace {

// Starts `words` with `extraEnv` added; its standard output goes to `output` when that is a
// descriptor, else to /dev/null.
pid_t spawn(std::vector<std::string> words, const std::vector<std::string>& extraEnv, int output = -1) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> envWords(extraEnv);
  for (char** entry = environ; *entry != nullptr; ++entry) envWords.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : envWords) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The daemons' own notices would only clutter the test log.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&quiet, output, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  if (failed != 0) throw std::runtime_error("could not start " + words[0]);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Reads `fd` up to its first line feed; false when it ends first.
bool readLine(int fd) {
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
  }
}

// Waits until one of the two processes ends; true when it was `first`. Neither is reaped.
bool firstToEnd(pid_t first, pid_t second) {
  const int a = static_cast<int>(::syscall(SYS_pidfd_open, first, 0));
  const int b = static_cast<int>(::syscall(SYS_pidfd_open, second, 0));
  pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (::poll(ends, 2, -1) < 0 && errno == EINTR) {
  }
  const bool firstEnded = (ends[0].revents & POLLIN) != 0;
  ::close(a);
  ::close(b);
  return firstEnded;
}

}  // namespace

PrivateSystemBus::PrivateSystemBus() {
  // polkitd drops to its own user, which must still reach the socket.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
  const std::string socket = (dir_.path() / "system_bus_socket").string();
  const std::string config = (dir_.path() / "bus.conf").string();
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>system</type><listen>unix:path=" << socket << "</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                           "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                           "</policy></busconfig>\n";
  address_ = "unix:path=" + socket;
  // The bus prints its address once it listens: polkitd must not try to connect before.
  int printed[2] = {-1, -1};
  if (::pipe2(printed, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  bus_ = spawn({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--nosyslog",
                "--print-address=1"},
               {}, printed[1]);
  ::close(printed[1]);
  const bool listening = readLine(printed[0]);
  ::close(printed[0]);
  if (!listening) throw std::runtime_error("dbus-daemon ended before it listened");
  polkit_ = spawn({"/usr/lib/polkit-1/polkitd", "--no-debug"}, {"DBUS_SYSTEM_BUS_ADDRESS=" + address_});
}

PrivateSystemBus::~PrivateSystemBus() {
  stop(polkit_);
  stop(bus_);
}

bool PrivateSystemBus::waitForPolkit() const {
  // gdbus waits for the name's owner on the bus's own signal, for as long as it takes.
  const pid_t waiter = spawn({"/usr/bin/gdbus", "wait", "--address", address_, "org.freedesktop.PolicyKit1"}, {});
  if (!firstToEnd(waiter, polkit_)) {
    ::kill(waiter, SIGTERM);
    ::waitpid(waiter, nullptr, 0);
    return false;  // polkitd ended before it took its name
  }
  int status = 0;
  ::waitpid(waiter, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace mirl::test
