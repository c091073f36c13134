// A request's params object with forgiving typed accessors; only dates are strict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/local_time.h"

namespace mirl {

// Immutable once the request is parsed. A value of the wrong type reads as absent, never as an
// error; handlers decide whether absent is a fault. (`boolean`, `integer` and `number` stand for
// the bool, int and double readers, whose natural names are C++ keywords.)
struct Params {
  Json raw = Json::object();

  Params() = default;
  explicit Params(Json object) : raw(std::move(object)) {}

  // The value stored under `key`, or nullptr. For shapes the typed readers do not cover.
  const Json* find(std::string_view key) const;

  // A JSON string, trimmed of white space and line breaks; absent when that leaves nothing.
  std::optional<std::string> string(std::string_view key) const;
  // true/false, or the numbers 1 and 0.
  std::optional<bool> boolean(std::string_view key) const;
  // Any JSON number, truncated toward zero; absent outside the signed 64-bit range.
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  // A JSON object, by reference into `raw` (never copied, however deep it is); nullptr if absent.
  const Json* object(std::string_view key) const;
  // An array's string elements exactly as sent, or one trimmed string as a list of one.
  std::optional<std::vector<std::string>> strings(std::string_view key) const;
  // `string(key)` read by parseDate; throws invalid_args when present but unreadable.
  std::optional<Instant> date(std::string_view key) const;
  // As `date`, and throws "{key} is required" when absent.
  Instant requireDate(std::string_view key) const;
};

// Removes leading and trailing blanks, tabs and line breaks.
std::string trimmed(std::string_view text);

}  // namespace mirl
