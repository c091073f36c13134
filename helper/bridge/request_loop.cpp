#include "bridge/request_loop.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bridge/in_flight.h"
#include "bridge/line_reader.h"
#include "bridge/output_writer.h"
#include "bridge/request.h"
#include "bridge/request_threads.h"

namespace mirl {
namespace {

// What the request tasks share with the loop. Held by shared_ptr so that a task still
// unwinding after its reply never touches a loop that has already returned.
struct LoopState {
  LoopState(const Router& router, int outFd) : router(router), output(outFd) {}
  const Router& router;
  OutputWriter output;
  InFlightCount inFlight;
};

// Requests read from one chunk of input are handed to the threads together; a batch never
// waits for input that has not arrived, so no request waits for a later one.
constexpr std::size_t batchLimit = 32;

std::function<void()> requestTask(const std::shared_ptr<LoopState>& state, Request request) {
  state->inFlight.enter();
  return [state, request = std::move(request)] {
    state->output.reply(runRequest(state->router, request));
    state->inFlight.leave();
  };
}

}  // namespace

void runRequestLoop(const Router& router, int inFd, int outFd, int errFd) {
  auto state = std::make_shared<LoopState>(router, outFd);
  RequestThreads threads;
  LineReader reader(inFd);
  std::vector<std::function<void()>> batch;
  for (;;) {
    if (!batch.empty() && (batch.size() >= batchLimit || !reader.lineBuffered())) {
      threads.runAll(std::exchange(batch, {}));
    }
    std::optional<std::string> line = reader.next();
    if (!line) break;
    if (line->empty()) continue;
    std::optional<Request> request = parseRequestLine(*line);
    if (!request) {
      writeAll(errFd, "mirl-mac-helper: unreadable request\n");
      continue;
    }
    batch.push_back(requestTask(state, std::move(*request)));
  }
  if (!batch.empty()) threads.runAll(std::move(batch));
  state->inFlight.waitUntilEmpty();
  state->output.drain();  // the last replies may still be on their way out
}

}  // namespace mirl
