#include "exit_callback.h"

namespace mirl::addon {

std::shared_ptr<ExitCallback> ExitCallback::create(napi_env env, napi_value callback) {
  napi_value name = nullptr;
  if (napi_create_string_utf8(env, "daemonExit", NAPI_AUTO_LENGTH, &name) != napi_ok) {
    return nullptr;
  }
  // Node finalises the function when the environment shuts down even while it is held; the
  // finaliser's own reference lets it tell the watch thread to stop touching it. Everything
  // that can throw happens before the function exists.
  auto result = std::make_shared<ExitCallback>();
  auto link = std::make_unique<std::shared_ptr<ExitCallback>>(result);
  napi_threadsafe_function function = nullptr;
  if (napi_create_threadsafe_function(env, callback, nullptr, name, 1, 1, link.get(), finalized,
                                      nullptr, nullptr, &function) != napi_ok) {
    return nullptr;
  }
  link.release();  // owned by the thread-safe function until `finalized`
  result->function_ = function;
  return result;
}

void ExitCallback::call() {
  std::lock_guard lock(mutex_);
  if (function_ != nullptr) {
    napi_call_threadsafe_function(function_, nullptr, napi_tsfn_nonblocking);
  }
}

void ExitCallback::release() {
  std::lock_guard lock(mutex_);
  if (function_ != nullptr) {
    napi_release_threadsafe_function(function_, napi_tsfn_release);
    function_ = nullptr;
  }
}

void ExitCallback::finalized(napi_env, void* data, void*) {
  std::unique_ptr<std::shared_ptr<ExitCallback>> link(
      static_cast<std::shared_ptr<ExitCallback>*>(data));
  if (*link) {
    std::lock_guard lock((*link)->mutex_);
    (*link)->function_ = nullptr;
  }
}

}  // namespace mirl::addon
