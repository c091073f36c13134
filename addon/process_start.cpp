#include "process_start.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "file_descriptor.h"

namespace mirl::addon {

namespace {

template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The whitespace-separated field `index` (0-based) of `text`.
std::string_view field(std::string_view text, std::size_t index) {
  std::size_t start = 0;
  for (;;) {
    start = text.find_first_not_of(' ', start);
    if (start == std::string_view::npos) return {};
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (index-- == 0) return text.substr(start, end - start);
    start = end;
  }
}

// The rest of the line of `text` that starts with `key`, without leading blanks.
std::optional<std::string_view> lineValue(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (!text.substr(at).starts_with(key)) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  at += key.size();
  std::string_view value = text.substr(at, std::min(text.find('\n', at), text.size()) - at);
  value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
  return value;
}

enum class ReadResult { ok, gone };

[[noreturn]] void throwErrno() { throw std::system_error(errno, std::system_category()); }

bool processIsGone(int error) { return error == ENOENT || error == ESRCH; }

// Reads the whole of a /proc file below `dir`; a process that has gone meanwhile is `gone`.
ReadResult readProcFile(int dir, const char* name, std::string& text) {
  FileDescriptor file(::openat(dir, name, O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    if (processIsGone(errno)) return ReadResult::gone;
    throwErrno();
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got == 0) return ReadResult::ok;
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      if (processIsGone(errno)) return ReadResult::gone;
      throwErrno();
    }
  }
}

double clockSeconds(clockid_t clock) {
  timespec now{};
  if (::clock_gettime(clock, &now) != 0) throwErrno();
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// When the system booted, in whole seconds since the epoch: the wall clock less the time
// since boot (the clock start times are counted on), rounded to the nearest second. Whole
// seconds make one run of a process read the same start time on every call and in every
// process, where the exact difference wobbles by the gap between the two clock readings;
// rounding (where /proc/stat's btime truncates) keeps the error within half a second.
double bootSeconds() {
  return std::round(clockSeconds(CLOCK_REALTIME) - clockSeconds(CLOCK_BOOTTIME));
}

}  // namespace

std::optional<ProcStat> parseProcStat(std::string_view line) {
  // The command name may itself hold spaces and parentheses: it ends at the last ')'.
  const std::size_t open = line.find('(');
  const std::size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  const auto pid = parseNumber<pid_t>(field(line.substr(0, open), 0));
  // After the name: state is field 0, so the start time (the 22nd field overall) is field 19.
  const auto ticks = parseNumber<unsigned long long>(field(line.substr(close + 1), 19));
  if (!pid || !ticks) return std::nullopt;
  return ProcStat{*pid, std::string(line.substr(open + 1, close - open - 1)), *ticks};
}

std::optional<pid_t> parseStatusTgid(std::string_view status) {
  const auto value = lineValue(status, "Tgid:");
  return value ? parseNumber<pid_t>(*value) : std::nullopt;
}

std::optional<double> processStartMillis(pid_t pid, std::string_view command) {
  // Both files are read through one directory handle, so they describe the same process
  // even if the pid is reused meanwhile.
  const std::string path = "/proc/" + std::to_string(pid);
  FileDescriptor dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    if (processIsGone(errno)) return std::nullopt;
    throwErrno();
  }
  std::string statLine;
  std::string status;
  if (readProcFile(dir.get(), "stat", statLine) == ReadResult::gone ||
      readProcFile(dir.get(), "status", status) == ReadResult::gone) {
    return std::nullopt;
  }
  const auto stat = parseProcStat(statLine);
  if (!stat || stat->pid != pid || stat->command != command) return std::nullopt;
  // A thread of a process has a /proc entry of its own but is not a process.
  if (parseStatusTgid(status) != pid) return std::nullopt;
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (ticksPerSecond <= 0) throwErrno();
  return bootSeconds() * 1000.0 +
         static_cast<double>(stat->startTicks) * 1000.0 / static_cast<double>(ticksPerSecond);
}

}  // namespace mirl::addon
