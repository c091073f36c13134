/*
 * Looks handlers up by exact name in a map, while a vector beside it keeps the names' order.
 */
#include "bridge/router.h"

#include "bridge/helper_error.h"

namespace mirl {

void Router::add(const std::string& method, Handler handler) {
  const auto [it, inserted] = handlers_.insert_or_assign(method, std::move(handler));
  // Replacing a handler keeps its name's first place, listed once.
  if (inserted) order_.push_back(method);
}

HandlerResult Router::handle(const std::string& method, const Params& params) const {
  const auto it = handlers_.find(method);
  if (it == handlers_.end()) {
    throw HelperError(code::unknownAction, "mirl-mac-helper has no method " + method);
  }
  return it->second(params);
}

}  // namespace mirl
