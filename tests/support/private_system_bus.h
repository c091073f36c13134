// Private D-Bus buses (a system bus, a session bus) and the daemons a test runs on them, for
// tests of the services the helper speaks to.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "helper_process.h"

namespace mirl::test {

// A program running in the background with its output in a file, stopped (by its process id)
// when the object goes.
class BackgroundProcess {
 public:
  // `extraEnv` entries ("NAME=value") are added to the test's own environment.
  BackgroundProcess(std::vector<std::string> words, const std::vector<std::string>& extraEnv,
                    const std::filesystem::path& log = "/dev/null");
  // Takes charge of a program already started.
  explicit BackgroundProcess(pid_t running) : pid_(running) {}
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the program to end by itself; its exit status, or -1 after a signal.
  int wait();

 private:
  pid_t pid_ = -1;
};

// dbus-daemon on a socket in a temporary folder, with a policy that lets anyone own and reach
// any name; gone with the object.
class PrivateSystemBus {
 public:
  PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  // The value for DBUS_SYSTEM_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // "DBUS_SYSTEM_BUS_ADDRESS=..." for a daemon's environment.
  std::string environmentEntry() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + address_; }
  // Waits until `name` has an owner on the bus; false if it got none within 10 s.
  bool waitForName(const std::string& name) const;
  // Starts a daemon attached to this bus.
  std::unique_ptr<BackgroundProcess> start(std::vector<std::string> words,
                                           const std::filesystem::path& log = "/dev/null") const;

 private:
  TempDir dir_;
  std::string address_;
  std::unique_ptr<BackgroundProcess> daemon_;
};

// dbus-daemon of the session kind on a socket in a temporary folder: anyone may own and reach
// any name, and the system's session services (/usr/share/dbus-1/services) are started on
// demand with HOME and the XDG data, configuration and cache folders under `home`.
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const std::filesystem::path& home);
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // The value for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  std::string environmentEntry() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }
  // HOME and the XDG folders under `home`, as the bus's services see them.
  static std::vector<std::string> homeEnvironment(const std::filesystem::path& home);
  // Waits until `name` has an owner on the bus; false if it got none within 10 s.
  bool waitForName(const std::string& name) const;
  // Starts a program attached to this bus, with `extraEnv` added.
  std::unique_ptr<BackgroundProcess> start(std::vector<std::string> words, const std::vector<std::string>& extraEnv = {},
                                           const std::filesystem::path& log = "/dev/null") const;

 private:
  TempDir dir_;
  std::string address_;
  std::unique_ptr<BackgroundProcess> daemon_;
};

}  // namespace mirl::test
