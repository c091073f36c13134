// Starts the built mirl-mac-helper with pipes on its three streams, for end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirl::test {

// Path of the built helper, passed to the test executables by CMake.
std::filesystem::path helperBinary();

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class HelperProcess {
 public:
  // Whether standard output and error are pipes to the test, or closed at the start.
  enum class Outputs { piped, closed };

  // `env` is added to (and overrides) the test's own environment; a value of "" unsets.
  explicit HelperProcess(const std::map<std::string, std::string>& env = {},
                         const std::filesystem::path& binary = helperBinary(),
                         Outputs outputs = Outputs::piped);
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  void send(const std::string& bytes);
  // Sends one request line {"id":id,"method":method,"params":params}.
  void request(long long id, const std::string& method,
               const nlohmann::json& params = nlohmann::json::object());
  void closeInput();
  // Returns once the helper has read from its input, which it does only when started: more
  // blank lines (which it skips) than the pipe holds, so the write can only end by its reading.
  void sendUntilRead();
  pid_t pid() const { return pid_; }

  // The limits only keep a hung helper from holding the run for ever: a sanitized helper on a
  // busy machine takes far longer than a plain one on an idle machine, and must still pass.
  static constexpr std::chrono::milliseconds hangLimit = std::chrono::minutes(10);

  // The next reply line, or absent when none came within `limit` (or output ended).
  std::optional<std::string> readLine(std::chrono::milliseconds limit = hangLimit);
  std::optional<nlohmann::json> readReply(std::chrono::milliseconds limit = hangLimit);

  // Waits for the process to end; its exit status, or -1 when it did not end within `limit`
  // (it is killed then) or ended by a signal.
  int wait(std::chrono::milliseconds limit = hangLimit);
  // Everything the process wrote to standard error; call after wait().
  std::string standardError();
  // Everything left on standard output; call after wait().
  std::string remainingOutput();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outBuffer_;
  std::string errBuffer_;
  bool reaped_ = false;
};

// Sends all `lines` (each followed by a line feed), closes input, and returns every reply line
// in the order written. Fails the test if the helper does not exit 0.
std::vector<nlohmann::json> exchange(const std::vector<std::string>& lines,
                                     const std::map<std::string, std::string>& env = {});

}  // namespace mirl::test
