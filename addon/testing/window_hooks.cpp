/*
 * Lets tests create, alter, inspect and remove windows in the same registry that setSpacing
 * searches. addWindow hands out a handle as a buffer, and the other hooks turn that buffer back
 * into a registry lookup, so a test can pass one handle to setSpacing and then read the resulting
 * frames with buttons. The registry lives in the AddonState, so defineExports has to run first;
 * without it each hook throws a TypeError.
 */
#include "window_hooks.h"

#include <cstring>
#include <string>

#include "addon_exports.h"
#include "napi_support.h"

namespace mirl::addon {

namespace {

// Paired by index with the array of buttons in `buttons`; the two orders must stay the same.
constexpr const char* kButtonNames[] = {"close", "minimise", "zoom"};

// The handle's bytes are copied in native order, the form setSpacing reads back. A JavaScript
// number would be exact only up to 2^53.
napi_value handleBuffer(napi_env env, WindowRegistry::Handle handle) {
  void* bytes = nullptr;
  napi_value buffer = nullptr;
  if (napi_create_buffer(env, sizeof handle, &bytes, &buffer) != napi_ok) return nullptr;
  std::memcpy(bytes, &handle, sizeof handle);
  return buffer;
}

// Missing state, a value that is no buffer, a wrong length and an unknown handle all give null,
// which callers report as one TypeError.
WindowModel* windowOf(napi_env env, napi_value value) {
  void* bytes = nullptr;
  std::size_t length = 0;
  AddonState* state = addonState(env);
  if (state == nullptr || napi_get_buffer_info(env, value, &bytes, &length) != napi_ok ||
      length != sizeof(WindowRegistry::Handle)) {
    return nullptr;
  }
  WindowRegistry::Handle handle = 0;
  // Copied rather than read through a cast pointer, as buffer memory need not be aligned for a
  // Handle.
  std::memcpy(&handle, bytes, sizeof handle);
  return state->windows.find(handle);
}

TitleButton* buttonNamed(WindowModel& window, napi_env env, napi_value name) {
  // Room for 15 bytes and the terminator. A longer name is cut to fit, but still cannot match,
  // since the longest accepted name has 8 letters.
  char text[16] = {};
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, name, text, sizeof text, &length) != napi_ok) {
    return nullptr;
  }
  const std::string_view chosen(text, length);
  if (chosen == "close") return &window.close;
  if (chosen == "minimise") return &window.minimise;
  if (chosen == "zoom") return &window.zoom;
  return nullptr;
}

bool setNumber(napi_env env, napi_value object, const char* key, double number) {
  napi_value value = nullptr;
  return napi_create_double(env, number, &value) == napi_ok &&
         napi_set_named_property(env, object, key, value) == napi_ok;
}

// Returns null on failure without throwing anything itself, so the caller must check before using
// the object.
napi_value buttonObject(napi_env env, const TitleButton& button) {
  napi_value object = nullptr;
  if (napi_create_object(env, &object) != napi_ok) return nullptr;
  const Frame& f = button.frame;
  if (!setNumber(env, object, "x", f.x) || !setNumber(env, object, "y", f.y) ||
      !setNumber(env, object, "width", f.width) || !setNumber(env, object, "height", f.height)) {
    return nullptr;
  }
  // The property is absent while no gap is stored. layOutTitleButtons stores one on the middle
  // button the first time it lays the window out.
  if (button.originalGap && !setNumber(env, object, "originalGap", *button.originalGap)) {
    return nullptr;
  }
  return object;
}

// addWindow(frameWidth, rightToLeft) -> 8-byte handle of a window with the system's title bar.
napi_value addWindow(napi_env env, napi_callback_info info) {
  const auto args = callArguments<2>(env, info);
  const auto width = args.count == 2 ? finiteNumber(env, args.values[0]) : std::nullopt;
  bool rightToLeft = false;
  AddonState* state = addonState(env);
  // The boolean is read strictly: 0 or 1 in place of false or true is refused. It is read last, so
  // the window is added only once every argument has been accepted.
  if (!args.ok || !width || state == nullptr ||
      napi_get_value_bool(env, args.values[1], &rightToLeft) != napi_ok) {
    return throwTypeError(env, "addWindow(frameWidth, rightToLeft)");
  }
  const auto direction = rightToLeft ? LayoutDirection::rightToLeft : LayoutDirection::leftToRight;
  return handleBuffer(env, state->windows.add(systemWindow(*width, direction)));
}

// setButton(handle, name, x, width, superview or null): moves, resizes or detaches a button.
napi_value setButton(napi_env env, napi_callback_info info) {
  const auto args = callArguments<5>(env, info);
  WindowModel* window = args.ok && args.count == 5 ? windowOf(env, args.values[0]) : nullptr;
  // The null test matters because buttonNamed takes the window by reference.
  TitleButton* button = window ? buttonNamed(*window, env, args.values[1]) : nullptr;
  const auto x = finiteNumber(env, args.values[2]);
  const auto width = finiteNumber(env, args.values[3]);
  const auto superview = finiteNumber(env, args.values[4]);
  // An empty `superview` has two meanings, told apart here: null detaches the button, while NaN, a
  // string or undefined is an error.
  if (button == nullptr || !x || !width || (!superview && !isType(env, args.values[4], napi_null))) {
    return throwTypeError(env, "setButton(handle, name, x, width, superview or null)");
  }
  // Nothing is written until all arguments have passed, so a refused call leaves the button as it
  // was. A stored originalGap is kept, so moving a button after the first layout does not change
  // the gap later layouts use.
  button->frame.x = *x;
  button->frame.width = *width;
  // A fraction is dropped, so 2.7 becomes 2. Detaching one button, or giving it a different number
  // from the others, makes layOutTitleButtons skip the window.
  button->superview = superview ? std::optional<int>(static_cast<int>(*superview)) : std::nullopt;
  return undefinedValue(env);
}

// buttons(handle) -> { close, minimise, zoom } frames, minimise with its stored originalGap.
napi_value buttons(napi_env env, napi_callback_info info) {
  const auto args = callArguments<1>(env, info);
  WindowModel* window = args.ok && args.count == 1 ? windowOf(env, args.values[0]) : nullptr;
  if (window == nullptr) return throwTypeError(env, "buttons(handle of a known window)");
  napi_value result = nullptr;
  // A null return with no exception pending reaches JavaScript as undefined.
  if (napi_create_object(env, &result) != napi_ok) return nullptr;
  const TitleButton* all[] = {&window->close, &window->minimise, &window->zoom};
  for (int i = 0; i < 3; ++i) {
    napi_value object = buttonObject(env, *all[i]);
    if (object == nullptr || napi_set_named_property(env, result, kButtonNames[i], object) != napi_ok) {
      return nullptr;
    }
  }
  return result;
}

// removeWindow(handle) -> whether the registry knew it.
napi_value removeWindow(napi_env env, napi_callback_info info) {
  const auto args = callArguments<1>(env, info);
  void* bytes = nullptr;
  std::size_t length = 0;
  WindowRegistry::Handle handle = 0;
  AddonState* state = addonState(env);
  // The length test must come before the copy below, which reads a full handle from the buffer.
  if (!args.ok || args.count != 1 || state == nullptr ||
      napi_get_buffer_info(env, args.values[0], &bytes, &length) != napi_ok ||
      length != sizeof handle) {
    return throwTypeError(env, "removeWindow(handle)");
  }
  std::memcpy(&handle, bytes, sizeof handle);
  napi_value result = nullptr;
  // A well-formed handle that the registry does not know is no error here, unlike in setButton and
  // buttons: the answer is false.
  napi_get_boolean(env, state->windows.remove(handle), &result);
  return result;
}

}  // namespace

// The hooks are gathered on their own object, which is attached to `exports` last, so a failure
// part-way leaves `exports` without a half-filled "testing". Null tells the module's initialiser
// that it failed.
napi_value defineWindowHooks(napi_env env, napi_value exports) {
  const napi_property_descriptor hooks[] = {
      {"addWindow", nullptr, addWindow, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"setButton", nullptr, setButton, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"buttons", nullptr, buttons, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
      {"removeWindow", nullptr, removeWindow, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
  };
  napi_value testing = nullptr;
  if (napi_create_object(env, &testing) != napi_ok ||
      napi_define_properties(env, testing, std::size(hooks), hooks) != napi_ok ||
      napi_set_named_property(env, exports, "testing", testing) != napi_ok) {
    return nullptr;
  }
  return exports;
}

}  // namespace mirl::addon
