/*
 * Parses a request line into a JSON tree while keeping the literal text of a floating-point
 * top-level "id", and converts such text to an integer without rounding. The parser sends its
 * events to IdWatchingBuilder, which forwards them to the library's tree builder. `key` raises a
 * flag that the very next value consumes, so the order of events ties the literal to its key.
 * Working on decimal digits keeps 9007199254740993.0 exact, where a double would give
 * 9007199254740992.
 */
#include "bridge/request_id.h"

#include <algorithm>
#include <limits>

namespace mirl {
namespace {

// The library's own tree builder, watching for the top-level "id" on the way. It keeps its
// own stack, so deep nesting costs memory, not recursion.
class IdWatchingBuilder {
 public:
  // The tree is built straight into `out.value`, so `out` must outlive the builder. With false,
  // the library's builder reports errors by its return value instead of throwing.
  explicit IdWatchingBuilder(RequestJson& out) : out_(out), tree_(out.value, false) {}

  bool null() { return value(tree_.null()); }
  bool boolean(bool v) { return value(tree_.boolean(v)); }
  bool number_integer(Json::number_integer_t v) { return value(tree_.number_integer(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(tree_.number_unsigned(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t& literal) {
    // Read first, because `value` clears both the flag and any stored text.
    const bool atId = atId_;
    const bool ok = value(tree_.number_float(v, literal));
    if (atId) out_.floatIdText = literal;
    return ok;
  }
  bool string(Json::string_t& v) { return value(tree_.string(v)); }
  bool binary(Json::binary_t& v) { return value(tree_.binary(v)); }
  bool start_object(std::size_t n) {
    // Consumes the flag before going deeper, so the 1.5 in {"id":[1.5]} is not taken for the id.
    value(true);
    ++depth_;
    return tree_.start_object(n);
  }
  bool end_object() {
    --depth_;
    return tree_.end_object();
  }
  bool start_array(std::size_t n) {
    value(true);
    ++depth_;
    return tree_.start_array(n);
  }
  bool end_array() {
    --depth_;
    return tree_.end_array();
  }
  bool key(Json::string_t& k) {
    // Depth 1 is the inside of the outermost container; an "id" within `params` sits at depth 2
    // and is ignored.
    atId_ = depth_ == 1 && k == "id";
    return tree_.key(k);
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return tree_.parse_error(position, token, error);
  }

 private:
  // Any value after the key "id" replaces an earlier one, as it does in the tree.
  bool value(bool ok) {
    if (atId_) out_.floatIdText.reset();
    atId_ = false;
    return ok;
  }

  RequestJson& out_;
  nlohmann::detail::json_sax_dom_parser<Json> tree_;
  std::size_t depth_ = 0;
  bool atId_ = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RequestJson parseRequestJson(std::string_view line) {
  RequestJson out;
  IdWatchingBuilder builder(out);
  // The final true makes the parser refuse anything but white space after the value.
  if (!Json::sax_parse(line.begin(), line.end(), &builder, Json::input_format_t::json, true)) {
    // Replaces a half-built tree with a value that is not an object, which parseRequestLine
    // rejects.
    out.value = Json(Json::value_t::discarded);
    out.floatIdText.reset();
  }
  return out;
}

std::optional<std::int64_t> exactInteger(std::string_view literal) {
  const bool negative = literal.starts_with('-');
  if (negative) literal.remove_prefix(1);
  // The value is `digits` × 10^`exponent`.
  std::string digits;
  // For "1.50e2" the digits are 150 and the exponent goes to -2, then back to 0, giving 150.
  std::int64_t exponent = 0;
  std::size_t at = 0;
  for (; at < literal.size() && isDigit(literal[at]); ++at) digits += literal[at];
  if (at < literal.size() && literal[at] == '.') {
    for (++at; at < literal.size() && isDigit(literal[at]); ++at, --exponent) digits += literal[at];
  }
  if (at < literal.size() && (literal[at] == 'e' || literal[at] == 'E')) {
    ++at;
    const bool down = at < literal.size() && literal[at] == '-';
    if (at < literal.size() && (literal[at] == '-' || literal[at] == '+')) ++at;
    std::int64_t written = 0;  // capped: anything this large is out of range either way
    for (; at < literal.size() && isDigit(literal[at]); ++at) {
      written = std::min<std::int64_t>(written * 10 + (literal[at] - '0'), 1'000'000'000);
    }
    exponent += down ? -written : written;
  }
  if (at != literal.size() || digits.empty()) return std::nullopt;

  // With all zeros the search returns npos, and `min` turns that into erasing the whole string.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) return 0;  // -0, 0.0, 0e99
  // Moving trailing zeros into the exponent lets 120.0 through: 1200 × 10^-1 becomes 12 × 10^1.
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (exponent < 0) return std::nullopt;  // a non-zero digit after the point
  constexpr std::size_t widest = 19;       // 2^63 has 19 digits
  // Checked before padding, so a huge exponent cannot demand a huge string; 19 digits also always
  // fit the unsigned sum below.
  if (static_cast<std::int64_t>(digits.size()) + exponent > static_cast<std::int64_t>(widest)) {
    return std::nullopt;
  }
  digits.append(static_cast<std::size_t>(exponent), '0');
  std::uint64_t magnitude = 0;
  for (char c : digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
  if (magnitude > largest + (negative ? 1 : 0)) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // 2^63 has no positive signed form to negate, so the minimum is returned directly.
  return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
}

}  // namespace mirl
