#include "platform/linux/file_io/file_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>

namespace mirl {
namespace {

// Reads that met a writer this many times in a row give up; the caller treats the file as
// unreadable for now.
constexpr int readAttempts = 8;

struct OpenFile {
  int fd = -1;
  explicit OpenFile(int value) : fd(value) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
};

FileVersion versionOf(const struct stat& info, std::size_t hash) {
  return FileVersion{info.st_dev,
                     info.st_ino,
                     info.st_size,
                     static_cast<long long>(info.st_mtim.tv_sec),
                     info.st_mtim.tv_nsec,
                     static_cast<long long>(info.st_ctim.tv_sec),
                     info.st_ctim.tv_nsec,
                     hash};
}

bool sameState(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The bytes of the open file from its start; absent on a read error or past `mostBytes`.
std::optional<std::string> readFrom(int fd, std::size_t mostBytes, std::size_t expected) {
  std::string bytes;
  bytes.reserve(expected);
  char chunk[8192];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
    at += n;
    if (bytes.size() > mostBytes) return std::nullopt;
  }
}

std::optional<VersionedBytes> readOpen(int fd, std::size_t mostBytes) {
  for (int attempt = 0; attempt < readAttempts; ++attempt) {
    struct stat before {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
    if (static_cast<std::uintmax_t>(before.st_size) > mostBytes) return std::nullopt;
    auto bytes = readFrom(fd, mostBytes, static_cast<std::size_t>(before.st_size));
    if (!bytes) return std::nullopt;
    struct stat after {};
    if (::fstat(fd, &after) != 0) return std::nullopt;
    // Written to while being read: what was read may be half of each version.
    if (!sameState(before, after) || static_cast<off_t>(bytes->size()) != after.st_size) continue;
    const std::size_t hash = hashOfBytes(*bytes);
    return VersionedBytes{std::move(*bytes), versionOf(after, hash)};
  }
  return std::nullopt;
}

}  // namespace

std::size_t hashOfBytes(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

std::optional<VersionedBytes> readVersioned(const std::filesystem::path& path, std::size_t mostBytes) {
  // Opened without waiting, so that a FIFO in the data cannot hold a request forever.
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) return std::nullopt;
  return readOpen(file.fd, mostBytes);
}

std::optional<FileVersion> versionAt(int folder, const std::string& name) {
  const OpenFile file(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (file.fd < 0) return std::nullopt;
  auto read = readOpen(file.fd, std::numeric_limits<std::size_t>::max());
  if (!read) return std::nullopt;
  return read->version;
}

}  // namespace mirl
