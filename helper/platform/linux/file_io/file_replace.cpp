#include "platform/linux/file_io/file_replace.h"

#include <stdio.h>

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

namespace {

// The new bytes of a file in a hidden temporary file beside it (beside the file a link points
// to), written and flushed, with the mode of the file it is to replace. Every step works in the
// one folder opened here, so the temporary file is made, renamed and cleaned up in the same
// place even when a link on the way is changed meanwhile. Whatever is under the temporary name
// when it goes is removed: the new file when it was never put in place, the old one when it
// was swapped out.
class StagedFile {
 public:
  StagedFile(const fs::path& path, std::string_view bytes)
      : target_(linkedFile(path)),
        folderPath_(target_.has_parent_path() ? target_.parent_path() : fs::path(".")),
        folder_(::open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        name_(target_.filename().string()),
        temporary_(temporaryName(name_)),
        file_(-1) {
    if (folder_.fd < 0) fail("cannot open the folder of", target_);
    file_.fd = ::openat(folder_.fd, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file_.fd < 0) fail("cannot create", shownTemporary());
    staged_ = true;
    writeAll(file_.fd, bytes, shownTemporary());
    // A file someone made keeps the permissions they gave it.
    struct stat old {};
    if (::fstatat(folder_.fd, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(file_.fd, old.st_mode & 07777) != 0) {
      fail("cannot set the mode of", shownTemporary());
    }
    if (::fsync(file_.fd) != 0) fail("cannot flush", shownTemporary());
    hash_ = hashOfBytes(bytes);
  }
  ~StagedFile() {
    if (staged_) ::unlinkat(folder_.fd, temporary_.c_str(), 0);
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Renames the new file over the old one.
  void replace() {
    if (::renameat(folder_.fd, temporary_.c_str(), folder_.fd, name_.c_str()) != 0) fail("cannot replace", target_);
    staged_ = false;
  }
  // Puts the new file in place only where no file is; false when one is.
  bool create() {
    if (::renameat2(folder_.fd, temporary_.c_str(), folder_.fd, name_.c_str(), RENAME_NOREPLACE) == 0) {
      staged_ = false;
      return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) fail("cannot create", target_);
    // A file system without the flag: a hard link is made only where no file is either.
    if (::linkat(folder_.fd, temporary_.c_str(), folder_.fd, name_.c_str(), 0) != 0) {
      if (errno == EEXIST) return false;
      fail("cannot create", target_);
    }
    return true;  // the temporary name goes with the destructor
  }
  // Swaps the new file and the old one: the old one is then under the temporary name.
  enum class Swap { swapped, unsupported, gone };
  Swap exchange() {
    if (::renameat2(folder_.fd, temporary_.c_str(), folder_.fd, name_.c_str(), RENAME_EXCHANGE) == 0) {
      return Swap::swapped;
    }
    if (errno == EINVAL || errno == ENOSYS) return Swap::unsupported;
    if (errno == ENOENT) return Swap::gone;  // removed by someone else since it was looked at
    fail("cannot replace", target_);
  }

  int folder() const { return folder_.fd; }
  const std::string& name() const { return name_; }
  const std::string& temporary() const { return temporary_; }
  // The new file's version as it is now: a rename moves its change time on.
  FileVersion version() const {
    struct stat written {};
    if (::fstat(file_.fd, &written) != 0) fail("cannot look at", target_);
    return FileVersion{written.st_dev, written.st_ino, written.st_size,
                       static_cast<long long>(written.st_mtim.tv_sec), written.st_mtim.tv_nsec,
                       static_cast<long long>(written.st_ctim.tv_sec), written.st_ctim.tv_nsec, hash_};
  }

 private:
  fs::path shownTemporary() const { return folderPath_ / temporary_; }

  fs::path target_;
  fs::path folderPath_;
  Descriptor folder_;
  std::string name_;
  std::string temporary_;
  Descriptor file_;
  bool staged_ = false;
  std::size_t hash_ = 0;
};

}  // namespace

void replaceFileAtomically(const fs::path& path, std::string_view bytes) {
  StagedFile staged(path, bytes);
  staged.replace();
  ::fsync(staged.folder());  // best effort, as in syncFolder
}

std::optional<FileVersion> replaceIfUnchanged(const fs::path& path, std::string_view bytes,
                                              const std::optional<FileVersion>& expected) {
  StagedFile staged(path, bytes);
  if (!expected) {
    if (!staged.create()) return std::nullopt;
    ::fsync(staged.folder());
    return staged.version();
  }
  if (versionAt(staged.folder(), staged.name()) != expected) return std::nullopt;
  const auto swap = staged.exchange();
  if (swap == StagedFile::Swap::gone) return std::nullopt;
  if (swap == StagedFile::Swap::unsupported) {
    // Without a swap the window between the look just taken and the rename stays open.
    staged.replace();
    ::fsync(staged.folder());
    return staged.version();
  }
  // What the swap took out must be the version the change was made to; a file another program
  // put there or wrote into meanwhile goes back, and the new one leaves again.
  const auto replaced = versionAt(staged.folder(), staged.temporary());
  if (!replaced || !replaced->sameFileAndBytes(*expected)) {
    if (staged.exchange() != StagedFile::Swap::swapped) fail("cannot put back", path);
    return std::nullopt;
  }
  ::fsync(staged.folder());
  return staged.version();
}

RemoveOutcome removeIfUnchanged(const fs::path& path, const FileVersion& expected) {
  std::error_code error;
  const fs::file_status kind = fs::symlink_status(path, error);
  if (error || !fs::exists(kind)) return RemoveOutcome::gone;
  const fs::path folderPath = path.has_parent_path() ? path.parent_path() : fs::path(".");
  Descriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) fail("cannot open the folder of", path);
  const std::string name = path.filename().string();
  if (fs::is_symlink(kind)) {
    // A link is the tree's own entry: it goes, and what it points to stays.
    if (::unlinkat(folder.fd, name.c_str(), 0) != 0) fail("cannot remove", path);
    ::fsync(folder.fd);
    return RemoveOutcome::removed;
  }
  if (versionAt(folder.fd, name) != expected) return RemoveOutcome::changed;
  // Moved aside first and looked at there, so that a version written in between is not lost.
  const std::string aside = temporaryName(name);
  if (::renameat(folder.fd, name.c_str(), folder.fd, aside.c_str()) != 0) {
    if (errno == ENOENT) return RemoveOutcome::gone;
    fail("cannot remove", path);
  }
  const auto moved = versionAt(folder.fd, aside);
  if (!moved || !moved->sameFileAndBytes(expected)) {
    // Back, unless a newer file took the name meanwhile: then the one moved aside is older still.
    if (::renameat2(folder.fd, aside.c_str(), folder.fd, name.c_str(), RENAME_NOREPLACE) != 0) {
      ::unlinkat(folder.fd, aside.c_str(), 0);
    }
    return RemoveOutcome::changed;
  }
  ::unlinkat(folder.fd, aside.c_str(), 0);
  ::fsync(folder.fd);
  return RemoveOutcome::removed;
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
