// Volume objects from the system's values, and the mountinfo backend over fixture trees.
#include "files/volumes.h"

#include <gtest/gtest.h>

#include <map>

#include "bridge/helper_error.h"
#include "fixture_tree.h"
#include "platform/linux/system/mountinfo_volumes.h"

namespace mirl {
namespace {

// Hands out a fixed list; nullopt plays a system that could not list its volumes, which differs
// from an empty list.
class ListedVolumes final : public VolumeSource {
 public:
  explicit ListedVolumes(std::optional<std::vector<MountedVolume>> volumes) : volumes_(std::move(volumes)) {}
  std::optional<std::vector<MountedVolume>> mountedVolumes() override { return volumes_; }

 private:
  std::optional<std::vector<MountedVolume>> volumes_;
};

// With no resource values the name is taken from the last part of the mount point, even with a
// slash at its end, while mountPoint keeps that slash. isLocal is the one flag that defaults to
// true.
TEST(VolumeObject, UnknownValuesTakeTheirDefaults) {
  const MountedVolume bare{"/media/usb stick/", VolumeResources{}, std::nullopt};
  EXPECT_EQ(*volumeObject(bare), Json::parse(R"({
    "name":"usb stick","mountPoint":"/media/usb stick/","fileSystem":"unknown","format":"",
    "totalBytes":0,"freeBytes":0,"usedBytes":0,"device":"","isRoot":false,"isInternal":false,
    "isLocal":true,"isEjectable":false,"isRemovable":false,"isReadOnly":false,"isEncrypted":false})"));
}

// The missing third value stands for a failed statfs. The description then fills both fileSystem
// and format, and device stays empty because nothing else supplies it.
TEST(VolumeObject, FormatDescriptionStandsInWhenStatfsFails) {
  VolumeResources values;
  values.localizedFormatDescription = "APFS";
  values.name = "Data";
  const Json object = *volumeObject({"/Volumes/Data", values, std::nullopt});
  EXPECT_EQ(object["fileSystem"], "APFS");
  EXPECT_EQ(object["format"], "APFS");
  EXPECT_EQ(object["device"], "");
  EXPECT_EQ(object["name"], "Data");
}

// Used bytes are the total minus the free bytes chosen for the reply: 1000 - 400 = 600, not 1000 -
// 300.
TEST(VolumeObject, CapacitiesPreferImportantUsageAndNeverGoNegative) {
  VolumeResources values;
  values.totalCapacity = 1000;
  values.availableCapacity = 300;
  values.availableCapacityForImportantUsage = 400;
  Json object = *volumeObject({"/", values, FileSystemStat{"ext4", "/dev/sda1"}});
  EXPECT_EQ(object["freeBytes"], 400);
  EXPECT_EQ(object["usedBytes"], 600);
  EXPECT_EQ(object["fileSystem"], "ext4");
  EXPECT_EQ(object["device"], "/dev/sda1");

  // Without the important-usage figure the plain available capacity is used.
  values.availableCapacityForImportantUsage.reset();
  EXPECT_EQ((*volumeObject({"/", values, std::nullopt}))["freeBytes"], 300);
  // More free than total would give 1000 - 5000 = -4000; the result is held at 0.
  values.availableCapacity = 5000;
  EXPECT_EQ((*volumeObject({"/", values, std::nullopt}))["usedBytes"], 0);
}

// /b has no resource values and is skipped without ending the list or changing the order of the
// others. A missing list is an error, so a caller can tell it from a machine with no volumes.
TEST(VolumeList, LeavesOutUnreadableVolumesAndFailsWithoutAList) {
  ListedVolumes some(std::vector<MountedVolume>{{"/a", VolumeResources{}, std::nullopt},
                                                {"/b", std::nullopt, std::nullopt},
                                                {"/c", VolumeResources{}, std::nullopt}});
  const Json list = volumeList(some);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["mountPoint"], "/a");
  EXPECT_EQ(list[1]["mountPoint"], "/c");

  ListedVolumes none(std::nullopt);
  try {
    volumeList(none);
    // Reached only when volumeList returns instead of throwing.
    ADD_FAILURE();
  } catch (const HelperError& error) {
    EXPECT_EQ(error.code, code::executionFailed);
    EXPECT_EQ(error.message, "macOS did not return the mounted volumes");
  }
}

// The kernel writes a space in a path as the octal escape \040. The number of optional fields such
// as shared:5 varies, so the type and source are found after the lone "-". The options kept are
// those of the mount, not the rw,uid=1000 of the file system behind it.
TEST(MountinfoLine, UnescapesFieldsAndSkipsOptionalOnes) {
  const auto entry = parseMountinfoLine(
      "36 35 8:17 / /media/My\\040Disk rw,nosuid shared:5 master:1 - vfat /dev/sdb1 rw,uid=1000");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->deviceNumber, "8:17");
  EXPECT_EQ(entry->mountPoint, "/media/My Disk");
  EXPECT_EQ(entry->options, "rw,nosuid");
  EXPECT_EQ(entry->fileSystemType, "vfat");
  EXPECT_EQ(entry->source, "/dev/sdb1");
  EXPECT_FALSE(parseMountinfoLine("garbage line"));
}

// Lays out a fake root with a mount table, the sysfs block devices it refers to and a few device
// nodes. Tests read it through tree.root(), and may rewrite files before they build a source.
class MountinfoVolumesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third column is the device number that leads into sys/dev/block, and the fifth is the
    // mount point. Beside the ordinary mounts there is a pseudo file system (/proc), one under
    // /run, one whose capacity the tests refuse (/gone), and a second mount on /media/STICK that
    // covers the first.
    tree.write("proc/self/mountinfo",
               "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
               "28 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
               "29 28 0:26 / /run/user/1000 rw - tmpfs tmpfs rw\n"
               "30 28 8:17 / /media/STICK rw,nosuid - vfat /dev/sdb1 rw\n"
               "31 28 254:1 / /secret ro,relatime - ext4 /dev/mapper/vault ro\n"
               "32 28 0:40 / /net/share rw - nfs4 server:/export rw\n"
               "33 28 0:41 / /gone rw - ext4 /dev/sdc1 rw\n"
               "34 28 8:3 / /media/STICK rw - ext4 /dev/sda3 rw\n");
    // An internal disk with a partition, a USB stick, and dm-crypt over the internal disk.
    tree.write("sys/devices/pci0/sda/removable", "0\n");
    // Partitions have no removable file of their own; the flag is in the disk's folder above, so
    // the reader has to go up from sda2 to sda.
    tree.write("sys/devices/pci0/sda/sda2/partition", "2\n");
    tree.write("sys/devices/pci0/sda/sda3/partition", "3\n");
    tree.write("sys/devices/pci0/usb1/sdb/removable", "1\n");
    tree.write("sys/devices/pci0/usb1/sdb/sdb1/partition", "1\n");
    // The CRYPT- prefix marks the mapping as encrypted, and the slaves link leads to the disk
    // below it. Without that link nothing would tie /secret to the internal disk.
    tree.write("sys/devices/virtual/dm-0/dm/uuid", "CRYPT-LUKS2-abc-vault\n");
    tree.link("sys/devices/virtual/dm-0/slaves/sda2", "../../../pci0/sda/sda2");
    // These links turn a device number from the mount table into a device folder, as 8:2 does into
    // sda2.
    tree.link("sys/dev/block/8:2", "../../devices/pci0/sda/sda2");
    tree.link("sys/dev/block/8:3", "../../devices/pci0/sda/sda3");
    tree.link("sys/dev/block/8:17", "../../devices/pci0/usb1/sdb/sdb1");
    tree.link("sys/dev/block/254:1", "../../devices/virtual/dm-0");
    tree.write("dev/sda2", "");
    tree.write("dev/sdb1", "");
    // udev writes a space in a label as \x20, so this link names sda2 "My Root". The reader
    // matches the label by the link's target, which is why dev/sda2 exists.
    tree.link("dev/disk/by-label/My\\x20Root", "../../sda2");
  }

  // Indexes the volumes by mount point for tests that don't care about order. The callback
  // replaces the real capacity query: 1000 in total and 250 free give 750 used, and nullopt for
  // /gone makes that volume unreadable. The result is a copy, so the source may go out of scope.
  std::map<std::string, Json> volumesByMountPoint() {
    MountinfoVolumes source(tree.root(), [](const std::string& mountPoint) -> std::optional<VolumeCapacity> {
      if (mountPoint == "/gone") return std::nullopt;
      return VolumeCapacity{1000, 250, false};
    });
    std::map<std::string, Json> byMountPoint;
    for (const Json& volume : volumeList(source)) byMountPoint[volume["mountPoint"]] = volume;
    return byMountPoint;
  }

  test::FixtureTree tree;
};

// Builds its own source because the order of the list matters here, which the map of
// volumesByMountPoint would lose.
TEST_F(MountinfoVolumesTest, SkipsPseudoHiddenAndUnreadableMounts) {
  std::vector<std::string> points;
  MountinfoVolumes source(tree.root(), [](const std::string& point) -> std::optional<VolumeCapacity> {
    if (point == "/gone") return std::nullopt;
    return VolumeCapacity{};
  });
  for (const Json& volume : volumeList(source)) points.push_back(volume["mountPoint"]);
  // The later mount on /media/STICK hides the stick and takes its place at the end.
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/secret", "/net/share", "/media/STICK"}));
}

TEST_F(MountinfoVolumesTest, ReadsFlagsFromTheBlockDevices) {
  auto volumes = volumesByMountPoint();
  const Json& root = volumes["/"];
  // The root's name comes from the label link; /secret has no label and falls back to the last
  // part of its path.
  EXPECT_EQ(root["name"], "My Root");
  EXPECT_EQ(root["isRoot"], true);
  EXPECT_EQ(root["isInternal"], true);
  EXPECT_EQ(root["isRemovable"], false);
  EXPECT_EQ(root["device"], "/dev/sda2");
  EXPECT_EQ(root["fileSystem"], "ext4");
  EXPECT_EQ(root["totalBytes"], 1000);
  EXPECT_EQ(root["usedBytes"], 750);

  const Json& secret = volumes["/secret"];
  // Encryption is read from the mapping itself, isInternal from the disk beneath it, and
  // isReadOnly from the ro option in the mount table.
  EXPECT_EQ(secret["isEncrypted"], true);
  EXPECT_EQ(secret["isReadOnly"], true);
  EXPECT_EQ(secret["isInternal"], true);
  EXPECT_EQ(secret["name"], "secret");

  const Json& share = volumes["/net/share"];
  // A network mount has no block device behind it, so it is neither local nor internal, and device
  // shows the server's export as written in the table.
  EXPECT_EQ(share["isLocal"], false);
  EXPECT_EQ(share["isInternal"], false);
  EXPECT_EQ(share["device"], "server:/export");
}

TEST_F(MountinfoVolumesTest, RemovableUsbStickIsEjectable) {
  // Replaces the whole table, since in the one from SetUp the later sda3 mount hides the stick.
  tree.write("proc/self/mountinfo", "30 28 8:17 / /media/STICK rw,nosuid - vfat /dev/sdb1 rw\n");
  auto volumes = volumesByMountPoint();
  const Json& stick = volumes["/media/STICK"];
  EXPECT_EQ(stick["isRemovable"], true);
  EXPECT_EQ(stick["isEjectable"], true);
  EXPECT_EQ(stick["isInternal"], false);
  EXPECT_EQ(stick["format"], "MS-DOS (FAT)");
  EXPECT_EQ(stick["name"], "STICK");
}

// Runs on the real machine with the default root and capacity query, so it checks only general
// facts: one root volume with a size above 0, and no proc or sysfs entries.
TEST(MountinfoVolumesLive, ThisMachineHasItsRootFileSystem) {
  MountinfoVolumes source;
  const Json volumes = volumeList(source);
  int roots = 0;
  for (const Json& volume : volumes) {
    if (volume["isRoot"] == true) {
      ++roots;
      EXPECT_EQ(volume["mountPoint"], "/");
      EXPECT_GT(volume["totalBytes"].get<std::int64_t>(), 0);
    }
    EXPECT_NE(volume["fileSystem"], "proc");
    EXPECT_NE(volume["fileSystem"], "sysfs");
  }
  EXPECT_EQ(roots, 1);
}

}  // namespace
}  // namespace mirl
