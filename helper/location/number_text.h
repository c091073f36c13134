// Numbers in decimal: their text inside messages, and rounding to tenths as people read them.
#pragma once

#include <string>

namespace mirl {

// The shortest decimal that reads back as exactly `value`, laid out so it is always visibly a
// floating-point number: an integral value keeps ".0" (95 gives "95.0"), fractions stay plain
// down to 0.0001, and exponent form (at least two exponent digits) takes over below that and for
// magnitudes beyond the range where every integer is exact (1e20 gives "1e+20", 1e-5 "1e-05").
// Infinities and NaN read "inf", "-inf" and "nan".
std::string numberText(double value);

// `value` rounded to one decimal, halves away from zero, judged on its shortest decimal form
// (the digits it was written with): 2.25 gives 2.3, -2.25 gives -2.3, 65.04 gives 65.0.
// Infinities and NaN come back unchanged.
double roundedToTenth(double value);

}  // namespace mirl
