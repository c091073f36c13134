/*
 * Runs a command through popen with its error output sent to a file in the scratch folder, so that
 * a failing command can be reported with its own message while the returned text holds standard
 * output.
 */
#include "shell_command.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

namespace mirl::test {

std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string runShell(const std::string& command, const std::filesystem::path& scratch) {
  const std::filesystem::path errors = scratch / "stderr.txt";
  const std::string line = command + " 2>" + shellQuoted(errors.string());
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
  if (!pipe) {
    ADD_FAILURE() << "cannot start: " << command;
    return {};
  }
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  // release() comes first, or the deleter would close the pipe a second time.
  const int status = pclose(pipe.release());
  std::ostringstream errorText;
  errorText << std::ifstream(errors).rdbuf();
  EXPECT_EQ(status, 0) << command << "\n" << errorText.str();
  return out;
}

}  // namespace mirl::test
