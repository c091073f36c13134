/*
 * Plays a GPS receiver on a Unix socket from a background thread. The constructor binds and
 * listens before it starts the thread, so a client can connect as soon as the object exists. The
 * thread polls the listener and a wake pipe together; with a client connected, the poll timeout
 * doubles as the clock for the next pair of sentences. The destructor writes to the pipe to end
 * that loop. Only connected_ is shared under the lock, for waitForConnection.
 */
#include "nmea_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace mirl::test {
namespace {

// hhmmss.00 and ddmmyy of the current UTC time, as the sentences give it.
std::string utcText(const char* format) {
  const std::time_t seconds = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return; otherwise SIGPIPE would end the whole test process.
    const ssize_t n = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (n <= 0) return;  // GeoClue went away; the test sees that in what it answers
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string nmeaSentence(const std::string& body) {
  unsigned checksum = 0;
  // XOR over the characters between $ and *. For the body "AB", 0x41 ^ 0x42 is 0x03, giving
  // "$AB*03". The cast stops a negative char from sign-extending past two hex digits.
  for (const char c : body) checksum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum);
  return "$" + body + tail;
}

NmeaFeed::NmeaFeed(std::filesystem::path socket, NmeaPosition position, bool silent)
    : socket_(std::move(socket)), position_(std::move(position)), silent_(silent) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equal length is refused too, since strcpy also needs room for the terminating zero.
  if (socket_.native().size() >= sizeof address.sun_path) {
    throw std::runtime_error("socket path too long: " + socket_.string());
  }
  std::strcpy(address.sun_path, socket_.c_str());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 4) != 0) {
    throw std::runtime_error("cannot listen on " + socket_.string() + ": " + std::strerror(errno));
  }
  thread_ = std::thread([this] { serve(); });
}

NmeaFeed::~NmeaFeed() {
  // The thread has to be joined before the descriptors are closed, as it polls them until it sees
  // this byte.
  const char byte = 0;
  [[maybe_unused]] const ssize_t woken = ::write(wake_[1], &byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

bool NmeaFeed::waitForConnection(std::chrono::seconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  // The flag is never cleared, so a connection made before this call, or already dropped again,
  // counts as well.
  return changed_.wait_for(hold, limit, [this] { return connected_; });
}

std::string NmeaFeed::sentences() const {
  // Degrees and minutes run together: 4807.038 is 48 + 7.038/60 = 48.1173 degrees, and 01131.000
  // is 11 + 31/60 = 11.516667.
  const NmeaPosition& p = position_;
  const std::string time = utcText("%H%M%S.00");
  return nmeaSentence("GPGGA," + time + "," + p.latitude + "," + p.latitudeHemisphere + "," +
                      p.longitude + "," + p.longitudeHemisphere + ",1,08," + p.hdop + "," +
                      p.altitude + ",M,46.9,M,,") +
         nmeaSentence("GPRMC," + time + ",A," + p.latitude + "," + p.latitudeHemisphere + "," +
                      p.longitude + "," + p.longitudeHemisphere + ",000.0,000.0," +
                      utcText("%d%m%y") + ",003.1,W");
}

void NmeaFeed::serve() {
  // GeoClue connects anew whenever its source starts again; the newest connection is fed.
  int client = -1;
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A receiver's pace, not a synchronisation: the tests wait on what GeoClue answers.
    const int ready = ::poll(waits, 2, client >= 0 ? 1000 : -1);
    // A timeout returns 0 and falls through to the write below; only a poll error or the wake byte
    // ends the loop.
    if (ready < 0 || (waits[1].revents & POLLIN) != 0) break;
    if ((waits[0].revents & POLLIN) != 0) {
      const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted >= 0) {
        if (client >= 0) ::close(client);
        client = accepted;
        std::lock_guard<std::mutex> hold(lock_);
        connected_ = true;
        changed_.notify_all();
      }
    }
    // Reached in the same pass as the accept, which is why a new client gets its first sentences
    // without waiting a second.
    if (client >= 0 && !silent_) writeAll(client, sentences());
  }
  if (client >= 0) ::close(client);
}

}  // namespace mirl::test
