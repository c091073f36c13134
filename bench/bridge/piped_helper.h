// Starts the helper with its standard input and output on pipes, for the bridge benchmarks.
#pragma once

#include <spawn.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

extern char** environ;

namespace bench {

struct PipedHelper {
  pid_t pid = 0;
  int input = -1;   // write request lines here
  int output = -1;  // read reply lines here
};

inline PipedHelper startPiped(const std::string& helper) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string arg0 = helper;
  char* argv[] = {arg0.data(), nullptr};
  PipedHelper started;
  const int failed = posix_spawn(&started.pid, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + helper);
  close(in[0]);
  close(out[1]);
  started.input = in[1];
  started.output = out[0];
  return started;
}

}  // namespace bench
