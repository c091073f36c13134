// Reading when a named process started, from the kernel's process table under /proc.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace mirl::addon {

// The fields of /proc/<pid>/stat that identify a process and date its start.
struct ProcStat {
  pid_t pid = 0;
  std::string command;            // the kernel's command name, without the parentheses
  unsigned long long startTicks;  // clock ticks from boot to the start
};

// Parses one /proc/<pid>/stat line; null when it is not one.
std::optional<ProcStat> parseProcStat(std::string_view line);

// The thread-group id from the text of /proc/<pid>/status; null when the line is missing.
std::optional<pid_t> parseStatusTgid(std::string_view status);

// The start time of process `pid`, in milliseconds since the Unix epoch, when it is a process
// (not one thread of another) whose command name is exactly `command`; null when there is no
// such process or it is another one. Throws std::system_error for any other failure.
std::optional<double> processStartMillis(pid_t pid, std::string_view command);

}  // namespace mirl::addon
