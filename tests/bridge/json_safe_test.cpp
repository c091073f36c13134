// Reducing handler values to plain JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bridge/json_safe.h"

namespace mirl {
namespace {

TEST(JsonSafeTest, AbsentAndNonFiniteBecomeNull) {
  EXPECT_EQ(jsonSafe(std::nullopt), Json(nullptr));
  const double inf = std::numeric_limits<double>::infinity();
  // Non-finite numbers sit at several depths beside finite ones, so the reduction must reach into
  // nested arrays and objects and replace just those values.
  const Json input = {{"a", Json::array({1, std::nan(""), nullptr, Json{{"deep", Json::array({inf, -inf, 2.5})}}})},
                      {"b", {{"c", {{"d", "2024-05-01T09:30:00+08:00"}}}}},
                      {"zero", 0},
                      {"negzero", -0.0},
                      {"big", std::numeric_limits<double>::max()},
                      {"int", INT64_MIN},
                      {"flag", false}};
  const Json out = jsonSafe(input);
  EXPECT_EQ(out["a"], Json::parse(R"([1,null,null,{"deep":[null,null,2.5]}])"));
  EXPECT_EQ(out["b"], input["b"]);
  EXPECT_TRUE(out["zero"].is_number_integer());
  EXPECT_TRUE(out["negzero"].is_number_float());
  // -0.0 equals 0.0 in a comparison, so only the sign bit shows that it was kept.
  EXPECT_TRUE(std::signbit(out["negzero"].get<double>()));
  EXPECT_EQ(out["big"], std::numeric_limits<double>::max());
  // The smallest 64-bit integer must not pass through a double on its way.
  EXPECT_EQ(out["int"], INT64_MIN);
  EXPECT_EQ(out["flag"], false);
  EXPECT_TRUE(std::isinf(input["a"][3]["deep"][0].get<double>())) << "the input is not changed";
}

TEST(JsonSafeTest, BinaryBecomesText) {
  const Json out = jsonSafe(Json::binary({1, 2, 3}));
  ASSERT_TRUE(out.is_string());
  // The wording of the text is left open; it only has to show the last byte.
  EXPECT_NE(out.get<std::string>().find('3'), std::string::npos);
}

}  // namespace
}  // namespace mirl
