// daemonStart: the start time of the file-system events daemon, to tell its runs apart.
#include <exception>
#include <system_error>

#include "addon_exports.h"
#include "napi_support.h"
#include "process_start.h"

namespace mirl::addon {

namespace {

constexpr const char* kDaemonName = "fseventsd";

// An empty result, for a PID that is gone or belongs to another command, becomes null in
// JavaScript and not an exception.
napi_value startOf(napi_env env, std::int32_t pid) {
  const auto millis = processStartMillis(pid, kDaemonName);
  if (!millis) return nullValue(env);
  napi_value result = nullptr;
  if (napi_create_double(env, *millis, &result) != napi_ok) {
    return throwError(env, "desktop-addon: cannot create the start time number");
  }
  return result;
}

}  // namespace

napi_value daemonStart(napi_env env, napi_callback_info info) {
  const auto args = callArguments<2>(env, info);
  // Calls with no argument or with two fail the count test and get the same TypeError as a bad
  // PID.
  const auto pid = args.ok && args.count == 1 ? positivePid(env, args.values[0]) : std::nullopt;
  if (!pid) return throwTypeError(env, "Expected the fseventsd PID");
  // No C++ exception may cross the C callback boundary into Node, so failures become JavaScript
  // errors here.
  try {
    return startOf(env, *pid);
  } catch (const std::system_error& error) {
    // Must be caught before std::exception, its base class; the message is the system's error text
    // alone.
    return throwError(env, error.code().message().c_str());
  } catch (const std::exception& error) {
    return throwError(env, error.what());
  }
}

}  // namespace mirl::addon
