// Encoding and parsing of the property lists that hold an array of strings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mirl {

// The strings as a binary property list (bplist00); throws std::runtime_error when the encoder
// fails.
std::string encodeBinaryStringArray(const std::vector<std::string>& strings);

// Parses a binary or XML property list (what Finder and other programs write); absent when the
// bytes are not a property list or its root is not an array made only of strings.
std::optional<std::vector<std::string>> parseStringArray(const std::string& bytes);

}  // namespace mirl
