// Runs a shell command for a test of another program (khard, khal, python), with safe quoting.
#pragma once

#include <filesystem>
#include <string>

namespace mirl::test {

// `word` in single quotes, for a POSIX shell, whatever it holds.
std::string shellQuoted(const std::string& word);

// Runs `command` with /bin/sh and returns its standard output. Fails the current test, showing
// the command's error output, unless it exits with 0. `scratch` is a folder for that output.
std::string runShell(const std::string& command, const std::filesystem::path& scratch);

}  // namespace mirl::test
