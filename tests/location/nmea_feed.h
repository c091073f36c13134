// A GPS receiver as GeoClue sees one: NMEA sentences served on a Unix socket it connects to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace mirl::test {

// One position as a receiver reports it.
struct NmeaPosition {
  std::string latitude = "4807.038";    // ddmm.mmm
  std::string latitudeHemisphere = "N";
  std::string longitude = "01131.000";  // dddmm.mmm
  std::string longitudeHemisphere = "E";
  std::string hdop = "8.0";             // GeoClue reads its accuracy from this
  std::string altitude = "545.4";       // metres
};

// Listens from construction on (GeoClue connects when its source starts) and, while a client
// is connected, writes a GGA and an RMC sentence of `position` every second, the first at once;
// a silent feed accepts connections and never writes.
class NmeaFeed {
 public:
  NmeaFeed(std::filesystem::path socket, NmeaPosition position, bool silent = false);
  ~NmeaFeed();
  NmeaFeed(const NmeaFeed&) = delete;
  NmeaFeed& operator=(const NmeaFeed&) = delete;

  const std::filesystem::path& socket() const { return socket_; }
  // True once GeoClue has connected; false if it did not within `limit`.
  bool waitForConnection(std::chrono::seconds limit = std::chrono::seconds(20));

 private:
  void serve();
  std::string sentences() const;  // a GGA and an RMC, stamped now

  std::filesystem::path socket_;
  NmeaPosition position_;
  bool silent_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};  // written to end the accept wait
  std::mutex lock_;
  std::condition_variable changed_;
  bool connected_ = false;
  std::thread thread_;
};

// "$body*hh\r\n" with the NMEA checksum of body.
std::string nmeaSentence(const std::string& body);

}  // namespace mirl::test
