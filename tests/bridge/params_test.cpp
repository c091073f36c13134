// The forgiving typed accessors of a request's params.
#include <gtest/gtest.h>

#include "bridge/helper_error.h"
#include "bridge/params.h"

namespace mirl {
namespace {

// Checks how Params turns loosely typed JSON into optional values: each test parses a literal
// object through paramsOf, reads its keys by type and compares, with nullopt or a null pointer for
// a value that is missing or of the wrong kind. The date readers differ in that text which is no
// date raises a HelperError naming the key. In the last two tests the order of calls matters:
// watchKeys comes before the reads, and keysRead and strictReport then answer from the keys those
// reads recorded.
Params paramsOf(const char* json) { return Params(Json::parse(json)); }

TEST(ParamsTest, String) {
  const Params p = paramsOf(R"({"w":"  word \n","b":"   ","n":42,"e":"","u":"\u3000全角\u00a0","arr":["x"]})");
  EXPECT_EQ(p.string("w"), "word");
  // Trimming goes beyond ASCII: the JSON parser turns the escapes into an ideographic space and a
  // no-break space, and both are stripped.
  EXPECT_EQ(p.string("u"), "全角");
  // A string that is blank after trimming counts as absent, and the number 42 is not converted to
  // text.
  for (const char* key : {"b", "n", "e", "arr", "missing"}) EXPECT_EQ(p.string(key), std::nullopt) << key;
}

TEST(ParamsTest, Boolean) {
  const Params p = paramsOf(R"({"t":true,"f":false,"one":1,"zero":0,"onef":1.0,"two":2,"s":"true","n":null})");
  EXPECT_EQ(p.boolean("t"), true);
  EXPECT_EQ(p.boolean("f"), false);
  EXPECT_EQ(p.boolean("one"), true);
  EXPECT_EQ(p.boolean("zero"), false);
  EXPECT_EQ(p.boolean("onef"), true);
  // Only the numbers 1 and 0 stand in for a boolean, also when written 1.0; the text "true" does
  // not.
  for (const char* key : {"two", "s", "n", "missing"}) EXPECT_EQ(p.boolean(key), std::nullopt) << key;
}

TEST(ParamsTest, IntegerAndNumber) {
  const Params p = paramsOf(
      R"({"a":7.0,"b":7.9,"c":-7.9,"d":"7","e":9223372036854775807,"f":9223372036854775808,
          "g":1e30,"h":-9223372036854775808,"i":3,"j":null,"k":[1]})");
  EXPECT_EQ(p.integer("a"), 7);
  EXPECT_EQ(p.integer("b"), 7);
  // Fractions are cut towards zero, so -7.9 gives -7 where rounding down would give -8.
  EXPECT_EQ(p.integer("c"), -7);
  EXPECT_EQ(p.integer("e"), INT64_MAX);
  EXPECT_EQ(p.integer("h"), INT64_MIN);
  // Key f is INT64_MAX plus one: it must be refused, since a plain cast would wrap it to
  // INT64_MIN, which h shows to be a valid value.
  for (const char* key : {"d", "f", "g", "j", "k", "missing"}) EXPECT_EQ(p.integer(key), std::nullopt) << key;
  EXPECT_EQ(p.number("i"), 3.0);
  EXPECT_EQ(p.number("b"), 7.9);
  EXPECT_EQ(p.number("d"), std::nullopt);
}

TEST(ParamsTest, ObjectAndStrings) {
  const Params p = paramsOf(
      R"({"o":{"k":1},"a":[1],"mixed":["x",2," y ",""],"empty":[],"one":"  z ","blank":" ","obj":{}})");
  ASSERT_NE(p.object("o"), nullptr);
  EXPECT_EQ(*p.object("o"), (Json{{"k", 1}}));
  EXPECT_EQ(p.object("a"), nullptr);
  EXPECT_EQ(p.object("one"), nullptr);
  // Elements that are not strings are dropped, and the rest stay untrimmed, even when empty; a
  // lone string is trimmed and becomes a list of one.
  EXPECT_EQ(p.strings("mixed"), (std::vector<std::string>{"x", " y ", ""}));
  EXPECT_EQ(p.strings("empty"), std::vector<std::string>{});
  // An array without a single string is still a list, an empty one, and not nullopt.
  EXPECT_EQ(p.strings("a"), std::vector<std::string>{});
  EXPECT_EQ(p.strings("one"), std::vector<std::string>{"z"});
  EXPECT_EQ(p.strings("blank"), std::nullopt);
  EXPECT_EQ(p.strings("obj"), std::nullopt);
}

TEST(ParamsTest, DateErrors) {
  const Params p = paramsOf(R"({"start":" tomorrow ","blank":"  ","n":5})");
  try {
    p.date("start");
    // Reached only if nothing was thrown; FAIL also returns from the test.
    FAIL() << "no error";
  } catch (const HelperError& e) {
    EXPECT_EQ(e.code, "invalid_args");
    // The message quotes the trimmed text, without the spaces around it.
    EXPECT_EQ(e.message, "start must be an ISO 8601 date/time, got tomorrow");
    EXPECT_FALSE(e.details.has_value());
  }
  EXPECT_EQ(p.date("blank"), std::nullopt);
  EXPECT_EQ(p.date("n"), std::nullopt);
  try {
    p.requireDate("end");
    FAIL() << "no error";
  } catch (const HelperError& e) {
    EXPECT_EQ(e.message, "end is required");
  }
  try {
    p.requireDate("start");
    FAIL() << "no error";
  } catch (const HelperError& e) {
    EXPECT_EQ(e.message, "start must be an ISO 8601 date/time, got tomorrow");
  }
}

// Every reader records its key, present or not, in the order first read; copies share it.
TEST(ParamsTest, WatchedKeysAreRecordedByEveryReader) {
  Params p = paramsOf(R"({"s":"x","n":1,"o":{},"a":["x"],"d":"2024-05-01","raw":[1]})");
  EXPECT_TRUE(p.keysRead().empty());
  p.watchKeys();
  const Params copy = p;
  p.string("s");
  copy.integer("n");
  p.number("n");
  p.boolean("missing");
  p.object("o");
  copy.strings("a");
  p.date("d");
  p.find("raw");
  p.string("s");
  // Key n is read by two readers through two copies, and s twice through one, yet each is listed
  // once at its first reading.
  const std::vector<std::string> expected{"s", "n", "missing", "o", "a", "d", "raw"};
  EXPECT_EQ(p.keysRead(), expected);
  EXPECT_EQ(copy.keysRead(), expected);
}

// The developer's report names keys sent but never read, and values no reader could take, in
// the order of the keys.
TEST(ParamsTest, StrictReportNamesUnreadKeysAndUnusableValues) {
  Params p = paramsOf(R"({"query":"x","offset":"50","limit":5,"flag":"true","notes":null,"either":"7"})");
  p.watchKeys();
  p.string("search");
  p.integer("offset");
  p.integer("limit");
  p.boolean("flag");
  p.find("notes");          // the handler judges a raw value itself
  p.integer("either");      // a second reader that takes it makes the value usable
  p.string("either");
  // Complaints come sorted by key (flag, offset, query) though query was sent first, while the
  // list in brackets keeps the order of reading. Reading search, which was not sent, is no
  // complaint.
  EXPECT_EQ(p.strictReport("contacts.list"),
            "mirl-mac-helper: strict params: contacts.list: \"flag\": expected boolean, got string; "
            "\"offset\": expected integer, got string; \"query\" is not read (it reads: search, offset, "
            "limit, flag, notes, either)");

  Params quiet = paramsOf(R"({"limit":5})");
  quiet.watchKeys();
  quiet.integer("limit");
  EXPECT_EQ(quiet.strictReport("contacts.list"), "");
  EXPECT_EQ(paramsOf(R"({"x":1})").strictReport("m"), "");  // nothing watched, nothing said
}

}  // namespace
}  // namespace mirl
