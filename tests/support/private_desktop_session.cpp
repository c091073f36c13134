/*
 * Starts a dbus-daemon of its own in temporary folders and hands out the environment that leads
 * programs to it. The constructor writes the bus configuration, starts the daemon and blocks until
 * it prints its address, so a finished object has a listening bus. The destructor finds the
 * processes started from the bus by that address in their environment, stops them, and then stops
 * the bus. A process may also adopt the session, which changes its own environment and how it
 * treats SIGTERM at the end.
 */
#include "private_desktop_session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace mirl::test {
namespace fs = std::filesystem;

namespace {

// Everything up to the first line feed on `fd`.
std::string firstLine(int fd) {
  // Reads byte by byte so nothing after the line feed is taken. End of stream also ends the line,
  // so a daemon that dies silently gives an empty string.
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

std::string fileText(const fs::path& file) {
  // Reads to the end without asking for a size, since files under /proc report zero. A file that
  // cannot be opened gives empty text.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

PrivateDesktopSession::PrivateDesktopSession() {
  home_ = dir_.path() / "home";
  const fs::path runtime = dir_.path() / "runtime";
  for (const char* sub : {"home", "config", "data", "cache", "runtime"}) fs::create_directories(dir_.path() / sub);
  // The XDG rules want the runtime folder open to its owner alone.
  fs::permissions(runtime, fs::perms::owner_all);
  const std::string socket = (runtime / "bus").string();
  address_ = "unix:path=" + socket;
  environment_ = {{"HOME", home_.string()},
                  {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
                  {"XDG_DATA_HOME", (dir_.path() / "data").string()},
                  {"XDG_CACHE_HOME", (dir_.path() / "cache").string()},
                  {"XDG_RUNTIME_DIR", runtime.string()},
                  {"DBUS_SESSION_BUS_ADDRESS", address_},
                  // Defaults (the default calendar, task list and address book) live in dconf.
                  {"GSETTINGS_BACKEND", "dconf"}};
  const fs::path config = dir_.path() / "session.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path=" << socket << "</listen>"
                           "<auth>EXTERNAL</auth><standard_session_servicedirs/>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  std::vector<std::string> env;
  for (const auto& [name, value] : environment_) env.push_back(name + "=" + value);
  int addressPipe[2];
  if (::pipe2(addressPipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for dbus-daemon");
  // dbus-daemon prints its address once it listens; the activated daemons inherit its
  // environment, and so the temporary folders.
  const fs::path log = dir_.path() / "bus.log";
  ::fcntl(addressPipe[1], F_SETFD, 0);  // the daemon writes to it
  // The shell gets the configuration path as $0 and the pipe's descriptor number as $1. If that is
  // 7, "3>&7" makes descriptor 3 the pipe that --print-address=3 writes to. exec puts the daemon
  // in the shell's place under the same process id.
  daemon_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"/bin/sh", "-c",
                               "exec /usr/bin/dbus-daemon --config-file=\"$0\" --nofork --nopidfile --nosyslog "
                               "--print-address=3 3>&\"$1\"",
                               config.string(), std::to_string(addressPipe[1])},
      env, log);
  ::close(addressPipe[1]);
  // The test's own write end is closed before this read; while it was open, a daemon that failed
  // to start would leave the read waiting for ever.
  const std::string printed = firstLine(addressPipe[0]);
  ::close(addressPipe[0]);
  if (printed.empty()) throw std::runtime_error("dbus-daemon did not come up: " + fileText(log));
}

PrivateDesktopSession::~PrivateDesktopSession() {
  // GLib ends a process whose session bus goes away (dconf's own connection among others);
  // a process that adopted this session is ending when the session goes.
  if (adopted_) ::signal(SIGTERM, SIG_IGN);
  // The activated processes are signalled before the bus goes; `dir_` is a member, so its folders
  // are removed only after this body has run.
  stopActivated();
  daemon_.reset();
}

void PrivateDesktopSession::stopActivated() const {
  // The daemons the bus started carry its address in their environment; nothing else does.
  const std::string mark = "DBUS_SESSION_BUS_ADDRESS=" + address_;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    // After adopt this process may carry the address too, and must not signal itself.
    if (pid == ::getpid()) continue;
    // A process that has ended since the listing, or whose environment may not be read, gives
    // empty text and is passed over.
    const std::string variables = fileText(entry.path() / "environ");
    std::size_t at = 0;
    while (at < variables.size()) {
      const std::size_t next = std::min(variables.find('\0', at), variables.size());
      // Entries are separated by NUL bytes. The address must end there or at a comma, since D-Bus
      // may append ",guid=..." to it; a longer path such as ".../bus2" does not match.
      const bool named = next - at >= mark.size() && variables.compare(at, mark.size(), mark) == 0 &&
                         (next - at == mark.size() || variables[at + mark.size()] == ',');
      if (named) {
        ::kill(pid, SIGTERM);
        break;
      }
      at = next + 1;
    }
  }
}

void PrivateDesktopSession::adopt() const {
  // Tells the destructor to ignore SIGTERM from then on, as this process may have its own
  // connection to the bus.
  adopted_ = true;
  for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
}

PrivateDesktopSession& PrivateDesktopSession::shared() {
  static PrivateDesktopSession session;
  // Initialised once, after `session`, so the environment is set on the first call only and later
  // calls just return the session.
  static const bool adopted = (session.adopt(), true);
  (void)adopted;
  return session;
}

}  // namespace mirl::test
