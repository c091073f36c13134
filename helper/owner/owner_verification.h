// owner.verify: the system proves the owner's presence; only the yes or no comes back.
#pragma once

#include "bridge/json.h"
#include "bridge/params.h"
#include "bridge/router.h"
#include "platform/owner_authenticator.h"
#include "platform/platform.h"

namespace mirl {

// Shown in the system dialog when the request gives no reason: "view saved passwords".
inline constexpr const char* kDefaultOwnerReason = "查看已保存的密码";

// {verified: true}, or throws unsupported (cannot ask on this machine) or cancelled (the proof
// did not succeed, whatever the reason).
Json verifyOwner(OwnerAuthenticator& authenticator, const Params& params);

void registerOwnerAuth(Router& router, Platform& platform);

}  // namespace mirl
