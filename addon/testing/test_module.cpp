// desktop-addon-test: the production exports plus the window hooks its tests drive.
#include "addon_exports.h"
#include "window_hooks.h"

NAPI_MODULE_INIT() {
  if (mirl::addon::defineExports(env, exports) == nullptr) return nullptr;
  return mirl::addon::defineWindowHooks(env, exports);
}
