// A private D-Bus session bus with a temporary home, on which the desktop's data server
// (evolution-data-server) and dconf start from their installed service files when first asked.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "helper_process.h"
#include "private_system_bus.h"

namespace mirl::test {

// HOME and the XDG folders are temporary, so the data server keeps its registry, calendars and
// address books there and the person's own stay untouched. Every daemon the bus started is
// stopped (by its process id) with the bus, before the folders go.
class PrivateDesktopSession {
 public:
  PrivateDesktopSession();
  ~PrivateDesktopSession();
  PrivateDesktopSession(const PrivateDesktopSession&) = delete;
  PrivateDesktopSession& operator=(const PrivateDesktopSession&) = delete;

  const std::string& address() const { return address_; }
  const std::filesystem::path& home() const { return home_; }
  // The variables a program reads to use this session: the bus, HOME and the XDG folders.
  const std::map<std::string, std::string>& environment() const { return environment_; }
  // Sets them in this process's own environment, for a test that talks to the data server
  // itself; before anything in the process has read them (GLib keeps the first values).
  void adopt() const;

  // The one session of this test process, started on first use and adopted by it.
  static PrivateDesktopSession& shared();

 private:
  void stopActivated() const;

  TempDir dir_;
  std::filesystem::path home_;
  std::string address_;
  std::map<std::string, std::string> environment_;
  std::unique_ptr<BackgroundProcess> daemon_;
  mutable bool adopted_ = false;
};

}  // namespace mirl::test
