// The method table: method names mapped to the handlers that serve them, filled once at start-up.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/handler_result.h"
#include "bridge/json.h"
#include "bridge/params.h"

namespace mirl {

// Runs on its request's own thread, may block, and reports failure only by throwing
// HelperError (anything else it throws is reported as execution_failed). Returning nullopt is
// "nothing", which the reply writes as null.
using Handler = std::function<HandlerResult(const Params&)>;

class Router {
 public:
  // A later registration under the same name replaces the earlier one.
  void add(const std::string& method, Handler handler);

  // Matches the name exactly (case, blanks and all); throws unknown_action for any other name.
  HandlerResult handle(const std::string& method, const Params& params) const;

  // The registered names in the order they were first registered.
  const std::vector<std::string>& methods() const { return order_; }

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
  std::vector<std::string> order_;
};

}  // namespace mirl
