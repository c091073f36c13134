#include "platform/linux/file_io/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>

namespace mirl {
namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

std::string temporaryName(const std::filesystem::path& path) {
  std::random_device entropy;
  return "." + path.filename().string() + ".tmp-" + std::to_string(entropy()) +
         std::to_string(entropy());
}

}  // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::size_t mostBytes) {
  // Opened without waiting, so that a FIFO in the data cannot hold a request forever; only a
  // regular file is read.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) return std::nullopt;
  struct stat kind {};
  if (::fstat(file.fd, &kind) != 0 || !S_ISREG(kind.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(kind.st_size) > mostBytes) return std::nullopt;
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;  // EISDIR and friends
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (bytes.size() > mostBytes) return std::nullopt;  // it grew while being read
  }
}

void replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temporary = path.parent_path() / temporaryName(path);
  Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (file.fd < 0) fail("cannot create", temporary);
  try {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("cannot write", temporary);
      done += static_cast<std::size_t>(n);
    }
    // A file someone kept private stays private: the new one takes the old one's permissions.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(file.fd, old.st_mode & 07777) != 0) {
      fail("cannot set the mode of", temporary);
    }
    if (::fsync(file.fd) != 0) fail("cannot flush", temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace", path);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  syncFolder(path.parent_path());
}

void syncFolder(const std::filesystem::path& folder) {
  Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.fd >= 0) ::fsync(handle.fd);  // best effort: some file systems refuse it
}

}  // namespace mirl
