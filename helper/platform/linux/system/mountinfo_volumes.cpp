/*
 * Turns the mount table into a list of volumes with their capacity, label and device facts.
 * mountedVolumes parses each line, drops hidden mounts and keeps the last mount on each point;
 * only then does it ask capacity_ about those left. Resources and file-system data are filled in
 * only when that reader answers. Labels come from udev's links and device facts from sysfs, both
 * looked up below root_, whereas capacity_ gets the mount point as the table gives it, without
 * root_ in front.
 */
#include "platform/linux/system/mountinfo_volumes.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

namespace mirl {
namespace {

namespace fs = std::filesystem;

// Compared with the whole type name. The array size must follow the list: too small does not
// compile, too large adds empty names that would match an empty type. tmpfs is not listed, so one
// mounted at /tmp still shows as a volume.
constexpr std::array<std::string_view, 25> kPseudoTypes = {
    "proc", "sysfs", "cgroup", "cgroup2", "devtmpfs", "devpts", "securityfs", "debugfs",
    "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "autofs",
    "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "ramfs", "fuse.gvfsd-fuse",
    "fuse.portal", "nfsd"};

// A type listed here makes the volume non-local and skips the block device lookup.
constexpr std::array<std::string_view, 12> kNetworkTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ceph", "glusterfs", "afs", "9p", "fuse.sshfs",
    "davfs", "fuse.davfs2"};

// The slash after the folder is needed: "/run/user" is under "/run", but "/runtime" is not. The
// size test comes first so that path[folder.size()] is in range.
bool under(std::string_view path, std::string_view folder) {
  return path == folder || (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
                            path[folder.size()] == '/');
}

// mountinfo writes blanks, tabs, line feeds and backslashes as three octal digits.
std::string unescapeOctal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string_view digits = text.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. A backslash without three octal digits
        // after it is kept as it stands.
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// udev writes unsafe characters of labels as \xHH.
std::string unescapeHex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits are checked before std::stoi, which would throw on anything else. "\x20" becomes
    // character 32, a blank.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

// A file that is missing or cannot be read gives an empty string, so the comparisons in blockFacts
// simply come out false.
std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string formatDescription(const std::string& type) {
  static const std::vector<std::pair<std::string_view, std::string_view>> kNames = {
      {"ext2", "Linux ext2"}, {"ext3", "Linux ext3"}, {"ext4", "Linux ext4"}, {"btrfs", "Btrfs"},
      {"xfs", "XFS"}, {"zfs", "ZFS"}, {"f2fs", "F2FS"}, {"vfat", "MS-DOS (FAT)"},
      {"exfat", "ExFAT"}, {"ntfs", "NTFS"}, {"ntfs3", "NTFS"}, {"fuseblk", "FUSE"},
      {"iso9660", "ISO 9660"}, {"udf", "UDF"}, {"hfsplus", "Mac OS Extended"}, {"apfs", "APFS"},
      {"nfs", "NFS"}, {"nfs4", "NFS"}, {"cifs", "SMB"}, {"smb3", "SMB"}, {"tmpfs", "Memory (tmpfs)"},
      {"overlay", "Overlay"}, {"squashfs", "SquashFS"}, {"erofs", "EROFS"}};
  for (const auto& [name, description] : kNames) {
    if (name == type) return std::string(description);
  }
  return "";
}

// The block device behind a mount, as /sys describes it.
struct BlockFacts {
  bool removable = false;
  bool usb = false;
  bool encrypted = false;
};

std::optional<BlockFacts> blockFacts(const fs::path& root, const std::string& deviceNumber) {
  std::error_code error;
  // The entry is a link such as 8:1 that resolves to the device's real directory. Mounts without a
  // block device, such as tmpfs, have no entry and end here.
  fs::path device = fs::canonical(root / "sys/dev/block" / deviceNumber, error);
  if (error) return std::nullopt;
  BlockFacts facts;
  // Read before the walk below, because the uuid belongs to the mapped device and `device` is
  // about to move down to what it sits on.
  facts.encrypted = firstLine(device / "dm/uuid").rfind("CRYPT-", 0) == 0;
  // A mapped device (dm-crypt, LVM) sits on another one; follow it down to the disk.
  for (int depth = 0; depth < 4; ++depth) {
    fs::path next;
    fs::directory_iterator slave(device / "slaves", error);
    // Only the first entry is followed when a device sits on several. Having no slaves folder is
    // the normal end of the walk; the depth limit bounds it at four steps.
    if (!error && slave != fs::directory_iterator()) next = fs::canonical(slave->path(), error);
    if (next.empty() || error) break;
    device = next;
  }
  // A partition's directory lies inside its disk's (sda/sda1), and it is the disk's directory that
  // has the "removable" file.
  if (fs::exists(device / "partition", error)) device = device.parent_path();
  facts.removable = firstLine(device / "removable") == "1";
  // Works because `device` is a resolved path, which names the buses on the way to the disk, as in
  // "/usb1/".
  facts.usb = device.string().find("/usb") != std::string::npos;
  return facts;
}

// The file-system label of a /dev source, from udev's by-label links.
std::optional<std::string> volumeLabel(const fs::path& root, const std::string& source) {
  if (source.rfind("/dev/", 0) != 0) return std::nullopt;
  std::error_code error;
  // The leading slash has to go: appending an absolute path with / would replace root, and a
  // fixture tree would be bypassed.
  const fs::path device = fs::canonical(root / source.substr(1), error);
  if (error) return std::nullopt;
  for (fs::directory_iterator it(root / "dev/disk/by-label", error), end; !error && it != end; it.increment(error)) {
    // Kept apart from `error`, which the loop condition tests, so that one dangling link is
    // skipped and does not end the search.
    std::error_code linkError;
    if (fs::canonical(it->path(), linkError) == device && !linkError) {
      return unescapeHex(it->path().filename().string());
    }
  }
  return std::nullopt;
}

// Compares whole items, so "ro" is not found in "relatime" or "errors=remount-ro".
bool hasOption(const std::string& options, std::string_view option) {
  std::stringstream list(options);
  std::string item;
  while (std::getline(list, item, ',')) {
    if (item == option) return true;
  }
  return false;
}

}  // namespace

std::optional<VolumeCapacity> statvfsCapacity(const std::string& mountPoint) {
  struct statvfs info {};
  if (::statvfs(mountPoint.c_str(), &info) != 0) return std::nullopt;
  // f_blocks and f_bavail count units of f_frsize; f_bsize stands in when that is 0. 1000 blocks
  // of 4096 give 4096000 bytes.
  const auto unit = static_cast<std::int64_t>(info.f_frsize != 0 ? info.f_frsize : info.f_bsize);
  return VolumeCapacity{static_cast<std::int64_t>(info.f_blocks) * unit,
                        static_cast<std::int64_t>(info.f_bavail) * unit, (info.f_flag & ST_RDONLY) != 0};
}

std::optional<MountinfoEntry> parseMountinfoLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  // The number of optional fields before "-" varies, so type and source are found from the
  // separator. In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it has index 7, with ext4 and
  // /dev/sda1 after it. At least six fields must precede it, as index 5 is read, and two must
  // follow. Unescaping waits until after the split, or a blank in a path would cut the field in
  // two.
  const auto separator = std::find(fields.begin(), fields.end(), "-");
  const auto before = separator - fields.begin();
  if (separator == fields.end() || before < 6 || fields.end() - separator < 3) return std::nullopt;
  return MountinfoEntry{fields[2], unescapeOctal(fields[4]), fields[5], unescapeOctal(*(separator + 1)),
                        unescapeOctal(*(separator + 2))};
}

bool isHiddenMount(const MountinfoEntry& entry) {
  const std::string& type = entry.fileSystemType;
  if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end()) return true;
  for (std::string_view system : {"/proc", "/sys", "/dev", "/run"}) {
    if (under(entry.mountPoint, system)) return true;
  }
  return type.rfind("fuse.", 0) == 0 && type.find("gvfs") != std::string::npos;
}

MountinfoVolumes::MountinfoVolumes(fs::path root, CapacityReader capacity)
    : root_(std::move(root)), capacity_(std::move(capacity)) {}

std::optional<std::vector<MountedVolume>> MountinfoVolumes::mountedVolumes() {
  std::ifstream in(root_ / "proc/self/mountinfo");
  // No readable mount table gives nullopt, which callers can tell from an empty list.
  if (!in) return std::nullopt;
  std::vector<MountinfoEntry> entries;
  for (std::string line; std::getline(in, line);) {
    std::optional<MountinfoEntry> entry = parseMountinfoLine(line);
    if (!entry || isHiddenMount(*entry)) continue;
    // A later mount on the same point hides the earlier one.
    std::erase_if(entries, [&](const MountinfoEntry& seen) { return seen.mountPoint == entry->mountPoint; });
    // The newer mount goes to the end, so the list follows the order of the surviving mounts.
    entries.push_back(std::move(*entry));
  }

  std::vector<MountedVolume> volumes;
  for (const MountinfoEntry& entry : entries) {
    MountedVolume volume{entry.mountPoint, std::nullopt, std::nullopt};
    const std::optional<VolumeCapacity> capacity = capacity_(entry.mountPoint);
    // A mount whose capacity cannot be read is still listed, with its mount point alone.
    if (capacity) {
      const bool network = std::find(kNetworkTypes.begin(), kNetworkTypes.end(), entry.fileSystemType) !=
                           kNetworkTypes.end();
      VolumeResources values;
      values.name = volumeLabel(root_, entry.source);
      values.totalCapacity = capacity->totalBytes;
      values.availableCapacity = capacity->availableBytes;
      // Either the file system itself or just this mount of it can be read-only.
      values.isReadOnly = capacity->readOnly || hasOption(entry.options, "ro");
      values.isLocal = !network;
      values.isRootFileSystem = entry.mountPoint == "/";
      values.localizedFormatDescription = formatDescription(entry.fileSystemType);
      if (!network) {
        // Without block facts these four values are not assigned, so "unknown" is not reported as
        // "no".
        if (const std::optional<BlockFacts> block = blockFacts(root_, entry.deviceNumber)) {
          values.isInternal = !block->removable && !block->usb;
          values.isEjectable = block->removable || block->usb;
          values.isRemovable = block->removable;
          values.isEncrypted = block->encrypted;
        }
      }
      volume.resources = std::move(values);
      volume.fileSystem = FileSystemStat{entry.fileSystemType, entry.source};
    }
    volumes.push_back(std::move(volume));
  }
  return volumes;
}

}  // namespace mirl
