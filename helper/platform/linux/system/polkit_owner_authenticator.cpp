/*
 * Asks polkit to verify the user for one action. Each context from newContext holds its own copy
 * of the action id and connects to the authority on first need. canEvaluate makes the connection
 * and checks that an authority is running and knows the action; evaluate reuses that connection
 * and blocks until polkit has answered.
 */
#include "platform/linux/system/polkit_owner_authenticator.h"

#include <polkit/polkit.h>
#include <unistd.h>

#include "platform/linux/system/gobject_ptr.h"

namespace mirl {
namespace {

class PolkitContext final : public OwnerAuthContext {
 public:
  explicit PolkitContext(std::string actionId) : actionId_(std::move(actionId)) {}

  Capability canEvaluate() override {
    GError* raw = nullptr;
    authority_.reset(polkit_authority_get_sync(nullptr, &raw));
    GErrorPtr error(raw);
    if (!authority_) {
      return {false, error ? std::string(error->message) : "polkit is not available"};
    }
    // The authority object can exist with no polkit daemon on the bus; the owner name is null
    // then.
    GCharPtr owner(polkit_authority_get_owner(authority_.get()));
    if (!owner) return {false, "no polkit authority is running on the system bus"};
    if (!actionKnown()) {
      return {false, "polkit does not know the action " + actionId_ + "; install its policy file"};
    }
    return {true, std::nullopt};
  }

  bool evaluate(const std::string& reason) override {
    // Callers may skip canEvaluate: without a connection it runs here, and its refusal counts as a
    // failed evaluation.
    if (!authority_ && !canEvaluate().canEvaluate) return false;
    // A start time of 0 has polkit look it up; the user id is the real one, not the effective one.
    GObjectPtr<PolkitSubject> subject(polkit_unix_process_new_for_owner(getpid(), 0, getuid()));
    GObjectPtr<PolkitDetails> details(polkit_details_new());
    polkit_details_insert(details.get(), "reason", reason.c_str());
    GError* raw = nullptr;
    GObjectPtr<PolkitAuthorizationResult> result(polkit_authority_check_authorization_sync(
        authority_.get(), subject.get(), actionId_.c_str(), details.get(),
        POLKIT_CHECK_AUTHORIZATION_FLAGS_ALLOW_USER_INTERACTION, nullptr, &raw));
    GErrorPtr error(raw);
    // A failed call leaves result null, so errors and refusals both give false.
    return result && polkit_authorization_result_get_is_authorized(result.get());
  }

 private:
  bool actionKnown() {
    GList* actions = polkit_authority_enumerate_actions_sync(authority_.get(), nullptr, nullptr);
    bool known = false;
    for (GList* item = actions; item != nullptr; item = item->next) {
      auto* description = static_cast<PolkitActionDescription*>(item->data);
      if (actionId_ == polkit_action_description_get_action_id(description)) known = true;
    }
    // Releases the list and the reference held on each description; a failed enumeration gives a
    // null list and an unknown action.
    g_list_free_full(actions, g_object_unref);
    return known;
  }

  std::string actionId_;
  GObjectPtr<PolkitAuthority> authority_;
};

}  // namespace

PolkitOwnerAuthenticator::PolkitOwnerAuthenticator(std::string actionId) : actionId_(std::move(actionId)) {}

std::unique_ptr<OwnerAuthContext> PolkitOwnerAuthenticator::newContext() {
  return std::make_unique<PolkitContext>(actionId_);
}

}  // namespace mirl
