/*
 * Runs the helper as a child process and talks to it through pipes, one JSON object per line. The
 * constructor spawns it, the sending methods write to its input, and the line readers take from a
 * buffer that a polling read fills, so bytes past one line feed wait there for the next call.
 * Waiting for the exit keeps moving both outputs into the same buffers, and the calls for leftover
 * output then add what is still in the pipes. A test therefore closes the input, waits, and
 * collects the leftovers last.
 */
#include "helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace mirl::test {

namespace {

// Tests use the vdir stores unless they name another: the desktop session the tests happen to
// run in (with evolution-data-server on its bus) must not choose for them.
[[maybe_unused]] const bool storesNamed = [] { return ::setenv("MIRL_DESKTOP_STORES", "vdir", 0) == 0; }();

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// Leaves -1 behind, so closing twice does nothing and readMore can tell that the stream is gone.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is available on `fd` into `buffer` within the time left; false at end of stream
// or time-out.
bool readMore(int fd, std::string& buffer, Clock::time_point deadline) {
  // The cast drops fractions, so with 0.7 ms left the count is 0 and the call gives up without
  // polling.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0 || fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
  if (ready <= 0) return false;
  char chunk[65536];
  // Poll has reported the descriptor ready, so this read does not block; it may bring part of a
  // line or several lines at once.
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<size_t>(n));
  return true;
}

// Returns when process `pid` has ended or the deadline has passed, whichever comes first.
void awaitExit(pid_t pid, Clock::time_point deadline) {
  // A pidfd turns readable when the process ends, which gives the wait a time limit that waitpid
  // lacks. It does not reap the child, so the caller still has to call waitpid.
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd p{process, POLLIN, 0};
  ::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
  ::close(process);
}

// The five seconds start anew for each chunk: this ends at end of stream or after that long a
// silence, not after five seconds in all.
std::string drain(int fd) {
  std::string all;
  while (readMore(fd, all, Clock::now() + std::chrono::seconds(5))) {
  }
  return all;
}

}  // namespace

std::filesystem::path helperBinary() {
#ifdef MIRL_HELPER_BINARY
  return MIRL_HELPER_BINARY;
#else
  const char* path = std::getenv("MIRL_HELPER_BINARY");
  if (path == nullptr) throw std::runtime_error("MIRL_HELPER_BINARY is not set");
  return path;
#endif
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the six X characters in place, so the pattern must be a
  // writable string and holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "mirl-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code passed in, a failed removal is reported there instead of being thrown out
  // of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

HelperProcess::HelperProcess(const std::map<std::string, std::string>& env,
                             const std::filesystem::path& binary, Outputs outputs) {
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec keeps these ends out of every spawned program. Otherwise a second helper would
  // hold the first one's input open, and the first would not see its end after closeInput. The
  // copies dup2 makes on 0, 1 and 2 lack the flag and stay open in the child.
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : env) {
    if (value.empty()) merged.erase(key);
    else merged[key] = value;
  }
  std::vector<std::string> entries;
  for (const auto& [key, value] : merged) entries.push_back(key + "=" + value);
  // These pointers lead into the strings of `entries`, so that vector must be complete before the
  // first is taken and outlive the spawn.
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  if (outputs == Outputs::piped) {
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  } else {
    posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_addclose(&actions, 2);
  }
  std::string program = binary.string();
  char* argv[] = {program.data(), nullptr};
  const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The child's ends are closed here by now; a write end left open in the test would keep its
  // reads from ever seeing end of stream.
  in_ = inPipe[1];
  out_ = outPipe[0];
  err_ = errPipe[0];
  if (outputs == Outputs::closed) {
    closeFd(out_);
    closeFd(err_);
  }
  // posix_spawn returns the error number itself, so the message comes from `rc` and not from
  // errno.
  if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  ::signal(SIGPIPE, SIG_IGN);
}

HelperProcess::~HelperProcess() {
  closeFd(in_);
  // Once wait has reaped the child, its process id may belong to another process, so it must not
  // be signalled again.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  closeFd(out_);
  closeFd(err_);
}

// A write may take only part of the bytes, so the loop goes on from `done`; it blocks while the
// pipe is full.
void HelperProcess::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The constructor ignores SIGPIPE, so writing to a helper that has gone ends in this exception
    // and does not kill the test program.
    if (n < 0) throw std::runtime_error(std::string("write to helper failed: ") + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

void HelperProcess::request(long long id, const std::string& method, const nlohmann::json& params) {
  // dump escapes line feeds inside strings, so a request stays on one line whatever its parameters
  // hold.
  send(nlohmann::json{{"id", id}, {"method", method}, {"params", params}}.dump() + "\n");
}

void HelperProcess::closeInput() { closeFd(in_); }

void HelperProcess::sendUntilRead() {
  const int capacity = ::fcntl(in_, F_GETPIPE_SZ);
  if (capacity <= 0) throw std::runtime_error(std::string("F_GETPIPE_SZ failed: ") + std::strerror(errno));
  // With a capacity of 65536 this writes 65537 bytes, and the last one fits only after a read.
  send(std::string(static_cast<std::size_t>(capacity) + 1, '\n'));
}

// One deadline covers all reads for the line. A line already buffered is returned even with a
// limit of zero: "a\nb" gives "a" and keeps "b", which stays for remainingOutput if no line feed
// follows.
std::optional<std::string> HelperProcess::readLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto lf = outBuffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = outBuffer_.substr(0, lf);
      outBuffer_.erase(0, lf + 1);
      return line;
    }
    if (!readMore(out_, outBuffer_, deadline)) return std::nullopt;
  }
}

std::optional<nlohmann::json> HelperProcess::readReply(std::chrono::milliseconds limit) {
  const std::optional<std::string> line = readLine(limit);
  if (!line) return std::nullopt;
  // A line that is not JSON throws here, while a missing line gives an absent value.
  return nlohmann::json::parse(*line);
}

int HelperProcess::wait(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    // Keep the pipes flowing so a chatty child never blocks on a full pipe.
    readMore(err_, errBuffer_, Clock::now() + std::chrono::milliseconds(5));
    readMore(out_, outBuffer_, Clock::now() + std::chrono::milliseconds(1));
    // With both outputs closed the reads above return at once, and the loop would spin without
    // this wait.
    if (out_ < 0 && err_ < 0) awaitExit(pid_, deadline);
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (Clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      reaped_ = true;
      return -1;
    }
  }
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string HelperProcess::standardError() {
  // The buffer is kept, so a second call returns the same text again, unlike remainingOutput,
  // which empties its own.
  errBuffer_ += drain(err_);
  return errBuffer_;
}

std::string HelperProcess::remainingOutput() {
  outBuffer_ += drain(out_);
  std::string all = std::move(outBuffer_);
  outBuffer_.clear();
  return all;
}

std::vector<nlohmann::json> exchange(const std::vector<std::string>& lines,
                                     const std::map<std::string, std::string>& env) {
  HelperProcess helper(env);
  for (const std::string& line : lines) helper.send(line + "\n");
  // End of input tells the helper that no more requests follow; the replies are then read until
  // its output ends.
  helper.closeInput();
  std::vector<nlohmann::json> replies;
  while (std::optional<std::string> line = helper.readLine()) replies.push_back(nlohmann::json::parse(*line));
  EXPECT_EQ(helper.wait(), 0);
  return replies;
}

}  // namespace mirl::test
