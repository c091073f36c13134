// Owner verification through polkit: the session's authentication agent asks for the password.
#pragma once

#include <string>

#include "platform/owner_authenticator.h"

namespace mirl {

// The action this program asks polkit to authorise; its policy file is installed with the
// program and requires the user's own authentication every time.
inline constexpr const char* kVerifyOwnerAction = "app.mirl.mac-helper.verify-owner";

// Can evaluate when the system bus has a polkit authority that knows the action. Evaluation
// checks the action for this process with user interaction allowed, so polkit has the
// session's agent show its dialog; the password goes from the agent to polkit and never
// passes through this program. The reason reaches the dialog as the detail "reason".
class PolkitOwnerAuthenticator final : public OwnerAuthenticator {
 public:
  explicit PolkitOwnerAuthenticator(std::string actionId = kVerifyOwnerAction);
  std::unique_ptr<OwnerAuthContext> newContext() override;

 private:
  std::string actionId_;
};

}  // namespace mirl
