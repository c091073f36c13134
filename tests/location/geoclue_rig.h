// GeoClue 2 run by a test: its own system bus, configuration, NMEA receiver and agent.
#pragma once

#include <memory>
#include <string>

#include "helper_process.h"
#include "nmea_feed.h"
#include "private_system_bus.h"

namespace mirl::test {

struct GeoClueRigSetup {
  bool helperAllowed = true;  // the configuration's word on mirl-mac-helper
  bool withAgent = true;      // the demo agent registers, as a desktop shell would
  bool silentReceiver = false;
  NmeaPosition position;
};

// A fresh daemon for every rig: GeoClue keeps the last fix across clients, and 2.6 reads an
// NMEA socket only until the first client that used it stops. It runs as root in
// a mount namespace of its own where a configuration in the rig's folder is bound over
// /etc/geoclue/geoclue.conf (the only file it reads), so the machine's own stays untouched.
// Only the NMEA source is on; it reads the rig's receiver.
class GeoClueRig {
 public:
  // Why GeoClue cannot run here (not root, a program missing, no mount namespaces); empty when
  // it can.
  static std::string missingPrerequisite();

  explicit GeoClueRig(GeoClueRigSetup setup = {});

  const PrivateSystemBus& bus() const { return bus_; }
  NmeaFeed& receiver() { return *receiver_; }
  // Whether GeoClue took its name on the bus (within 10 s of starting).
  bool ready() const { return ready_; }
  // What GeoClue wrote, for a failure's message.
  std::string daemonLog() const;

 private:
  TempDir dir_;
  PrivateSystemBus bus_;
  std::unique_ptr<NmeaFeed> receiver_;
  std::unique_ptr<BackgroundProcess> geoclue_;
  std::unique_ptr<BackgroundProcess> agent_;
  bool ready_ = false;
};

}  // namespace mirl::test
