/*
 * Runs dbus-daemon on a socket in a temporary folder, with a configuration file written there, and
 * starts other programs against it. Every process goes through one posix_spawn helper, and a
 * BackgroundProcess then owns its process id until it has been reaped. A bus constructor blocks
 * until the daemon has reported its address through a pipe, so a constructed bus accepts
 * connections at once. Programs find the bus by the address in their environment, which replaces
 * one the test inherited. A daemon that does not come up is reported as an exception from the
 * constructor.
 */
#include "private_system_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace mirl::test {
namespace {

// Returns the id of a child the caller must reap, or throws when it cannot be started. `words`
// needs at least the program, given as a path, since posix_spawn does not search PATH. It is taken
// by value because argv needs writable strings.
pid_t spawn(std::vector<std::string> words, const std::vector<std::string>& extraEnv,
            const std::filesystem::path& log, int addressPipe = -1) {
  std::vector<char*> argv;
  // These pointers lead into the strings, so `words` must stay unchanged until posix_spawn has
  // returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // An entry of `extraEnv` replaces the test's own of that name, so no daemon can read both.
  std::vector<std::string> envWords(extraEnv);
  // The name is compared with its equals sign: "HOME=/root" gives "HOME=", which an extra
  // "HOME=/tmp/h" starts with but "HOMEPAGE=x" does not.
  auto overridden = [&extraEnv](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(extraEnv.begin(), extraEnv.end(),
                       [&](const std::string& extra) { return extra.rfind(name, 0) == 0; });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!overridden(*entry)) envWords.emplace_back(*entry);
  }
  // Built once `envWords` is complete, because a growing vector moves its strings and would leave
  // earlier pointers dangling.
  std::vector<char*> envp;
  for (std::string& entry : envWords) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Actions run in the order they were added: standard output must be the log before standard
  // error is made a copy of it. The two then share one open file, which is appended to and not
  // truncated.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // The copy made on descriptor 3 does not inherit close-on-exec, so it reaches the daemon while
  // the pipe's own descriptors close at exec.
  if (addressPipe >= 0) posix_spawn_file_actions_adddup2(&actions, addressPipe, 3);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("could not start " + words[0]);
  return pid;
}

// Everything up to the first line feed on `fd`; what the daemon prints once it listens.
std::string firstLine(int fd) {
  // The end of the pipe also ends the loop, so a daemon that exits without printing gives an empty
  // string and not an endless wait.
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace

BackgroundProcess::BackgroundProcess(std::vector<std::string> words,
                                     const std::vector<std::string>& extraEnv,
                                     const std::filesystem::path& log)
    : pid_(spawn(std::move(words), extraEnv, log)) {}

BackgroundProcess::~BackgroundProcess() {
  // After wait() the id is -1, and kill(-1) would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

int BackgroundProcess::wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // The process is reaped and its id may be given to another one, so the destructor must not
  // signal it.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// dbus-daemon with `config`, listening on `socket`; `env` is added to what the services it
// starts see.
std::unique_ptr<BackgroundProcess> startBusDaemon(const std::string& config, const std::string& socket,
                                                  const std::vector<std::string>& env) {
  int addressPipe[2];
  if (::pipe2(addressPipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for dbus-daemon");
  // The daemon prints its address on descriptor 3 once it listens: that is the moment to go on.
  pid_t pid = -1;
  try {
    // --nofork keeps the daemon under the id that spawn returned; a daemon that forked away could
    // not be stopped through it.
    pid = spawn({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                 "--nosyslog", "--print-address=3"},
                env, "/dev/null", addressPipe[1]);
  } catch (...) {
    ::close(addressPipe[0]);
    ::close(addressPipe[1]);
    throw;
  }
  ::close(addressPipe[1]);
  // The parent's write end has to be closed before this read. While it was open, a daemon that
  // died would not bring the end of the pipe, and the read would hang.
  const std::string printed = firstLine(addressPipe[0]);
  ::close(addressPipe[0]);
  // Owned before the check, so that the throw below also stops and reaps the daemon.
  auto daemon = std::make_unique<BackgroundProcess>(pid);
  if (printed.empty()) throw std::runtime_error("dbus-daemon did not come up on " + socket);
  return daemon;
}

// gdbus exits with a status other than 0 on a timeout, and a signal gives -1, so both come back as
// false. A gdbus that cannot be started throws instead.
bool nameAppears(const std::string& address, const std::string& name) {
  // gdbus waits on the bus's own announcement of the new owner, not on a clock.
  BackgroundProcess waiter({"/usr/bin/gdbus", "wait", "--address", address, "--timeout", "10", name}, {});
  return waiter.wait() == 0;
}

}  // namespace

PrivateSystemBus::PrivateSystemBus() {
  // Daemons that drop to a user of their own must still reach the socket.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
  const std::string socket = (dir_.path() / "system_bus_socket").string();
  const std::string config = (dir_.path() / "bus.conf").string();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the daemon reads it.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>system</type><listen>unix:path=" << socket << "</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                           "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                           "</policy></busconfig>\n";
  // `daemon_` is declared after `dir_` and so is destroyed first: the daemon has ended before the
  // folder that holds its socket goes.
  daemon_ = startBusDaemon(config, socket, {});
  address_ = "unix:path=" + socket;
}

bool PrivateSystemBus::waitForName(const std::string& name) const { return nameAppears(address_, name); }

std::unique_ptr<BackgroundProcess> PrivateSystemBus::start(std::vector<std::string> words,
                                                           const std::filesystem::path& log) const {
  return std::make_unique<BackgroundProcess>(std::move(words),
                                             std::vector<std::string>{environmentEntry()}, log);
}

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& home) {
  const std::string socket = (dir_.path() / "session_bus_socket").string();
  const std::string config = (dir_.path() / "bus.conf").string();
  // The system's session services can be started, with the home given instead of the test's.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path=" << socket << "</listen>"
                           "<auth>EXTERNAL</auth><servicedir>/usr/share/dbus-1/services</servicedir>"
                           "<policy context=\"default\"><allow own=\"*\"/><allow send_destination=\"*\"/>"
                           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
  // Services started on demand inherit the daemon's environment, which is why the home is handed
  // to the daemon itself.
  daemon_ = startBusDaemon(config, socket, homeEnvironment(home));
  address_ = "unix:path=" + socket;
}

// HOME alone would not do: XDG variables set in the test's environment take precedence over the
// defaults below HOME.
std::vector<std::string> PrivateSessionBus::homeEnvironment(const std::filesystem::path& home) {
  return {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
          "XDG_CONFIG_HOME=" + (home / ".config").string(), "XDG_CACHE_HOME=" + (home / ".cache").string()};
}

bool PrivateSessionBus::waitForName(const std::string& name) const { return nameAppears(address_, name); }

std::unique_ptr<BackgroundProcess> PrivateSessionBus::start(std::vector<std::string> words,
                                                            const std::vector<std::string>& extraEnv,
                                                            const std::filesystem::path& log) const {
  // The home of the bus is not added here. A program that is to share files with the bus's
  // services gets homeEnvironment() through `extraEnv`.
  std::vector<std::string> env(extraEnv);
  env.push_back(environmentEntry());
  return std::make_unique<BackgroundProcess>(std::move(words), env, log);
}

}  // namespace mirl::test
