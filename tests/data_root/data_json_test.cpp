// The bounded JSON reader of the data root: what counts as nesting, and what reads.
#include <gtest/gtest.h>

#include "platform/linux/file_io/data_json.h"

namespace mirl {
namespace {

TEST(DataJson, CountsNestingOutsideStringsOnly) {
  struct Case {
    std::string text;
    int limit;
    bool deeper;
  };
  const std::vector<Case> cases{
      {"[]", 0, true},
      {"[]", 1, false},
      {"{\"a\": [{}]}", 2, true},
      {"{\"a\": [{}]}", 3, false},
      {"[[],[],[]]", 2, false},                  // siblings do not add up
      {"{\"[[[[\": \"{{{{\"}", 1, false},        // brackets in keys and values
      {"[\"\\\"[[[[\"]", 1, false},              // an escaped quote does not end the string
      {"[\"\\\\\", [[[]]]]", 3, true},           // an escaped backslash does not escape the quote
      {"]]]][[", 1, true},                       // not JSON; the parser refuses it anyway
  };
  for (const Case& c : cases) EXPECT_EQ(nestsDeeperThan(c.text, c.limit), c.deeper) << c.text << " limit " << c.limit;
}

TEST(DataJson, ReadsUpToTheLimitAndRefusesDeeperOrBrokenText) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parseDataJson(nested(dataJsonDepthLimit)).has_value());
  EXPECT_FALSE(parseDataJson(nested(dataJsonDepthLimit + 1)).has_value());
  EXPECT_FALSE(parseDataJson(nested(1'000'000)).has_value());
  EXPECT_FALSE(parseDataJson("{\"a\": ").has_value());
  EXPECT_FALSE(parseDataJson("").has_value());
  EXPECT_EQ(parseDataJson("{\"a\": \"[[[\"}").value(), Json({{"a", "[[["}}));
}

}  // namespace
}  // namespace mirl
