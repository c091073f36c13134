// The built mirl-mac-helper, end to end over its standard streams.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "helper_process.h"

namespace mirl {
namespace {

using nlohmann::json;
using test::HelperProcess;
using test::TempDir;

class HelperBinaryTest : public ::testing::Test {
 protected:
  TempDir data;
  // Points the helper at a fresh directory, so runs neither share state nor touch the person's
  // data. It reads `data`, which must therefore stay declared before it.
  std::map<std::string, std::string> env{{"XDG_DATA_HOME", data.path().string()}};
};

TEST_F(HelperBinaryTest, EmptyInputExitsQuietly) {
  HelperProcess helper(env);
  // Empty lines, also those ending in CR LF, are passed over without a diagnostic, unlike the line
  // of two blanks in the next test.
  helper.send("\n\n\r\n");
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(helper.remainingOutput(), "");
  EXPECT_EQ(helper.standardError(), "");
}

TEST_F(HelperBinaryTest, UnreadableLinesGoToStandardErrorOnly) {
  HelperProcess helper(env);
  // None of these yields a request: the id is a string, out of integer range or null, the line is
  // not an object or not JSON, or its text is not valid UTF-8.
  const std::string bad[] = {"  ", R"({"id":"3","method":"x"})", R"({"id":1e20,"method":"x"})",
                             R"({"method":"x","id":null})", R"([1,2])", "{\"id\":1,\"method\":\"\xc3\x28\"}",
                             std::string("\0\0", 2)};
  for (const std::string& line : bad) helper.send(line + "\n");
  // Still a request: 7.0 counts as the integer 7, the array as params does not prevent a reply,
  // and the CR before the line feed is dropped.
  helper.send(R"({"id":7.0,"method":"no.such","params":[1]})" "\r\n");
  helper.send(R"({"id":8,"method":"also.missing"})");  // no final line feed
  helper.closeInput();
  const auto first = helper.readReply();
  const auto second = helper.readReply();
  ASSERT_TRUE(first && second);
  // Replies may arrive in either order, so they are looked up by id.
  std::map<long long, json> byId{{(*first)["id"].get<long long>(), *first},
                                 {(*second)["id"].get<long long>(), *second}};
  ASSERT_EQ(byId.count(7), 1u);
  EXPECT_EQ(byId[7], json::parse(R"({"id":7,"ok":false,"error":{"code":"unknown_action",
                                    "message":"mirl-mac-helper has no method no.such"}})"));
  EXPECT_EQ(byId[8]["error"]["message"], "mirl-mac-helper has no method also.missing");
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(helper.remainingOutput(), "");
  std::string expected;
  // One identical line for each bad request, without any of its content.
  for (size_t i = 0; i < std::size(bad); ++i) expected += "mirl-mac-helper: unreadable request\n";
  EXPECT_EQ(helper.standardError(), expected);
}

TEST_F(HelperBinaryTest, MalformedHugeInputLeavesOthersAnswered) {
  HelperProcess helper(env);
  // Valid JSON nested 200000 deep: it must get its reply under id 1 and not exhaust the stack.
  std::string nested = R"({"id":1,"method":"x","params":{"deep":)" + std::string(200000, '[') +
                       std::string(200000, ']') + "}}";
  // Writes from a second thread while this one reads, because a full pipe blocks the writer and
  // could leave both sides waiting for each other.
  std::jthread writer([&] {
    // Ten MiB of opening braces on one line, the source of the single diagnostic expected below.
    helper.send(std::string(10 << 20, '{') + "\n");
    helper.send(nested + "\n");
    helper.send(R"({"id":2,"method":"x"})" "\n");
    helper.closeInput();
  });
  std::set<long long> ids;
  while (auto reply = helper.readReply()) ids.insert((*reply)["id"].get<long long>());
  writer.join();
  EXPECT_EQ(ids, (std::set<long long>{1, 2}));
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(helper.standardError(), "mirl-mac-helper: unreadable request\n");
}

TEST_F(HelperBinaryTest, PipelinedRequestsAllAnswerOnceBeforeTheHelperExits) {
  // Status reports and unknown methods sent back to back, input closed at once: every reply
  // is written, each once under its id, before the exit.
  constexpr int count = 6000;
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(json{{"id", i}, {"method", i % 2 == 0 ? "permissions.status" : "no.such"}}.dump());
  }
  std::set<long long> ids;
  // Checks nothing about order: even ids must succeed and odd ones fail, whichever comes first.
  for (const json& reply : test::exchange(lines, env)) {
    const long long id = reply["id"].get<long long>();
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " answered twice";
    EXPECT_EQ(reply["ok"], id % 2 == 0) << "id " << id;
    if (id % 2 == 0) {
      EXPECT_EQ(reply["result"]["calendar"], "not_determined");
    }
  }
  // With duplicates ruled out above, the size shows that no reply was lost.
  EXPECT_EQ(ids.size(), std::size_t{count});
}

TEST_F(HelperBinaryTest, ReplyLinesAreCompact) {
  HelperProcess helper(env);
  helper.send(R"({"id":1,"method":"a\nb"})" "\n");
  helper.closeInput();
  const auto line = helper.readLine();
  ASSERT_TRUE(line);
  // Compares the raw line, since parsing would hide spaces and key order. The line feed in the
  // method name must stay escaped, or the reply would break into two lines.
  EXPECT_EQ(*line, R"({"error":{"code":"unknown_action","message":"mirl-mac-helper has no method a\nb"},"id":1,"ok":false})");
  EXPECT_EQ(helper.wait(), 0);
}

// Started with its standard streams closed, the helper must not let the first files it opens,
// which hold the person's data, take their numbers: replies and diagnostics would go there.
TEST_F(HelperBinaryTest, ClosedStandardStreamsAreReopenedOnNothing) {
  HelperProcess helper(env, test::helperBinary(), HelperProcess::Outputs::closed);
  helper.sendUntilRead();  // it reads only once started: its streams are settled by then
  const std::string process = "/proc/" + std::to_string(helper.pid());
  // The links can be read only while the process lives, so this comes before the input is closed.
  EXPECT_EQ(std::filesystem::read_symlink(process + "/fd/1"), "/dev/null");
  EXPECT_EQ(std::filesystem::read_symlink(process + "/fd/2"), "/dev/null");
  helper.closeInput();
  EXPECT_EQ(helper.wait(), 0);
}

// --help and --version answer on standard output and exit; other arguments are refused.
TEST_F(HelperBinaryTest, HelpAndVersionPrintAndExit) {
  for (const std::string argument : {"--help", "--version"}) {
    const std::string command = test::helperBinary().string() + " " + argument + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 0) << argument;
    if (argument == "--version") EXPECT_EQ(output, "mirl-mac-helper 1.0\n");
    else EXPECT_NE(output.find("Usage: mirl-mac-helper"), std::string::npos) << output;
  }
  const std::string refused = test::helperBinary().string() + " --serve >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(refused.c_str())), 2);
}

// Under MIRL_STRICT_PARAMS=1 a request that sent a key its method did not read, or a value
// of the wrong type, gets one line on standard error; the reply is the same as without.
TEST_F(HelperBinaryTest, StrictParamsReportOnStandardErrorOnly) {
  const std::string line =
      R"({"id":1,"method":"location.geocode","params":{"latitude":"52.5","longitude":13.4,"lat":52.5}})";
  auto run = [&](bool strict) {
    auto withStrict = env;
    if (strict) withStrict["MIRL_STRICT_PARAMS"] = "1";
    HelperProcess helper(withStrict);
    helper.send(line + "\n");
    helper.closeInput();
    EXPECT_EQ(helper.wait(), 0);
    return std::pair{helper.remainingOutput(), helper.standardError()};
  };
  const auto [plainReply, plainErrors] = run(false);
  const auto [strictReply, strictErrors] = run(true);
  EXPECT_EQ(strictReply, plainReply);
  EXPECT_NE(plainReply.find("latitude and longitude are required numbers"), std::string::npos) << plainReply;
  EXPECT_EQ(plainErrors, "");
  EXPECT_EQ(strictErrors,
            "mirl-mac-helper: strict params: location.geocode: \"lat\" is not read (it reads: latitude, "
            "longitude); \"latitude\": expected number, got string\n");
}

}  // namespace
}  // namespace mirl
