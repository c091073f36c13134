// owner.verify over a scripted authenticator, and the real helper on a machine without polkit.
#include "owner/owner_verification.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "bridge/helper_error.h"
#include "helper_process.h"
#include "scripted_authenticator.h"

namespace mirl {
namespace {

using test::ScriptedAuthenticator;

// Runs a verification that is expected to throw and hands back the HelperError by value, so a test
// can check its code, message and details after the catch. Another exception type passes through
// and fails the test.
HelperError failureOf(ScriptedAuthenticator& authenticator, const Json& params = Json::object()) {
  try {
    verifyOwner(authenticator, Params(params));
  } catch (const HelperError& error) {
    return error;
  }
  // ADD_FAILURE records the failure without returning, which a fatal ASSERT could not do in a
  // function that returns a value. The blank error then also fails the caller's check of the code.
  ADD_FAILURE() << "verification passed";
  return HelperError("", "");
}

TEST(OwnerVerify, VerifiedOwnerAnswersExactlyVerifiedTrue) {
  ScriptedAuthenticator authenticator;
  // The reason is trimmed at both ends before the dialog gets it, and the answer holds no field
  // besides verified.
  EXPECT_EQ(verifyOwner(authenticator, Params(Json{{"reason", "  解锁钥匙串 "}})), Json({{"verified", true}}));
  EXPECT_EQ(authenticator.reasons, std::vector<std::string>{"解锁钥匙串"});
}

TEST(OwnerVerify, MissingOrBlankReasonShowsTheDefaultText) {
  ScriptedAuthenticator authenticator;
  verifyOwner(authenticator, Params());
  verifyOwner(authenticator, Params(Json{{"reason", " \n "}}));
  // A reason of the wrong type counts as missing: 12 gives the default text, not an argument
  // error.
  verifyOwner(authenticator, Params(Json{{"reason", 12}}));
  EXPECT_EQ(authenticator.reasons, (std::vector<std::string>(3, "查看已保存的密码")));
  EXPECT_EQ(authenticator.contexts, 3);  // a fresh context for every request
}

TEST(OwnerVerify, FailedProofIsCancelledWithoutTheSystemsReason) {
  ScriptedAuthenticator authenticator;
  // Capability stays true, so the request gets as far as evaluate(), which returns false.
  authenticator.verdict = false;
  const HelperError error = failureOf(authenticator);
  EXPECT_EQ(error.code, code::cancelled);
  EXPECT_EQ(error.message, "未通过验证");
  EXPECT_FALSE(error.details.has_value());
}

TEST(OwnerVerify, MachineThatCannotAskIsUnsupported) {
  ScriptedAuthenticator authenticator;
  authenticator.capability = {false, "No authentication agent for this session"};
  HelperError error = failureOf(authenticator);
  EXPECT_EQ(error.code, code::unsupported);
  EXPECT_EQ(error.message, "No authentication agent for this session");
  // The script records a reason on each evaluate() call, whatever the verdict, so an empty list
  // proves that evaluate() was never reached.
  EXPECT_TRUE(authenticator.reasons.empty());  // no dialog was attempted

  // An absent description and an empty one both fall back to the default message.
  for (std::optional<std::string> description : {std::optional<std::string>(), std::optional<std::string>("")}) {
    authenticator.capability = {false, description};
    error = failureOf(authenticator);
    EXPECT_EQ(error.code, code::unsupported);
    EXPECT_EQ(error.message, "这台 Mac 不能验证本人");
    EXPECT_FALSE(error.details.has_value());
  }
}

TEST(OwnerVerifyEndToEnd, WithoutAPolkitAuthorityTheAnswerIsUnsupported) {
  // No system bus here (and none at this address), so polkit cannot be reached.
  test::HelperProcess helper(std::map<std::string, std::string>{
      {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/mirl-test-bus"}});
  helper.request(3, "owner.verify", {{"reason", "测试"}});
  const std::optional<nlohmann::json> reply = helper.readReply();
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
  // Stops here when no reply came, since the lines below dereference it.
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["ok"], false);
  EXPECT_EQ((*reply)["error"]["code"], "unsupported");
  EXPECT_FALSE((*reply)["error"]["message"].get<std::string>().empty());
  EXPECT_FALSE((*reply)["error"].contains("details"));
  EXPECT_EQ(helper.standardError(), "");
}

TEST(OwnerPolicy, DefinesTheActionTheHelperAsksFor) {
  // If the file cannot be opened, policy is empty: the two searches for absent text would pass,
  // but the action id check fails.
  std::ifstream in(MIRL_POLKIT_POLICY);
  const std::string policy(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(policy.find("<action id=\"app.mirl.mac-helper.verify-owner\">"), std::string::npos);
  // Asked every time, never remembered, never granted without the owner's own password.
  EXPECT_TRUE(std::regex_search(policy, std::regex("<allow_active>auth_self</allow_active>")));
  // This covers the whole file, so auth_self_keep, which lets polkit remember an authorisation for
  // a while, may not appear under any allow element.
  EXPECT_EQ(policy.find("_keep"), std::string::npos);
  EXPECT_EQ(policy.find(">yes<"), std::string::npos);
}

}  // namespace
}  // namespace mirl
