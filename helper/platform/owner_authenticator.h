// Asking the system to make the machine's owner prove presence (password or biometrics).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace mirl {

// One authentication attempt; a new context is made for every request. It never sees a
// credential: the system's own dialog collects it and only says whether the proof succeeded.
class OwnerAuthContext {
 public:
  virtual ~OwnerAuthContext() = default;

  struct Capability {
    bool canEvaluate = false;
    std::optional<std::string> errorDescription;  // the system's reason when it cannot
  };
  // Whether owner authentication can be asked for at all on this machine and session.
  virtual Capability canEvaluate() = 0;

  // Shows the system dialog with `reason` and blocks until the person answers; true only when
  // the owner was verified (cancelling, failing and system refusals are all false).
  virtual bool evaluate(const std::string& reason) = 0;
};

class OwnerAuthenticator {
 public:
  virtual ~OwnerAuthenticator() = default;
  virtual std::unique_ptr<OwnerAuthContext> newContext() = 0;
};

}  // namespace mirl
