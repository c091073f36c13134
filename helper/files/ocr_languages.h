// Matches the languages a request asks for against the ones the recognizer offers.
#pragma once

#include <string>
#include <vector>

namespace mirl {

// What a request without `languages` (or with an empty list) asks for.
std::vector<std::string> defaultOcrLanguages();

// For each requested code in order: the supported code equal to it ignoring case, else the
// first supported code that begins with it and "-" (so "zh" finds "zh-Hans"). Keeps the
// request's order and the recognizer's spelling, without duplicates. Throws invalid_args naming
// the first code that matches nothing, with the whole supported list.
std::vector<std::string> resolveLanguages(const std::vector<std::string>& requested,
                                          const std::vector<std::string>& supported);

}  // namespace mirl
