// libFuzzer target: any bytes as a request line, read, routed and answered as the loop does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/helper_error.h"
#include "bridge/json_safe.h"
#include "bridge/request.h"
#include "bridge/router.h"

namespace {

// A handler that pokes every accessor at every key it was sent, then returns what it read.
std::optional<mirl::Json> pokeEverything(const mirl::Params& params) {
  mirl::Json seen = mirl::Json::array();
  if (!params.raw.is_object()) return seen;
  for (auto it = params.raw.begin(); it != params.raw.end(); ++it) {
    const std::string& key = it.key();
    seen.push_back(params.string(key).value_or(""));
    seen.push_back(params.boolean(key).value_or(false));
    seen.push_back(params.integer(key).value_or(0));
    seen.push_back(params.number(key).value_or(0.0));
    seen.push_back(params.object(key) != nullptr);
    seen.push_back(params.strings(key).value_or(std::vector<std::string>{}));
    try {
      if (auto date = params.date(key)) seen.push_back(date->time_since_epoch().count());
    } catch (const mirl::HelperError&) {
    }
  }
  return seen;
}

const mirl::Router& fuzzRouter() {
  static const mirl::Router router = [] {
    mirl::Router r;
    r.add("poke", pokeEverything);
    r.add("throw", [](const mirl::Params&) -> std::optional<mirl::Json> {
      throw mirl::HelperError("invalid_args", "no", mirl::Json{{"x", 1.0 / 0.0 - 1}});
    });
    return r;
  }();
  return router;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto request = mirl::parseRequestLine(line)) {
    // Every reply is one line of JSON.
    const std::string reply = mirl::runRequest(fuzzRouter(), *request);
    if (reply.find('\n') != std::string::npos) __builtin_trap();
    (void)mirl::Json::parse(reply);
  }
  return 0;
}
