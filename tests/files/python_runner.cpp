/*
 * Runs a script in a forked child whose stdin and stdout are files in a temporary folder, so no
 * pipe has to be drained while it works. The parent waits for the exit status and then reads the
 * whole output file.
 */
#include "python_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "helper_process.h"

namespace mirl::test {

std::string runPython(const std::string& script, const std::vector<std::string>& args, const std::string& input) {
  TempDir dir;
  const std::string scriptPath = (dir.path() / "script.py").string();
  const std::string inputPath = (dir.path() / "input").string();
  const std::string outputPath = (dir.path() / "output").string();
  std::ofstream(scriptPath) << script;
  std::ofstream(inputPath) << input;

  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<std::string> words = {MIRL_SYSTEM_PYTHON, scriptPath};
    words.insert(words.end(), args.begin(), args.end());
    // argv borrows the buffers of words, so words must not change after the loop; execv needs the
    // closing null.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // _exit skips the atexit handlers and stdio buffers copied from the test process; 126 and 127
    // both fail the parent's check.
    if (std::freopen(inputPath.c_str(), "r", stdin) == nullptr ||
        std::freopen(outputPath.c_str(), "w", stdout) == nullptr) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python failed: " << script;
  std::ifstream out(outputPath);
  return std::string(std::istreambuf_iterator<char>(out), {});
}

}  // namespace mirl::test
