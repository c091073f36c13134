// Runs a short script with Debian's Python and returns what it printed, for interop tests.
#pragma once

#include <string>
#include <vector>

namespace mirl::test {

// Fails the test (and returns "") when Python exits with a non-zero status.
std::string runPython(const std::string& script, const std::vector<std::string>& args = {},
                      const std::string& input = "");

}  // namespace mirl::test
