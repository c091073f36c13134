#include "process_start.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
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

constexpr std::int64_t nanosPerSecond = 1'000'000'000;

std::int64_t clockNanoseconds(clockid_t clock) {
  timespec now{};
  if (::clock_gettime(clock, &now) != 0) throwErrno();
  return static_cast<std::int64_t>(now.tv_sec) * nanosPerSecond + now.tv_nsec;
}

// When the system booted, in nanoseconds since the epoch: the wall clock less the time since
// boot (the clock start times are counted on). Each sample brackets the boot-clock reading
// between two wall-clock readings; the narrowest bracket of several gives the pair read most
// nearly at once. Measured once per process, so that every call dates one run of a process
// alike, however the wall clock is stepped or slewed later.
std::int64_t bootNanoseconds() {
  static const std::int64_t boot = [] {
    constexpr int samples = 16;
    std::int64_t best = 0;
    std::int64_t narrowest = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < samples; ++i) {
      const std::int64_t before = clockNanoseconds(CLOCK_REALTIME);
      const std::int64_t sinceBoot = clockNanoseconds(CLOCK_BOOTTIME);
      const std::int64_t after = clockNanoseconds(CLOCK_REALTIME);
      if (after < before || after - before >= narrowest) continue;  // a step of the wall clock
      narrowest = after - before;
      best = before + (after - before) / 2 - sinceBoot;
    }
    if (narrowest == std::numeric_limits<std::int64_t>::max()) {
      throw std::runtime_error("the wall clock went back while it was read");
    }
    return best;
  }();
  return boot;
}

// `ticks` clock ticks in nanoseconds, without overflow for any uptime.
std::int64_t ticksToNanoseconds(unsigned long long ticks, long ticksPerSecond) {
  const auto perSecond = static_cast<unsigned long long>(ticksPerSecond);
  return static_cast<std::int64_t>(ticks / perSecond) * nanosPerSecond +
         static_cast<std::int64_t>((ticks % perSecond) * static_cast<unsigned long long>(nanosPerSecond) / perSecond);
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
  // To the microsecond, rounded down: the kernel counts the start in whole ticks, so the value
  // is at most a tick before the true start and never after it.
  const std::int64_t start = bootNanoseconds() + ticksToNanoseconds(stat->startTicks, ticksPerSecond);
  const std::int64_t micros = start / 1000 - (start % 1000 < 0 ? 1 : 0);
  return static_cast<double>(micros) / 1000.0;
}

}  // namespace mirl::addon
