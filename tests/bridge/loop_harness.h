// Drives the request loop in-process over pipes, with a router of the test's own handlers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bridge/router.h"

namespace mirl::test {

class LoopHarness {
 public:
  explicit LoopHarness(const Router& router);
  ~LoopHarness();
  LoopHarness(const LoopHarness&) = delete;
  LoopHarness& operator=(const LoopHarness&) = delete;

  void send(const std::string& bytes);
  void closeInput();
  std::optional<nlohmann::json> reply(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // True once the loop has returned (input ended and every reply written).
  bool finished(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // What the loop wrote to its error descriptor so far.
  std::string errors();

 private:
  int in_[2]{-1, -1};
  int out_[2]{-1, -1};
  int err_[2]{-1, -1};
  std::string outBuffer_;
  std::thread loop_;
  std::mutex doneMutex_;
  std::condition_variable doneChanged_;
  bool done_ = false;
};

}  // namespace mirl::test
