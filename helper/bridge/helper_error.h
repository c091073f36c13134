// The one error type a handler throws: a fixed code, a message for the assistant, optional details.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "bridge/json.h"

namespace mirl {

// The complete set of codes the program emits; the desktop app branches on them.
namespace code {
inline constexpr const char* invalidArgs = "invalid_args";
inline constexpr const char* needsConfirmation = "needs_confirmation";
inline constexpr const char* osPermission = "os_permission";
inline constexpr const char* executionFailed = "execution_failed";
inline constexpr const char* unknownAction = "unknown_action";
inline constexpr const char* timeout = "timeout";
inline constexpr const char* cancelled = "cancelled";
inline constexpr const char* unsupported = "unsupported";
}  // namespace code

struct HelperError : std::exception {
  std::string code;
  std::string message;
  std::optional<Json> details;

  HelperError(std::string code, std::string message, std::optional<Json> details = std::nullopt)
      : code(std::move(code)), message(std::move(message)), details(std::move(details)) {}

  const char* what() const noexcept override { return message.c_str(); }
};

// Shorthand for the most common failure: a bad or missing parameter.
inline HelperError invalidArgs(std::string message) {
  return HelperError(code::invalidArgs, std::move(message));
}

}  // namespace mirl
