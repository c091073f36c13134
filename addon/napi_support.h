// Small helpers over Node-API: reading a call's arguments, checking kinds, throwing errors.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mirl::addon {

// The arguments of one call: up to N of them, and how many the caller really passed.
template <std::size_t N>
struct CallArguments {
  std::size_t count = 0;
  std::array<napi_value, N> values{};
  void* data = nullptr;
  bool ok = false;
};

// Reads up to N arguments; asks for one more than a function takes so that an extra
// argument shows in `count`.
template <std::size_t N>
CallArguments<N> callArguments(napi_env env, napi_callback_info info) {
  CallArguments<N> args;
  args.count = N;
  args.ok = napi_get_cb_info(env, info, &args.count, args.values.data(), nullptr, &args.data) ==
            napi_ok;
  return args;
}

bool isType(napi_env env, napi_value value, napi_valuetype type);

// The number `value` when it is a finite number, else null.
std::optional<double> finiteNumber(napi_env env, napi_value value);
// The number `value` when it is a number other than NaN (infinities included), else null.
std::optional<double> numberValue(napi_env env, napi_value value);

// The process id `value` holds when it is an integer of 32 bits greater than 0, else null.
std::optional<std::int32_t> positivePid(napi_env env, napi_value value);

napi_value undefinedValue(napi_env env);
napi_value nullValue(napi_env env);

// Throw a JavaScript TypeError or Error with `message`; they return undefined for the caller
// to hand back.
napi_value throwTypeError(napi_env env, const char* message);
napi_value throwError(napi_env env, const char* message);

}  // namespace mirl::addon
