#include "location/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace mirl {
namespace {

// Integers are exact up to 2^53, and every integer of the next binade that is written out
// would show a misleading last digit; from there on the exponent form is used, as 2^53 itself
// is the last value written in full.
bool beyondExactIntegers(double magnitude) {
  int binaryExponent = 0;
  std::frexp(magnitude, &binaryExponent);  // magnitude = m × 2^binaryExponent, m in [0.5, 1)
  return binaryExponent > 54 || (binaryExponent == 54 && magnitude != 0x1.0p53);
}

std::string exponentForm(std::string_view digits, int exponent) {
  std::string text(1, digits.front());
  if (digits.size() > 1) {
    text += '.';
    text += digits.substr(1);
  }
  text += exponent < 0 ? "e-" : "e+";
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

std::string plainForm(std::string_view digits, int exponent) {
  if (exponent < 0) {
    return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + std::string(digits);
  }
  const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= integerDigits) {
    return std::string(digits) + std::string(integerDigits - digits.size(), '0') + ".0";
  }
  return std::string(digits.substr(0, integerDigits)) + "." +
         std::string(digits.substr(integerDigits));
}

// Adds one to the last digit of a string of decimal digits, carrying leftwards.
std::string incremented(std::string digits) {
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    if (*digit != '9') {
      ++*digit;
      return digits;
    }
    *digit = '0';
  }
  return "1" + digits;
}

}  // namespace

double roundedToTenth(double value) {
  if (!std::isfinite(value)) return value;
  // Shortest round-trip digits without an exponent: "2.25", "65.04", "100000000000000000000".
  char buffer[400];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
  const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || text.size() - point <= 2) return value;

  // Whole part and first decimal as one run of digits, rounded at the second decimal.
  std::string tenths = std::string(text.substr(0, point)) + text[point + 1];
  if (text[point + 2] >= '5') tenths = incremented(std::move(tenths));
  tenths.insert(tenths.size() - 1, ".");
  double rounded = 0;
  std::from_chars(tenths.data(), tenths.data() + tenths.size(), rounded);
  return std::signbit(value) ? -rounded : rounded;
}

std::string numberText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const std::string sign = std::signbit(value) ? "-" : "";
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return sign + "0.0";

  // Shortest round-trip digits in scientific form: "d.ddde±XX".
  char buffer[64];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits(1, scientific.front());
  if (e > 1) digits += scientific.substr(2, e - 2);
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

  if (exponent < -4 || beyondExactIntegers(magnitude)) return sign + exponentForm(digits, exponent);
  return sign + plainForm(digits, exponent);
}

}  // namespace mirl
