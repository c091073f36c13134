// Which request ids a line may carry: integral numbers that fit 64 bits, judged as written.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "bridge/request.h"

namespace mirl {
namespace {

// Doubles just inside these bounds lie 1024 apart, so an id judged by its double would be confused
// with its neighbours: 2^63 - 1 rounds up to 2^63, which no longer fits.
constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();

// Pastes the literal in unquoted, so the parser sees the exact spelling, exponent and trailing
// zeros included. An empty result means that the whole line was refused, not merely its id.
std::optional<std::int64_t> idOf(const std::string& literal) {
  const std::optional<Request> request =
      parseRequestLine(R"({"id":)" + literal + R"(,"method":"echo"})");
  if (!request) return std::nullopt;
  return request->id;
}

TEST(RequestLine, IdBounds) {
  // What counts is the exact decimal value, not the notation: 70e-1 and 0.7E1 are both 7, and
  // -92233720368547758080e-1 moves the point one place to land exactly on -2^63. One unit further,
  // in any of the spellings below, is refused.
  const struct {
    const char* literal;
    std::optional<std::int64_t> id;
  } cases[] = {
      {"7", 7},
      {"7.0", 7},
      {"70e-1", 7},
      {"0.7E1", 7},
      {"7e0", 7},
      {"-0", 0},
      {"-0.0", 0},
      {"0e400", 0},
      {"1e3", 1000},
      {"9223372036854775807", highest},
      {"9223372036854775807.0", highest},  // its double is 2^63, out of range
      {"9.223372036854775807e18", highest},
      {"-9223372036854775808", lowest},
      {"-9223372036854775808.0", lowest},
      {"-9.223372036854775808E+18", lowest},
      {"-92233720368547758080e-1", lowest},
      {"9223372036854775808", std::nullopt},
      {"9223372036854775808.0", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"-9223372036854775809", std::nullopt},  // its double is -2^63, in range
      {"-9223372036854775809.0", std::nullopt},
      {"-9.223372036854775809e18", std::nullopt},
      {"-99999999999999999999", std::nullopt},
      {"1e19", std::nullopt},
      {"1e20", std::nullopt},
      {"1.5", std::nullopt},
      {"7.0000000000000001", std::nullopt},  // its double is 7
      {"1e-400", std::nullopt},              // its double is 0
      {"1e400", std::nullopt},               // no double at all
      {"\"7\"", std::nullopt},
      {"null", std::nullopt},
      {"[7]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(idOf(c.literal), c.id) << c.literal;
}

TEST(RequestLine, TheLastIdCountsAsItIsWritten) {
  // With a repeated key the last one wins, so an earlier id that does not fit does no harm.
  EXPECT_EQ(parseRequestLine(R"({"id":-9223372036854775809,"id":3,"method":"m"})")->id, 3);
  // The reverse order is refused: the parser must not fall back on the 3 that came first.
  EXPECT_FALSE(parseRequestLine(R"({"id":3,"id":-9223372036854775809,"method":"m"})"));
  // A string in last place also decides, whatever number preceded it.
  EXPECT_FALSE(parseRequestLine(R"({"id":-9223372036854775809.5,"id":"x","method":"m"})"));
  // An "id" inside params is not the request's.
  const std::optional<Request> nested =
      parseRequestLine(R"({"params":{"id":-9223372036854775809.0},"id":4.0,"method":"m"})");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->id, 4);
  // Inside params the number is kept as an ordinary double, so ...809.0 rounds to -2^63 and is not
  // refused.
  EXPECT_EQ(nested->params.raw["id"], -9223372036854775808.0);
}

}  // namespace
}  // namespace mirl
