// Reads a request line's JSON so that its `id` is judged by the number as written, not by the
// double a long or fractional literal is rounded into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.h"

namespace mirl {

struct RequestJson {
  Json value;  // discarded when the line is not JSON
  // The literal text of the object's last top-level "id" when the parser read it as a
  // floating-point number (a fraction, an exponent, or an integer beyond 64 bits).
  std::optional<std::string> floatIdText;
};

RequestJson parseRequestJson(std::string_view line);

// The integer a JSON number literal stands for exactly, when that is integral and fits a
// signed 64-bit integer: "7.0" and "70e-1" give 7; "1.5", "1e-400" and "-9223372036854775809"
// give nothing (though their doubles are integral and in range).
std::optional<std::int64_t> exactInteger(std::string_view literal);

}  // namespace mirl
