// An owner authenticator for tests that answers as scripted and remembers the reasons shown.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/owner_authenticator.h"

namespace mirl::test {

// While `capability` says it cannot evaluate, evaluation fails as a system's would.
class ScriptedAuthenticator final : public OwnerAuthenticator {
 public:
  OwnerAuthContext::Capability capability{true, std::nullopt};
  bool verdict = true;
  std::vector<std::string> reasons;
  int contexts = 0;

  std::unique_ptr<OwnerAuthContext> newContext() override {
    ++contexts;
    return std::make_unique<Context>(*this);
  }

 private:
  class Context final : public OwnerAuthContext {
   public:
    explicit Context(ScriptedAuthenticator& script) : script_(script) {}
    Capability canEvaluate() override { return script_.capability; }
    bool evaluate(const std::string& reason) override {
      script_.reasons.push_back(reason);
      return script_.capability.canEvaluate && script_.verdict;
    }

   private:
    ScriptedAuthenticator& script_;
  };
};

}  // namespace mirl::test
