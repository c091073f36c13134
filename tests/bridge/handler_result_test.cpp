// Reply text: strings written straight to text, members spliced into objects, and handler
// results, each the bytes the serialisation of the whole value gives.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/handler_result.h"
#include "bridge/json_safe.h"

namespace mirl {
namespace {

TEST(HandlerResultTest, StringsWrittenStraightToTextAreTheBytesOfTheirSerialisation) {
  // The string with the NUL gives its length of 12, as a plain literal would end at the NUL.
  const std::vector<std::string> texts{
      "",
      "Standup 42",
      "quote \" and back\\slash",
      "tab\tnew\nline\r\x01\x1f and \x7f",
      std::string("nul \0 inside", 12),
      "Caf\xc3\xa9 \xe5\x91\xa8\xe4\xbc\x9a \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
      // One fault in each, among text that needs nothing done.
      "lone \xff byte", "lone \xfe byte", "cut at the end \xe2\x82", "cut inside \xe2\x82 word",
      "two-byte overlong \xc0\xaf", "two-byte overlong \xc1\xbf", "three-byte overlong \xe0\x80\xaf",
      "four-byte overlong \xf0\x80\x80\xaf", "surrogate \xed\xa0\x80", "beyond U+10FFFF \xf4\x90\x80\x80",
      "lead past F4 \xf5\x80\x80\x80", "continuation alone \x80", "lead then ASCII \xc3(",
      "four-byte cut \xf0\x9f\x98",
  };
  for (const std::string& text : texts) {
    std::string written;
    appendJsonString(written, text);
    // Both ways of writing must agree byte for byte, also on what replaces a malformed sequence,
    // or a reply would depend on the path it took.
    EXPECT_EQ(written, replyText(Json(text))) << text;
  }
}

TEST(HandlerResultTest, AMemberSplicedIntoAnObjectGoesWhereItsKeyWould) {
  const Json object{{"b", 1}, {"d", {{"x", true}}}, {"nan", std::numeric_limits<double>::quiet_NaN()}};
  const std::string member = R"([{"k":"v"},2])";
  // Keys are chosen by where they sort: before, between and after the members, one that replaces
  // the existing "b", the empty key, and one with a malformed byte.
  for (const std::string key : {"a", "c", "e", "b", "", "d\xff"}) {
    // The NaN member becomes null here, so the splice has to make the rest of the object safe as
    // well.
    Json whole = jsonSafe(object);
    whole[key] = Json::parse(member);
    EXPECT_EQ(withSerialisedMember(object, key, member).text, replyText(whole)) << key;
  }
  EXPECT_EQ(withSerialisedMember(Json::object(), "events", "[]").text, R"({"events":[]})");
  // An array has no place for a key, so it is refused.
  EXPECT_THROW(withSerialisedMember(Json::array(), "events", "[]"), std::invalid_argument);
}

TEST(HandlerResultTest, AResultIsItsValueMadeSafeOrTheTextSerialisedAhead) {
  EXPECT_EQ(HandlerResult(std::nullopt).text(), "null");
  // Absence stays distinguishable from a null value here, though both are written as null.
  EXPECT_EQ(HandlerResult(std::nullopt).json(), std::nullopt);
  const Json value{{"inf", std::numeric_limits<double>::infinity()}, {"t", "\xff"}};
  // The malformed byte becomes U+FFFD, three bytes in UTF-8.
  EXPECT_EQ(HandlerResult(value).text(), "{\"inf\":null,\"t\":\"\xef\xbf\xbd\"}");
  EXPECT_EQ(HandlerResult(value).json(), value) << "looking into a result does not change it";
  const HandlerResult ahead(SerialisedJson{R"({"a":[1,2]})"});
  EXPECT_EQ(ahead.text(), R"({"a":[1,2]})");
  // Only text was given, so the value has to be read back from it.
  EXPECT_EQ(ahead.json(), (Json{{"a", {1, 2}}}));
  EXPECT_EQ(serialisedSafe(value).text, HandlerResult(value).text());
}

}  // namespace
}  // namespace mirl
