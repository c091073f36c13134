#include "bridge/request_loop.h"

#include <memory>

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
  LoopState(const Router& router, int outFd, int errFd) : router(router), output(outFd, errFd) {}
  const Router& router;
  OutputWriter output;
  InFlightCount inFlight;
};

void startRequest(const std::shared_ptr<LoopState>& state, RequestThreads& threads, Request request) {
  state->inFlight.enter();
  threads.run([state, request = std::move(request)] {
    state->output.reply(runRequest(state->router, request));
    state->inFlight.leave();
  });
}

}  // namespace

void runRequestLoop(const Router& router, int inFd, int outFd, int errFd) {
  auto state = std::make_shared<LoopState>(router, outFd, errFd);
  RequestThreads threads;
  LineReader reader(inFd);
  while (std::optional<std::string> line = reader.next()) {
    if (line->empty()) continue;
    std::optional<Request> request = parseRequestLine(*line);
    if (!request) {
      writeAll(errFd, "mirl-mac-helper: unreadable request\n");
      continue;
    }
    startRequest(state, threads, std::move(*request));
  }
  state->inFlight.waitUntilEmpty();
  state->output.drain();  // the last replies may still be on their way out
}

}  // namespace mirl
