// The polkit backend against a real polkit daemon on a private system bus.
#include "platform/linux/system/polkit_owner_authenticator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "private_system_bus.h"

namespace mirl {
namespace {

class PolkitBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.waitForName("org.freedesktop.PolicyKit1"))
        << "polkitd did not come up on the private bus";
    // Read once, when this process first reaches for the system bus.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
  }
  test::PrivateSystemBus bus;
  std::unique_ptr<test::BackgroundProcess> polkit =
      bus.start({"/usr/lib/polkit-1/polkitd", "--no-debug"});
};

TEST_F(PolkitBackendTest, ActionThatPolkitDoesNotKnowCannotBeEvaluated) {
  PolkitOwnerAuthenticator authenticator("app.mirl.test.not-installed");
  const OwnerAuthContext::Capability capability = authenticator.newContext()->canEvaluate();
  EXPECT_FALSE(capability.canEvaluate);
  EXPECT_EQ(capability.errorDescription,
            "polkit does not know the action app.mirl.test.not-installed; install its policy file");
}

TEST_F(PolkitBackendTest, KnownActionIsEvaluatedByTheAuthority) {
  // An action every polkit installation defines, which asks for authentication.
  PolkitOwnerAuthenticator authenticator("org.freedesktop.policykit.exec");
  std::unique_ptr<OwnerAuthContext> context = authenticator.newContext();
  ASSERT_TRUE(context->canEvaluate().canEvaluate);
  // polkit authorises root without asking; anyone else has no agent here to prove presence.
  EXPECT_EQ(context->evaluate("测试"), ::getuid() == 0);
}

}  // namespace
}  // namespace mirl
