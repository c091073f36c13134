/*
 * Runs a real GeoClue daemon for a test, on a bus of its own and with a configuration written for
 * that one run. The constructor works in a fixed order: configuration file, receiver socket,
 * daemon, then the agent once the bus name has appeared. The daemon's shell command needs the
 * first two, as it mounts the file over the system one and passes the socket to GeoClue. The
 * constructor repeats none of the checks in missingPrerequisite, so a test asks that first and
 * ready() afterwards.
 */
#include "geoclue_rig.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace mirl::test {
namespace {

constexpr const char* daemonPath = "/usr/libexec/geoclue";
constexpr const char* agentPath = "/usr/libexec/geoclue-2.0/demos/agent";
constexpr const char* systemConfig = "/etc/geoclue/geoclue.conf";

std::string configuration(bool helperAllowed) {
  return std::string(
             "[agent]\n"
             "whitelist=geoclue-demo-agent\n"
             "[network-nmea]\nenable=true\n"
             "[3g]\nenable=false\n"
             "[cdma]\nenable=false\n"
             "[modem-gps]\nenable=false\n"
             // 2.6 still asks its web service for a GeoIP fix: a port nothing listens on
             // keeps that off the network and out of the answers.
             "[wifi]\nenable=false\nurl=http://127.0.0.1:9/\n"
             "[compass]\nenable=false\n"
             "[mirl-mac-helper]\nallowed=") +
         (helperAllowed ? "true" : "false") + "\nsystem=false\nusers=\n";
}

}  // namespace

std::string GeoClueRig::missingPrerequisite() {
  for (const char* program : {daemonPath, agentPath, "/usr/bin/unshare", "/usr/bin/dbus-daemon"}) {
    if (::access(program, X_OK) != 0) {
      return std::string(program) + " is not installed (./scripts/install-deps installs it)";
    }
  }
  if (::access(systemConfig, R_OK) != 0) return std::string(systemConfig) + " is missing";
  if (::geteuid() != 0) return "GeoClue's test configuration is bound in a mount namespace, which needs root";
  // Being root is not enough where mounting is restricted, as in many containers, so a harmless
  // command tries the namespace for real.
  BackgroundProcess probe({"/usr/bin/unshare", "--mount", "/bin/true"}, {});
  if (probe.wait() != 0) return "unshare --mount does not work here";
  return "";
}

GeoClueRig::GeoClueRig(GeoClueRigSetup setup) {
  const std::filesystem::path config = dir_.path() / "geoclue.conf";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the daemon can read it.
  std::ofstream(config) << configuration(setup.helperAllowed);
  receiver_ = std::make_unique<NmeaFeed>(dir_.path() / "nmea.sock", setup.position,
                                         setup.silentReceiver);
  // -t 0: never leave for idleness between cases' clients.
  geoclue_ = bus_.start({"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c",
                         "mount --bind \"$0\" /etc/geoclue/geoclue.conf && exec " +
                             std::string(daemonPath) + " -t 0 -u \"$1\"",
                         config.string(), receiver_->socket().string()},
                        dir_.path() / "geoclue.log");
  // On a timeout this stays false and no agent is started; the constructor does not throw.
  ready_ = bus_.waitForName("org.freedesktop.GeoClue2");
  // The agent looks for GeoClue as it starts, so it comes second.
  if (ready_ && setup.withAgent) agent_ = bus_.start({agentPath}, dir_.path() / "agent.log");
}

std::string GeoClueRig::daemonLog() const {
  std::ifstream log(dir_.path() / "geoclue.log");
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

}  // namespace mirl::test
