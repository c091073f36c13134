#include "bridge/request.h"

#include <exception>

#include "bridge/handler_result.h"
#include "bridge/helper_error.h"
#include "bridge/json_safe.h"
#include "bridge/request_id.h"

namespace mirl {
namespace {

// A floating-point id is judged by its literal text: the double may have been rounded to an
// integral value in range.
std::optional<std::int64_t> integralId(const Json& id, const std::optional<std::string>& floatText) {
  if (id.is_number_unsigned()) {
    const auto n = id.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (id.is_number_integer()) return id.get<std::int64_t>();
  if (id.is_number_float() && floatText) return exactInteger(*floatText);
  return std::nullopt;
}

std::string failure(std::int64_t id, Json error) {
  return replyText(Json{{"id", id}, {"ok", false}, {"error", std::move(error)}});
}

// Writes the params' developer diagnostics when the request's reply text is built, before the
// reply goes out: once the last reply is out the program may end at any moment.
class ParamsReport {
 public:
  explicit ParamsReport(const Params& params) : params_(params) {}
  ~ParamsReport() { params_.reportWatched(); }
  ParamsReport(const ParamsReport&) = delete;
  ParamsReport& operator=(const ParamsReport&) = delete;

 private:
  const Params& params_;
};

}  // namespace

std::optional<Request> parseRequestLine(std::string_view line) {
  // A NUL byte is never valid JSON (raw inside a string, or outside one), but the parser would
  // take it as the end of input and accept what came before.
  if (line.find('\0') != std::string_view::npos) return std::nullopt;
  // The parser checks UTF-8 inside strings and rejects other control bytes.
  RequestJson read = parseRequestJson(line);
  Json& parsed = read.value;
  if (!parsed.is_object()) return std::nullopt;
  const auto id = parsed.find("id");
  const auto method = parsed.find("method");
  if (id == parsed.end() || method == parsed.end() || !method->is_string()) return std::nullopt;
  const std::optional<std::int64_t> number = integralId(*id, read.floatIdText);
  if (!number) return std::nullopt;
  Request request;
  request.id = *number;
  request.method = std::move(method->get_ref<std::string&>());
  Json object = Json::object();
  if (auto params = parsed.find("params"); params != parsed.end() && params->is_object()) {
    object = std::move(*params);
  }
  request.params = Params(std::move(object), request.method);
  return request;
}

std::string runRequest(const Router& router, const Request& request) {
  const ParamsReport report(request.params);
  try {
    const std::string result = router.handle(request.method, request.params).text();
    return withSerialisedMember(Json{{"id", request.id}, {"ok", true}}, "result", result).text;
  } catch (const HelperError& error) {
    Json body{{"code", error.code}, {"message", error.message}};
    if (error.details) body["details"] = jsonSafe(error.details);
    return failure(request.id, std::move(body));
  } catch (const std::exception& error) {
    return failure(request.id, Json{{"code", code::executionFailed}, {"message", error.what()}});
  } catch (...) {
    return failure(request.id, Json{{"code", code::executionFailed},
                                    {"message", "the handler failed with an unknown error"}});
  }
}

}  // namespace mirl
