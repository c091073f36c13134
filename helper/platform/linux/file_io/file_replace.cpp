#include "platform/linux/file_io/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>

namespace mirl {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view temporaryMarker = ".tmp-";
// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int linkHopLimit = 40;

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

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error = errno) {
  throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

std::string temporaryName(const std::string& name) {
  std::random_device entropy;
  return "." + name + std::string(temporaryMarker) + std::to_string(entropy()) +
         std::to_string(entropy());
}

// The file a write to `path` is meant for: `path` itself, or when it is a symbolic link the
// file at the end of its links (which need not exist yet).
fs::path linkedFile(fs::path path) {
  for (int hops = 0;; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    if (hops == linkHopLimit) fail("too many links to follow at", path, ELOOP);
    const fs::path target = fs::read_symlink(path, error);
    if (error) fail("cannot read the link", path, error.value());
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
}

void writeAll(int fd, std::string_view bytes, const fs::path& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write", name);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<std::string> readWholeFile(const fs::path& path, std::size_t mostBytes) {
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

void replaceFileAtomically(const fs::path& path, std::string_view bytes) {
  const fs::path target = linkedFile(path);
  const fs::path folderPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Every step works in the one folder opened here, so the temporary file is made, renamed and
  // cleaned up in the same place even when a link on the way is changed meanwhile.
  Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) fail("cannot open the folder of", target);
  const std::string name = target.filename().string();
  const std::string temporary = temporaryName(name);
  const fs::path shownTemporary = folderPath / temporary;
  Descriptor file(::openat(folder.fd, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.fd < 0) fail("cannot create", shownTemporary);
  try {
    writeAll(file.fd, bytes, shownTemporary);
    // A file someone made keeps the permissions they gave it.
    struct stat old {};
    if (::fstatat(folder.fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(file.fd, old.st_mode & 07777) != 0) {
      fail("cannot set the mode of", shownTemporary);
    }
    if (::fsync(file.fd) != 0) fail("cannot flush", shownTemporary);
    if (::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) fail("cannot replace", target);
  } catch (...) {
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    throw;
  }
  ::fsync(folder.fd);  // best effort, as in syncFolder
}

bool isReplacementTemporary(std::string_view name) {
  const auto marker = name.rfind(temporaryMarker);
  if (name.size() < 2 || name.front() != '.' || marker == std::string_view::npos || marker < 2) return false;
  const std::string_view digits = name.substr(marker + temporaryMarker.size());
  // Two random 32-bit numbers in decimal, one after the other.
  if (digits.size() < 2 || digits.size() > 20) return false;
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

void syncFolder(const fs::path& folder) {
  Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.fd >= 0) ::fsync(handle.fd);  // best effort: some file systems refuse it
}

}  // namespace mirl
