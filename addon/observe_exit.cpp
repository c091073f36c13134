// observeExit: calls back into JavaScript when a given process exits, until unsubscribed.
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "addon_exports.h"
#include "exit_callback.h"
#include "exit_watch.h"
#include "napi_support.h"

namespace mirl::addon {

namespace {

// The data of one `unsubscribe` function: the one strong reference to the running watch.
// Touched only on the JavaScript thread.
struct ObserverCell {
  explicit ObserverCell(std::unique_ptr<ExitWatch> running) : watch(std::move(running)) {}
  ObserverCell(const ObserverCell&) = delete;
  ObserverCell& operator=(const ObserverCell&) = delete;
  ~ObserverCell() { drop(); }

  // Cancelling runs the watch's cancel handler, which releases the callback.
  void drop() {
    if (watch) {
      watch->cancel();
      watch.reset();
    }
  }

  std::unique_ptr<ExitWatch> watch;
};

napi_value unsubscribe(napi_env env, napi_callback_info info) {
  const auto args = callArguments<0>(env, info);
  if (args.ok && args.data != nullptr) static_cast<ObserverCell*>(args.data)->drop();
  return undefinedValue(env);
}

void finalizeCell(napi_env, void* data, void*) {
  std::unique_ptr<ObserverCell> cell(static_cast<ObserverCell*>(data));
}

// A started watch that calls `callback` when `pid` exits; on failure throws the message the
// caller sees, having released whatever it made.
std::unique_ptr<ExitWatch> startWatch(napi_env env, pid_t pid, napi_value callback) {
  auto watch = ExitWatch::open(pid);
  if (!watch) throw std::runtime_error("Cannot observe process exit");
  auto exitCallback = ExitCallback::create(env, callback);
  if (!exitCallback) throw std::runtime_error("Cannot queue exit callback");
  try {
    watch->start({[exitCallback] { exitCallback->call(); },
                  [exitCallback] { exitCallback->release(); }});
  } catch (const std::system_error&) {
    exitCallback->release();
    throw std::runtime_error("Cannot observe process exit");
  }
  return watch;
}

// The `unsubscribe` function owning `watch`; on failure the watch is cancelled and freed.
napi_value ownWatch(napi_env env, std::unique_ptr<ExitWatch> watch) {
  auto cell = std::make_unique<ObserverCell>(std::move(watch));
  napi_value function = nullptr;
  if (napi_create_function(env, "unsubscribe", NAPI_AUTO_LENGTH, unsubscribe, cell.get(),
                           &function) != napi_ok ||
      napi_add_finalizer(env, function, cell.get(), finalizeCell, nullptr, nullptr) != napi_ok) {
    throw std::runtime_error("Cannot own exit observer");
  }
  cell.release();  // freed by finalizeCell when the function is collected
  return function;
}

}  // namespace

napi_value observeExit(napi_env env, napi_callback_info info) {
  const auto args = callArguments<3>(env, info);
  const auto pid = args.ok && args.count == 2 ? positivePid(env, args.values[0]) : std::nullopt;
  if (!pid || !isType(env, args.values[1], napi_function)) {
    return throwTypeError(env, "Expected a PID and an exit callback");
  }
  try {
    return ownWatch(env, startWatch(env, *pid, args.values[1]));
  } catch (const std::exception& error) {
    return throwError(env, error.what());
  }
}

}  // namespace mirl::addon
