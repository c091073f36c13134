#include "owner/owner_verification.h"

#include <memory>
#include <string>

#include "bridge/helper_error.h"
#include "bridge/request_threads.h"

namespace mirl {
namespace {

// Both failures carry no details: nothing about the attempt goes back to the caller.
[[noreturn]] void fail(const char* errorCode, const std::string& message) {
  throw HelperError(errorCode, message, std::nullopt);
}

// Proof waits for the person for as long as they take; other requests go on meanwhile.
bool evaluateAsleep(OwnerAuthContext& context, const std::string& reason) {
  const AwaitingOutside asleep;
  return context.evaluate(reason);
}

}  // namespace

Json verifyOwner(OwnerAuthenticator& authenticator, const Params& params) {
  const std::string reason = params.string("reason").value_or(kDefaultOwnerReason);
  const std::unique_ptr<OwnerAuthContext> context = authenticator.newContext();
  const OwnerAuthContext::Capability capability = context->canEvaluate();
  if (!capability.canEvaluate) {
    const bool described = capability.errorDescription && !capability.errorDescription->empty();
    fail(code::unsupported, described ? *capability.errorDescription : "这台 Mac 不能验证本人");
  }
  // The system's own reason for a failed proof is deliberately not passed on.
  if (!evaluateAsleep(*context, reason)) fail(code::cancelled, "未通过验证");
  return Json{{"verified", true}};
}

void registerOwnerAuth(Router& router, Platform& platform) {
  std::shared_ptr<OwnerAuthenticator> authenticator = platform.ownerAuthenticator;
  router.add("owner.verify", [authenticator](const Params& params) -> std::optional<Json> {
    return verifyOwner(*authenticator, params);
  });
}

}  // namespace mirl
