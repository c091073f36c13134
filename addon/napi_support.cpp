/*
 * Tests JavaScript values before converting them, so a wrong kind gives an empty optional and
 * leaves no exception pending. The throwing helpers do leave one pending, for callers to return at
 * once.
 */
#include "napi_support.h"

#include <cmath>
#include <limits>

namespace mirl::addon {

bool isType(napi_env env, napi_value value, napi_valuetype type) {
  napi_valuetype actual = napi_undefined;
  return napi_typeof(env, value, &actual) == napi_ok && actual == type;
}

std::optional<double> finiteNumber(napi_env env, napi_value value) {
  double number = 0;
  // Nothing is coerced: the string "5" is refused, not read as 5.
  if (!isType(env, value, napi_number) || napi_get_value_double(env, value, &number) != napi_ok ||
      !std::isfinite(number)) {
    return std::nullopt;
  }
  return number;
}

std::optional<double> numberValue(napi_env env, napi_value value) {
  double number = 0;
  if (!isType(env, value, napi_number) || napi_get_value_double(env, value, &number) != napi_ok ||
      std::isnan(number)) {
    return std::nullopt;
  }
  return number;
}

std::optional<std::int32_t> positivePid(napi_env env, napi_value value) {
  const auto number = finiteNumber(env, value);
  // 1.5 fails the trunc test and 2147483648 the upper bound. The range must be checked before the
  // cast, since converting an out-of-range double to an integer is undefined behaviour.
  if (!number || std::trunc(*number) != *number || *number < 1 ||
      *number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*number);
}

napi_value undefinedValue(napi_env env) {
  napi_value value = nullptr;
  napi_get_undefined(env, &value);
  return value;
}

napi_value nullValue(napi_env env) {
  napi_value value = nullptr;
  napi_get_null(env, &value);
  return value;
}

napi_value throwTypeError(napi_env env, const char* message) {
  // JavaScript sees the exception only once the native function returns; C++ code after this call
  // still runs.
  napi_throw_type_error(env, nullptr, message);
  return undefinedValue(env);
}

napi_value throwError(napi_env env, const char* message) {
  napi_throw_error(env, nullptr, message);
  return undefinedValue(env);
}

}  // namespace mirl::addon
