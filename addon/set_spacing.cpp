// setSpacing: lays out a window's title-bar buttons; never throws.
#include <cstring>

#include "addon_exports.h"
#include "button_layout.h"
#include "napi_support.h"

namespace mirl::addon {

namespace {

// The content-view address an 8-byte buffer holds, or null for anything else.
std::optional<WindowRegistry::Handle> windowHandle(napi_env env, napi_value value) {
  bool isBuffer = false;
  void* bytes = nullptr;
  std::size_t length = 0;
  if (napi_is_buffer(env, value, &isBuffer) != napi_ok || !isBuffer ||
      napi_get_buffer_info(env, value, &bytes, &length) != napi_ok ||
      length != sizeof(WindowRegistry::Handle)) {
    return std::nullopt;
  }
  WindowRegistry::Handle handle = 0;
  std::memcpy(&handle, bytes, sizeof handle);
  return handle;
}

void applySpacing(napi_env env, napi_callback_info info) {
  const auto args = callArguments<4>(env, info);
  if (!args.ok || args.count != 3) return;
  const auto handle = windowHandle(env, args.values[0]);
  const auto inset = finiteNumber(env, args.values[1]);
  // An infinite squeeze is clamped like any other large one; an infinite inset has no place.
  const auto squeeze = numberValue(env, args.values[2]);
  AddonState* state = addonState(env);
  if (!handle || !inset || !squeeze || state == nullptr) return;
  if (WindowModel* window = state->windows.find(*handle)) {
    layOutTitleButtons(*window, *inset, *squeeze);
  }
}

}  // namespace

napi_value setSpacing(napi_env env, napi_callback_info info) {
  try {
    applySpacing(env, info);
  } catch (...) {
    // Bad input and odd windows are ignored; so is a failed allocation.
  }
  return undefinedValue(env);
}

}  // namespace mirl::addon
