// The test module's way into the window registry: making windows, moving their buttons and
// reading their frames back. Never part of the module the desktop app loads.
#pragma once

#include <node_api.h>

namespace mirl::addon {

// Sets `testing` on `exports`: an object of addWindow, setButton, buttons and removeWindow.
// Returns `exports`, or null with a pending exception.
napi_value defineWindowHooks(napi_env env, napi_value exports);

}  // namespace mirl::addon
