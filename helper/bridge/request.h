// One request line read into its id, method and params, and the reply object a request earns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.h"
#include "bridge/params.h"
#include "bridge/router.h"

namespace mirl {

struct Request {
  std::int64_t id = 0;
  std::string method;
  Params params;
};

// Absent when the line is unreadable: not UTF-8 JSON, not an object, or without an integral
// `id` that fits 64 bits or a string `method`. `params` that is not an object reads as empty.
std::optional<Request> parseRequestLine(std::string_view line);

// Runs the request through the router and serialises its reply object as one line (without
// the line feed): {id, ok:true, result} or {id, ok:false, error:{code, message[, details]}}.
// Never throws.
std::string runRequest(const Router& router, const Request& request);

}  // namespace mirl
