/*
 * Attaches one AddonState to the environment as instance data, then hangs the native functions on
 * the exports object. The state goes in first, so an export can find it through addonState as soon
 * as JavaScript is able to call it.
 */
#include "addon_exports.h"

#include <memory>

#include "napi_support.h"

namespace mirl::addon {

namespace {

void finalizeState(napi_env, void* data, void*) {
  std::unique_ptr<AddonState> owned(static_cast<AddonState*>(data));
}

bool setFunction(napi_env env, napi_value exports, const char* name, napi_callback callback) {
  napi_value function = nullptr;
  return napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &function) ==
             napi_ok &&
         napi_set_named_property(env, exports, name, function) == napi_ok;
}

}  // namespace

napi_value defineExports(napi_env env, napi_value exports) {
  auto state = std::make_unique<AddonState>();
  // Until this call succeeds the unique_ptr is still the owner, so the early return frees the
  // state.
  if (napi_set_instance_data(env, state.get(), finalizeState, nullptr) != napi_ok) {
    throwError(env, "desktop-addon: cannot keep its state in this environment");
    return nullptr;
  }
  state.release();  // now owned by the environment, freed by finalizeState
  // A failure here must not free the state: it is already attached, and finalizeState would free
  // it again.
  if (!setFunction(env, exports, "setSpacing", setSpacing) ||
      !setFunction(env, exports, "observeExit", observeExit) ||
      !setFunction(env, exports, "daemonStart", daemonStart)) {
    throwError(env, "desktop-addon: cannot create its exports");
    return nullptr;
  }
  return exports;
}

AddonState* addonState(napi_env env) {
  void* data = nullptr;
  // With nothing attached the call still succeeds and leaves `data` null.
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<AddonState*>(data);
}

}  // namespace mirl::addon
