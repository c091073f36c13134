// The module's three exports and the per-module state they share.
#pragma once

#include <node_api.h>

#include "window_model.h"

namespace mirl::addon {

// What one load of the module owns, kept as the module's instance data (no process globals).
struct AddonState {
  WindowRegistry windows;
};

// Creates the module's state and sets "setSpacing", "observeExit" and "daemonStart" on
// `exports`. Returns `exports`, or null with a pending exception.
napi_value defineExports(napi_env env, napi_value exports);

// This load's state; null only if defineExports did not run or failed.
AddonState* addonState(napi_env env);

napi_value setSpacing(napi_env env, napi_callback_info info);
napi_value observeExit(napi_env env, napi_callback_info info);
napi_value daemonStart(napi_env env, napi_callback_info info);

}  // namespace mirl::addon
