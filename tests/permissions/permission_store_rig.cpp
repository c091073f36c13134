#include "permission_store_rig.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <regex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "shell_command.h"

namespace mirl::test {
namespace {

const std::filesystem::path storeProgram = "/usr/libexec/xdg-permission-store";
// Begins with a space because it is appended directly to the quoted bus address.
const std::string storeDestination =
    " --dest org.freedesktop.impl.portal.PermissionStore --object-path /org/freedesktop/impl/portal/PermissionStore";

// Waits for process `pid` (not a child of ours) to end, on the kernel's word.
void waitForExit(pid_t pid) {
  // waitpid works only for children, but a pidfd can be opened for another process and becomes
  // readable when that process ends.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return;  // already gone
  pollfd watched{fd, POLLIN, 0};
  ::poll(&watched, 1, -1);
  ::close(fd);
}

}  // namespace

// Names the first program that is missing. Ask this before building a rig, since the constructor
// does not check.
std::string PermissionStoreRig::missingPrerequisite() {
  if (!std::filesystem::exists(storeProgram)) return storeProgram.string() + " is missing (xdg-desktop-portal)";
  if (!std::filesystem::exists("/usr/bin/dbus-daemon")) return "dbus-daemon is missing";
  if (!std::filesystem::exists("/usr/bin/gdbus")) return "gdbus is missing";
  return {};
}

// The members' order matters: the folders exist before the bus starts, and destruction runs in
// reverse, so the dialog goes first, then the bus, then the folders.
PermissionStoreRig::PermissionStoreRig(bool withDialog) : bus_(home_.path()) {
  // Both folders are made even without a dialog, so the search paths given to the helper lead to
  // empty folders instead of the machine's own portal setup.
  std::filesystem::create_directories(scratch_.path() / "portals");
  std::filesystem::create_directories(scratch_.path() / "config");
  if (!withDialog) return;
  // UseIn has to match the desktop name in portalSearch() and helperEnvironment(), and DBusName
  // the name the dialog process is told to own.
  std::ofstream(scratch_.path() / "portals" / "mirltest.portal")
      << "[portal]\nDBusName=" << dialogName << "\nInterfaces=org.freedesktop.impl.portal.Access;\nUseIn=mirltest\n";
  dialog_ = bus_.start({MIRL_ACCESS_DIALOG_SERVICE, bus_.address(), dialogName, scratch_.path().string()}, {},
                       scratch_.path() / "dialog.log");
  // The dialog process asks for its name after registering its object, so once the name is there
  // the dialog can be called.
  if (!bus_.waitForName(dialogName)) throw std::runtime_error("the stand-in access dialog did not start");
}

// Gives in-process code the same places and desktop name that helperEnvironment() gives a helper
// through variables; keep the two in step.
PortalSearch PermissionStoreRig::portalSearch() const {
  return PortalSearch{scratch_.path() / "portals", {scratch_.path() / "config"}, {"mirltest"}};
}

// Helpers with different data homes still share this bus, and with it the store and its answers.
std::map<std::string, std::string> PermissionStoreRig::helperEnvironment(const std::filesystem::path& dataHome) const {
  return {{"XDG_DATA_HOME", dataHome.string()},
          {"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
          {"XDG_DESKTOP_PORTAL_DIR", (scratch_.path() / "portals").string()},
          {"XDG_CONFIG_HOME", (scratch_.path() / "config").string()},
          {"XDG_CONFIG_DIRS", (scratch_.path() / "config").string()},
          {"XDG_CURRENT_DESKTOP", "mirltest"}};
}

// Replaces the whole file. The dialog reads it at each call, so the new answer holds from the next
// dialog on.
void PermissionStoreRig::answerWith(const std::string& answer) {
  std::ofstream(scratch_.path() / "answer") << answer << "\n";
}

// Before the first dialog there is no file, and the result is empty.
std::vector<nlohmann::json> PermissionStoreRig::dialogs() const {
  std::vector<nlohmann::json> calls;
  std::ifstream in(scratch_.path() / "calls.jsonl");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) calls.push_back(nlohmann::json::parse(line));
  return calls;
}

// `arguments` goes into the shell command as it is, so callers must quote whatever needs it.
std::string PermissionStoreRig::storeCall(const std::string& method, const std::string& arguments) const {
  return runShell("gdbus call --address " + shellQuoted(bus_.address()) + storeDestination +
                      " --method org.freedesktop.impl.portal.PermissionStore." + method + " " + arguments,
                  scratch_.path());
}

std::vector<std::string> PermissionStoreRig::storedWords(const std::string& kind) const {
  // An entry that is missing is an error of the store: "not found" is an empty answer here.
  const std::string output =
      runShell("gdbus call --address " + shellQuoted(bus_.address()) + storeDestination +
                   " --method org.freedesktop.impl.portal.PermissionStore.Lookup mirl " + shellQuoted(kind) +
                   " 2>&1 || true",
               scratch_.path());
  // ({'app.mirl.mac-helper': ['authorized']}, <byte 0x00>)
  const std::regex app("'" + std::regex_replace(std::string(appId), std::regex("\\."), "\\.") + "': \\[([^\\]]*)\\]");
  std::smatch found;
  std::vector<std::string> words;
  if (!std::regex_search(output, found, app)) return words;
  // A copy that outlives the loop, because the iterator keeps pointing into it. For the output
  // shown above it holds 'authorized' with its quotes, and the second expression takes out the
  // bare word. A missing entry and an empty list both give no words.
  const std::string list = found[1];
  const std::regex word("'([^']*)'");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back((*it)[1]);
  return words;
}

void PermissionStoreRig::storeFromOutside(const std::string& kind, const std::string& word) const {
  // The argument `true` lets the store create the table if it does not exist yet. The word travels
  // as a one-element array in GVariant text, such as ['denied'].
  storeCall("SetPermission", "mirl true " + shellQuoted(kind) + " " + appId + " " + shellQuoted("['" + word + "']"));
}

void PermissionStoreRig::deleteFromOutside(const std::string& kind) const {
  // The way the README tells the person to take an answer back.
  if (std::filesystem::exists("/usr/bin/flatpak")) {
    // The variable is set for this command alone, so flatpak reaches the rig's bus and not the
    // session of whoever runs the tests.
    runShell("DBUS_SESSION_BUS_ADDRESS=" + shellQuoted(bus_.address()) + " flatpak permission-remove mirl " +
                 shellQuoted(kind),
             scratch_.path());
    return;
  }
  // Like the flatpak command, this removes the whole entry, for all apps in it.
  storeCall("Delete", "mirl " + shellQuoted(kind));
}

// The store must be running already: with no owner for the name the bus returns an error and the
// assertion fails. The assertion only leaves this function, so the calling test goes on.
void PermissionStoreRig::restartStore() const {
  const std::string output = runShell(
      "gdbus call --address " + shellQuoted(bus_.address()) +
          " --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus"
          " --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.impl.portal.PermissionStore",
      scratch_.path());
  std::smatch found;
  ASSERT_TRUE(std::regex_search(output, found, std::regex("\\(uint32 ([0-9]+),\\)"))) << output;
  const pid_t pid = static_cast<pid_t>(std::stol(found[1]));
  ::kill(pid, SIGTERM);  // the store the bus started for this rig
  // Both waits are needed so that the next call cannot reach the old process. NameHasOwner is
  // answered by the bus itself and does not start the store again.
  waitForExit(pid);
  // The bus drops the name once it sees the connection closed; asked until it has.
  while (runShell("gdbus call --address " + shellQuoted(bus_.address()) +
                      " --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus"
                      " --method org.freedesktop.DBus.NameHasOwner org.freedesktop.impl.portal.PermissionStore",
                  scratch_.path())
             .find("true") != std::string::npos) {
  }
}

StoreCallCounter::StoreCallCounter(const PermissionStoreRig& rig, std::string method)
    : rig_(rig), method_(std::move(method)) {
  // The rule matches all calls to the store's interface, not just `method`, because count() has to
  // see its own List call in the log.
  monitor_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"/usr/bin/dbus-monitor", "--address", rig.bus().address(),
                               "type='method_call',interface='org.freedesktop.impl.portal.PermissionStore'"},
      std::vector<std::string>{}, dir_.path() / "monitor.log");
  // The monitor's own name is taken from it once it watches: from then on every call shows.
  while (log().find("member=NameLost") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the pace of looking, not a limit
}

std::string StoreCallCounter::log() const {
  std::ifstream in(dir_.path() / "monitor.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The log keeps the order of the bus, so once the marker shows, the calls before it are in the log
// too. Each count uses a new marker, as older ones are still there. Counting List itself would
// include the markers.
int StoreCallCounter::count() {
  const std::string marker = "marker-" + std::to_string(++markers_);
  rig_.storeCall("List", shellQuoted(marker));
  std::string seen = log();
  // The quotes keep marker-1 from matching inside marker-10.
  while (seen.find("\"" + marker + "\"") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the pace of looking, not a limit
    seen = log();
  }
  int calls = 0;
  // The line end keeps a longer method name with the same beginning from being counted.
  const std::string header = "member=" + method_ + "\n";
  for (std::size_t at = seen.find(header); at != std::string::npos; at = seen.find(header, at + 1)) ++calls;
  return calls;
}

}  // namespace mirl::test
