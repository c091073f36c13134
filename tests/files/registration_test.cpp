// The vision, system and owner groups register their names in the table's order.
#include <gtest/gtest.h>

#include "files/register_system.h"
#include "files/register_vision.h"
#include "owner/owner_verification.h"
#include "platform/linux/linux_platform.h"
#include "helper_process.h"

namespace mirl {
namespace {

TEST(Registration, VisionSystemAndOwnerMethodsInOrder) {
  Router router;
  test::TempDir data;
  Platform platform = linuxPlatform(data.path());
  registerVision(router, platform);
  registerSystem(router, platform);
  registerOwnerAuth(router, platform);
  EXPECT_EQ(router.methods(),
            (std::vector<std::string>{"vision.ocr", "files.tags.get", "files.tags.set", "files.volumes", "icons.files",
                                      "process.footprint", "battery.status", "owner.verify"}));
}

}  // namespace
}  // namespace mirl
