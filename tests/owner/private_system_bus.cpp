#include "private_system_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace mirl::test {
namespace {

pid_t spawn(std::vector<std::string> words, const std::vector<std::string>& extraEnv) {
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
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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

// Asks the bus whether polkit's name has an owner, with the dbus-send tool of dbus itself.
bool polkitOwnsItsName(const std::string& address) {
  const pid_t child = spawn({"/usr/bin/dbus-send", "--system", "--print-reply", "--reply-timeout=2000",
                             "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                             "string:org.freedesktop.PolicyKit1"},
                            {"DBUS_SYSTEM_BUS_ADDRESS=" + address});
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  bus_ = spawn({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--nosyslog"}, {});
  for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  polkit_ = spawn({"/usr/lib/polkit-1/polkitd", "--no-debug"}, {"DBUS_SYSTEM_BUS_ADDRESS=" + address_});
}

PrivateSystemBus::~PrivateSystemBus() {
  stop(polkit_);
  stop(bus_);
}

bool PrivateSystemBus::waitForPolkit() const {
  for (int i = 0; i < 100; ++i) {
    if (polkitOwnsItsName(address_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace mirl::test
