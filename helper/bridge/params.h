// A request's params object with forgiving typed accessors; only dates are strict.
#pragma once

#include <cstdint>
#include <memory>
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
  // A request's params for `method`: under MIRL_STRICT_PARAMS=1 or MIRL_PARAMS_TRACE=1 the
  // keys its handler reads are watched, for `reportWatched`.
  Params(Json object, const std::string& method);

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

  // Starts recording which keys are read, for the readers below; copies share the record.
  void watchKeys();
  // Every key looked up so far (present or not), in the order first read; empty when unwatched.
  std::vector<std::string> keysRead() const;
  // The developer's diagnostic of these params so far: keys sent that were never read, and
  // values no reader of their key could take. Empty when there is nothing to say or no watch.
  std::string strictReport(std::string_view method) const;
  // Once the handler has answered: writes what the switches ask for on standard error (the
  // keys read, the strict report). Only the first call writes; unwatched params write nothing.
  // Never throws.
  void reportWatched() const;

 private:
  class KeyWatch;
  // Records a lookup of `key` by a reader that takes `expects` ("" for a raw lookup, whose
  // shape the handler judges); `taken` says whether the value present was usable.
  void noteRead(std::string_view key, std::string_view expects, bool taken) const;
  std::shared_ptr<KeyWatch> watch_;
};

// Removes leading and trailing blanks, tabs and line breaks.
std::string trimmed(std::string_view text);

}  // namespace mirl
