// The reader loop, request threads and reply envelope, driven in-process with test handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "bridge/helper_error.h"
#include "bridge/request_threads.h"
#include "bridge/router.h"
#include "loop_harness.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using test::LoopHarness;

constexpr const char* unreadable = "mirl-mac-helper: unreadable request\n";

Router testRouter() {
  Router router;
  router.add("echo", [](const Params& p) -> std::optional<Json> { return p.raw; });
  router.add("nothing", [](const Params&) -> std::optional<Json> { return std::nullopt; });
  router.add("slow", [](const Params& p) -> std::optional<Json> {
    std::this_thread::sleep_for(std::chrono::milliseconds(p.integer("ms").value_or(300)));
    return "slow";
  });
  router.add("fast", [](const Params&) -> std::optional<Json> { return "fast"; });
  router.add("refuse", [](const Params&) -> std::optional<Json> {
    throw HelperError(code::invalidArgs, "title is required");
  });
  router.add("confirm", [](const Params&) -> std::optional<Json> {
    throw HelperError(code::needsConfirmation, "确定吗?",
                      Json{{"row", {{"n", std::numeric_limits<double>::infinity()}}}});
  });
  router.add("crash", [](const Params&) -> std::optional<Json> {
    throw std::runtime_error("disk on fire");
  });
  router.add("odd", [](const Params&) -> std::optional<Json> {
    return Json{{"a", Json::array({1, std::nan(""), Json{{"b", -std::numeric_limits<double>::infinity()}}})},
                {"zero", -0.0},
                {"big", 1e300}};
  });
  return router;
}

class RequestLoopTest : public ::testing::Test {
 protected:
  Router router = testRouter();
};

TEST_F(RequestLoopTest, ReplyEnvelopes) {
  LoopHarness loop(router);
  loop.send(R"({"id":1,"method":"nothing"})" "\n");
  EXPECT_EQ(*loop.reply(), (Json{{"id", 1}, {"ok", true}, {"result", nullptr}}));

  loop.send(R"({"id":2,"method":"refuse"})" "\n");
  EXPECT_EQ(*loop.reply(), (Json{{"id", 2}, {"ok", false},
                                 {"error", {{"code", "invalid_args"}, {"message", "title is required"}}}}));

  loop.send(R"({"id":3,"method":"crash"})" "\n");
  EXPECT_EQ(*loop.reply(), (Json{{"id", 3}, {"ok", false},
                                 {"error", {{"code", "execution_failed"}, {"message", "disk on fire"}}}}));

  loop.send(R"({"id":4,"method":"confirm"})" "\n");
  const Json confirm = *loop.reply();
  EXPECT_EQ(confirm["error"]["code"], "needs_confirmation");
  EXPECT_EQ(confirm["error"]["message"], "确定吗?");
  EXPECT_EQ(confirm["error"]["details"], (Json{{"row", {{"n", nullptr}}}}));

  loop.send(R"({"id":5,"method":"odd"})" "\n");
  const Json odd = *loop.reply();
  EXPECT_EQ(odd["result"]["a"], Json::parse(R"([1,null,{"b":null}])"));
  EXPECT_EQ(odd["result"]["big"], 1e300);
  EXPECT_TRUE(odd["result"]["zero"].is_number_float());
}

TEST_F(RequestLoopTest, UnknownMethodsAreMatchedExactly) {
  LoopHarness loop(router);
  for (const char* name : {"Echo", "echo ", "ECHO", "ech"}) {
    loop.send(Json{{"id", 9}, {"method", name}}.dump() + "\n");
    const Json reply = *loop.reply();
    EXPECT_EQ(reply["id"], 9);
    EXPECT_EQ(reply["error"], (Json{{"code", "unknown_action"},
                                    {"message", std::string("mirl-mac-helper has no method ") + name}}));
  }
}

TEST_F(RequestLoopTest, UnreadableLinesAreReportedAndSkipped) {
  LoopHarness loop(router);
  const std::string lines[] = {
      "   ",                                      // blanks are not an empty line
      R"({"id":"1","method":"echo"})",            // string id
      R"({"id":1e20,"method":"echo"})",           // does not fit 64 bits
      R"({"id":1.5,"method":"echo"})",            // not integral
      R"({"id":1})",                              // no method
      R"({"id":1,"method":7})",                   // method not a string
      R"([{"id":1,"method":"echo"}])",            // not an object
      "42",                                       // a fragment
      "{\"id\":1,\"method\":\"e\xff\"}",          // invalid UTF-8
      std::string("{\"id\":1,\"method\":\"echo\"}\0", 25),  // NUL byte
      R"({"id":1,"method":"echo")",               // truncated
  };
  for (const std::string& line : lines) loop.send(line + "\n");
  loop.send(R"({"id":2,"method":"fast"})" "\n");
  EXPECT_EQ((*loop.reply())["id"], 2) << "only the readable request answers";
  loop.closeInput();
  ASSERT_TRUE(loop.finished());
  std::string expected;
  for (size_t i = 0; i < std::size(lines); ++i) expected += unreadable;
  EXPECT_EQ(loop.errors(), expected);
}

TEST_F(RequestLoopTest, LineEndingsAndParams) {
  LoopHarness loop(router);
  loop.send("\n\r\n");  // empty lines: nothing anywhere
  loop.send(R"({"id":7.0,"method":"echo","params":{"a":1}})" "\r\n");
  EXPECT_EQ(*loop.reply(), (Json{{"id", 7}, {"ok", true}, {"result", {{"a", 1}}}}));
  loop.send(R"({"id":8,"method":"echo","params":[1,2]})" "\n");
  EXPECT_EQ((*loop.reply())["result"], Json::object());
  loop.send(R"({"id":-9223372036854775808,"method":"echo","extra":true})" "\n");
  EXPECT_EQ((*loop.reply())["id"], std::numeric_limits<std::int64_t>::min());
  loop.send(R"({"id":10,"method":"echo","params":null})");  // last line, no line feed
  loop.closeInput();
  EXPECT_EQ(*loop.reply(), (Json{{"id", 10}, {"ok", true}, {"result", Json::object()}}));
  ASSERT_TRUE(loop.finished());
  EXPECT_EQ(loop.errors(), "");
}

TEST_F(RequestLoopTest, ACarriageReturnEndsALineOnlyBeforeALineFeed) {
  for (const std::string input : {"\r", "\r\r\n"}) {
    LoopHarness loop(router);
    loop.send(input);
    loop.closeInput();
    ASSERT_TRUE(loop.finished());
    EXPECT_EQ(loop.errors(), unreadable) << "a line of one carriage return is not empty";
  }
}

TEST_F(RequestLoopTest, RepliesInOrderOfFinishing) {
  LoopHarness loop(router);
  loop.send(R"({"id":1,"method":"slow","params":{"ms":400}})" "\n" R"({"id":2,"method":"fast"})" "\n");
  EXPECT_EQ((*loop.reply())["id"], 2);
  EXPECT_EQ((*loop.reply())["id"], 1);
}

TEST_F(RequestLoopTest, EndOfInputWaitsForRequestsInFlight) {
  LoopHarness loop(router);
  loop.send(R"({"id":1,"method":"slow","params":{"ms":500}})" "\n");
  loop.closeInput();
  EXPECT_FALSE(loop.finished(200ms)) << "the loop must wait for the slow reply";
  EXPECT_EQ((*loop.reply())["result"], "slow");
  EXPECT_TRUE(loop.finished());
}

TEST_F(RequestLoopTest, AnyNumberOfRequestsMayAwaitOutsideEventsAtOnce) {
  // Each request sleeps, as a location request does, until all of them are asleep together:
  // far more than the threads that may compute at once. If sleeping counted against that
  // limit, the rest would never start and every request would answer "apart".
  const int count = static_cast<int>(RequestThreads::defaultLimit()) * 4 + 8;
  std::mutex lock;
  std::condition_variable arrived;
  int asleep = 0;
  router.add("gather", [&](const Params&) -> std::optional<Json> {
    const AwaitingOutside outside;
    std::unique_lock<std::mutex> hold(lock);
    ++asleep;
    arrived.notify_all();
    const bool all = arrived.wait_for(hold, 10s, [&] { return asleep >= count; });
    return all ? "together" : "apart";
  });
  LoopHarness loop(router);
  std::string batch;
  for (int i = 0; i < count; ++i) batch += Json{{"id", i}, {"method", "gather"}}.dump() + "\n";
  loop.send(batch);
  loop.closeInput();
  std::set<int> ids;
  for (int i = 0; i < count; ++i) {
    const auto reply = loop.reply(15s);
    ASSERT_TRUE(reply) << "reply " << i << " missing";
    EXPECT_EQ((*reply)["result"], "together");
    ids.insert((*reply)["id"].get<int>());
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
  EXPECT_TRUE(loop.finished());
}

// The number of threads of this process, as the kernel counts them.
int threadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

TEST_F(RequestLoopTest, BusyRequestsBeyondTheLimitWaitTheirTurnAndAllAnswer) {
  // Requests that hold their thread (computing, or waiting on a lock such as a save's turn)
  // run at most `limit` at once; the other thousands queue, and none is lost.
  constexpr int count = 10000;
  const int limit = static_cast<int>(RequestThreads::defaultLimit());
  std::mutex lock;
  std::condition_variable changed;
  int running = 0, most = 0;
  bool released = false;
  router.add("hold", [&](const Params&) -> std::optional<Json> {
    std::unique_lock<std::mutex> hold(lock);
    most = std::max(most, ++running);
    changed.notify_all();
    changed.wait(hold, [&] { return released; });
    --running;
    return "held";
  });
  const int before = threadsOfThisProcess();
  LoopHarness loop(router);
  std::string batch;
  for (int i = 0; i < count; ++i) batch += Json{{"id", i}, {"method", "hold"}}.dump() + "\n";
  std::jthread writer([&] {
    loop.send(batch);
    loop.closeInput();
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, 30s, [&] { return running == limit; }));
  }
  writer.join();  // every line has been read by now or sits in the pipe; none has answered
  // The loop's own thread and the writer's, besides the request threads.
  EXPECT_LE(threadsOfThisProcess(), before + limit + 2);
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(running, limit);
    released = true;
    changed.notify_all();
  }
  std::set<int> ids;
  for (int i = 0; i < count; ++i) {
    const auto reply = loop.reply(30s);
    ASSERT_TRUE(reply) << "reply " << i << " missing";
    EXPECT_EQ((*reply)["result"], "held");
    ids.insert((*reply)["id"].get<int>());
  }
  EXPECT_EQ(ids.size(), std::size_t{count});
  EXPECT_TRUE(loop.finished());
  EXPECT_EQ(most, limit);
}

TEST_F(RequestLoopTest, ManyPipelinedRequestsAnswerEachOnceUnderTheirOwnId) {
  // Sent back to back in one stream, as the desktop app may: every request read in one chunk
  // goes to the threads together, and every reply is handed to whichever thread is writing.
  constexpr int count = 20000;
  LoopHarness loop(router);
  std::string lines;
  for (int i = 0; i < count; ++i) {
    const char* method = i % 3 == 0 ? "echo" : i % 3 == 1 ? "nothing" : "no.such.method";
    lines += Json{{"id", i}, {"method", method}, {"params", {{"n", i}}}}.dump() + "\n";
  }
  std::jthread writer([&] {
    loop.send(lines);
    loop.closeInput();
  });
  std::set<int> ids;
  for (int i = 0; i < count; ++i) {
    const auto reply = loop.reply(30s);
    ASSERT_TRUE(reply) << "reply " << i << " missing";
    const int id = (*reply)["id"].get<int>();
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " answered twice";
    switch (id % 3) {
      case 0: EXPECT_EQ((*reply)["result"]["n"], id); break;
      case 1: EXPECT_TRUE((*reply)["result"].is_null()); break;
      default: EXPECT_EQ((*reply)["error"]["code"], "unknown_action");
    }
  }
  EXPECT_EQ(ids.size(), std::size_t{count});
  EXPECT_TRUE(loop.finished());
}

TEST_F(RequestLoopTest, AQuickRequestIsAnsweredWhileLongOutsideOnesAreHeldOpen) {
  // More requests asleep on the outside (as location requests are) than there are threads to
  // compute with, then a quick one: it answers while every long one is still held.
  const int held = static_cast<int>(RequestThreads::defaultLimit()) * 2;
  std::mutex lock;
  std::condition_variable changed;
  int asleep = 0;
  bool released = false;
  router.add("outside", [&](const Params&) -> std::optional<Json> {
    const AwaitingOutside outside;
    std::unique_lock<std::mutex> hold(lock);
    ++asleep;
    changed.notify_all();
    changed.wait(hold, [&] { return released; });
    return "outside";
  });
  LoopHarness loop(router);
  std::string lines;
  for (int i = 0; i < held; ++i) lines += Json{{"id", i}, {"method", "outside"}}.dump() + "\n";
  loop.send(lines);
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, 30s, [&] { return asleep == held; }));
  }
  loop.send(R"({"id":-1,"method":"fast"})" "\n");
  const auto quick = loop.reply(30s);
  ASSERT_TRUE(quick);
  EXPECT_EQ((*quick)["id"], -1);
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(asleep, held);
    released = true;
    changed.notify_all();
  }
  loop.closeInput();
  for (int i = 0; i < held; ++i) {
    const auto reply = loop.reply(30s);
    ASSERT_TRUE(reply) << "reply " << i << " missing";
    EXPECT_EQ((*reply)["result"], "outside");
  }
  EXPECT_TRUE(loop.finished());
}

TEST_F(RequestLoopTest, RepliesBeyondWhatTheOutputHoldsWaitForTheReaderAndArriveWhole) {
  // 20 MB of replies while the test reads nothing at first: the pipe fills, the lines handed
  // over pile up to their limit, and the rest wait; once read, every line arrives whole.
  constexpr int count = 320;
  const std::string text(64 << 10, 'r');
  router.add("big", [&](const Params&) -> std::optional<Json> { return text; });
  LoopHarness loop(router);
  std::string lines;
  for (int i = 0; i < count; ++i) lines += Json{{"id", i}, {"method", "big"}}.dump() + "\n";
  loop.send(lines);
  loop.closeInput();
  EXPECT_FALSE(loop.finished(0ms));
  std::set<int> ids;
  for (int i = 0; i < count; ++i) {
    const auto reply = loop.reply(30s);
    ASSERT_TRUE(reply) << "reply " << i << " missing";
    EXPECT_EQ((*reply)["result"], text);
    ids.insert((*reply)["id"].get<int>());
  }
  EXPECT_EQ(ids.size(), std::size_t{count});
  EXPECT_TRUE(loop.finished());
}

TEST_F(RequestLoopTest, HugeAndDeepLinesDoNotStopTheReader) {
  LoopHarness loop(router);
  std::jthread writer([&] {
    // 10 MB that turns out malformed only at its end: an unterminated string.
    loop.send(R"({"id":3,"method":"echo","params":{"s":")" + std::string(10 << 20, 'y') + "\n");
    loop.send(R"({"id":1,"method":"fast","params":{"x":)" + std::string(100000, '[') +
              std::string(100000, ']') + "}}\n");                     // deep but valid
    loop.send(R"({"id":2,"method":"echo","params":{"s":")" + std::string(10 << 20, 'x') + "\"}}\n");
    loop.closeInput();
  });
  const auto fast = loop.reply(60s);
  ASSERT_TRUE(fast);
  EXPECT_EQ((*fast)["result"], "fast");
  const auto big = loop.reply(60s);
  writer.join();
  ASSERT_TRUE(big);
  EXPECT_EQ((*big)["result"]["s"].get<std::string>().size(), size_t{10 << 20});
  ASSERT_TRUE(loop.finished(60s));
  EXPECT_EQ(loop.errors(), unreadable);
}

}  // namespace
}  // namespace mirl
