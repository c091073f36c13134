// A private D-Bus system bus with a real polkit daemon on it, for tests of the polkit backend.
#pragma once

#include <sys/types.h>

#include <string>

#include "helper_process.h"

namespace mirl::test {

// Starts dbus-daemon on a socket in a temporary folder and polkitd attached to it; both are
// stopped (by their process ids) when the object goes.
class PrivateSystemBus {
 public:
  PrivateSystemBus();
  ~PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  // The value for DBUS_SYSTEM_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // Waits until polkit has taken its name on the bus; false if polkitd ended first.
  bool waitForPolkit() const;

 private:
  TempDir dir_;
  std::string address_;
  pid_t bus_ = -1;
  pid_t polkit_ = -1;
};

}  // namespace mirl::test
