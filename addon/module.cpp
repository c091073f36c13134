// The desktop-addon module as the desktop app loads it: the three exports and nothing more.
#include "addon_exports.h"

NAPI_MODULE_INIT() { return mirl::addon::defineExports(env, exports); }
