// The JavaScript exit callback as the watch thread reaches it: a thread-safe function that
// stays usable until the watch releases it or Node finalises it, whichever comes first.
#pragma once

#include <node_api.h>

#include <memory>
#include <mutex>

namespace mirl::addon {

class ExitCallback {
 public:
  // Wraps `callback` in a thread-safe function (resource "daemonExit", queue of one, one
  // thread, called with no arguments). Null when Node refuses; nothing is left behind then.
  static std::shared_ptr<ExitCallback> create(napi_env env, napi_value callback);

  // Queues one call without blocking; ignored once released or finalised.
  void call();
  // Gives up this thread's hold, letting the host's event loop end; harmless to repeat.
  void release();

 private:
  static void finalized(napi_env env, void* data, void* hint);

  std::mutex mutex_;
  napi_threadsafe_function function_ = nullptr;
};

}  // namespace mirl::addon
