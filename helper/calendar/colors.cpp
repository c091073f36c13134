/*
 * Converts between colour components from 0 to 1 and two hex digits each, scaling by 255 both
 * ways.
 */
#include "calendar/colors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bridge/helper_error.h"
#include "bridge/params.h"

namespace mirl {

std::optional<std::string> hexColor(const std::optional<Rgb>& color) {
  if (!color) return std::nullopt;
  const auto byte = [](double component) {
    if (!std::isfinite(component)) component = 0;
    // 0.5 gives 127.5, rounded to 128 and written as 80; a component of 1.2 is clamped to FF.
    return static_cast<unsigned>(std::clamp(std::round(component * 255.0), 0.0, 255.0));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(color->red), byte(color->green),
                byte(color->blue));
  return std::string(text);
}

Rgb parseHexColor(const std::string& text) {
  std::string digits = trimmed(text);
  if (!digits.empty() && digits.front() == '#') digits.erase(0, 1);
  // Exactly six hex digits, so stoul below can neither fail nor overflow.
  const bool hex = digits.size() == 6 &&
                   digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!hex) throw invalidArgs("color must be a hex color like #FF9500, got " + text);
  const unsigned long value = std::stoul(digits, nullptr, 16);
  // FF9500 gives 1.0, 149/255 (about 0.584) and 0, with alpha set to opaque.
  return Rgb{static_cast<double>((value >> 16) & 0xFF) / 255.0,
             static_cast<double>((value >> 8) & 0xFF) / 255.0,
             static_cast<double>(value & 0xFF) / 255.0, 1.0};
}

}  // namespace mirl
