// What owner verification relies on of any authenticator, run against each one: polkit with
// its own daemon on a private system bus, and the scripted one the method tests use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/linux/system/polkit_owner_authenticator.h"
#include "platform/owner_authenticator.h"
#include "private_system_bus.h"
#include "scripted_authenticator.h"

namespace mirl {
namespace {

// An authenticator set up for a machine where owner authentication can be asked for, and one
// for a machine where it cannot. `verifies` is what the evaluable one answers here, where
// nobody sits at a dialog.
struct OwnerBackend {
  std::string name;
  std::function<std::shared_ptr<OwnerAuthenticator>(bool evaluable)> make;
  std::function<bool()> verifies;
  bool needsPolkit = false;
};
// Test names show the backend by its name.
void PrintTo(const OwnerBackend& backend, std::ostream* out) { *out << backend.name; }

class OwnerAuthenticatorContract : public ::testing::TestWithParam<OwnerBackend> {
 protected:
  std::unique_ptr<test::PrivateSystemBus> bus;
  std::unique_ptr<test::BackgroundProcess> polkit;

  void SetUp() override {
    if (!GetParam().needsPolkit) return;
    bus = std::make_unique<test::PrivateSystemBus>();
    polkit = bus->start({"/usr/lib/polkit-1/polkitd", "--no-debug"});
    ASSERT_TRUE(bus->waitForName("org.freedesktop.PolicyKit1")) << "polkitd did not come up on the private bus";
    // Read once, when this process first reaches for the system bus (each test is a process).
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().c_str(), 1);
  }
};

TEST_P(OwnerAuthenticatorContract, EveryRequestGetsAContextOfItsOwn) {
  const auto authenticator = GetParam().make(true);
  const auto first = authenticator->newContext();
  const auto second = authenticator->newContext();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second.get());
}

TEST_P(OwnerAuthenticatorContract, AnEvaluableContextAnswersWithoutACredential) {
  const auto authenticator = GetParam().make(true);
  const auto context = authenticator->newContext();
  const OwnerAuthContext::Capability capability = context->canEvaluate();
  EXPECT_TRUE(capability.canEvaluate) << capability.errorDescription.value_or("");
  EXPECT_EQ(context->evaluate("确认是你本人"), GetParam().verifies());
}

TEST_P(OwnerAuthenticatorContract, AContextThatCannotEvaluateSaysWhyAndNeverVerifies) {
  const auto authenticator = GetParam().make(false);
  const auto context = authenticator->newContext();
  const OwnerAuthContext::Capability capability = context->canEvaluate();
  EXPECT_FALSE(capability.canEvaluate);
  ASSERT_TRUE(capability.errorDescription);
  EXPECT_FALSE(capability.errorDescription->empty());
  EXPECT_FALSE(context->evaluate("确认是你本人"));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, OwnerAuthenticatorContract,
    ::testing::Values(
        // An action every polkit installation defines, which asks for authentication, and one
        // polkit does not know. polkit authorises root without asking; anyone else has no
        // agent here to prove presence.
        OwnerBackend{"Polkit",
                     [](bool evaluable) -> std::shared_ptr<OwnerAuthenticator> {
                       return std::make_shared<PolkitOwnerAuthenticator>(
                           evaluable ? "org.freedesktop.policykit.exec" : "app.mirl.test.not-installed");
                     },
                     [] { return ::getuid() == 0; }, true},
        OwnerBackend{"Scripted",
                     [](bool evaluable) -> std::shared_ptr<OwnerAuthenticator> {
                       auto scripted = std::make_shared<test::ScriptedAuthenticator>();
                       if (!evaluable) scripted->capability = {false, "No password is set for this account."};
                       return scripted;
                     },
                     [] { return true; }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirl
