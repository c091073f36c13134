/*
 * Turns the loosely typed JSON of a request into the values handlers ask for. Each reader looks
 * its key up through `find` and checks the JSON type before converting, so a mismatch yields an
 * empty result instead of an exception. `date` builds on `string`, and `requireDate` on `date`;
 * these two alone throw on bad input. Pointers handed out refer into `raw` and hold only while it
 * lives unchanged.
 */
#include "bridge/params.h"

#include <cmath>

#include "bridge/dates.h"
#include "bridge/helper_error.h"

namespace mirl {
namespace {

// The width in bytes of a white-space or line-break character starting at `pos`, or 0. Besides
// ASCII this covers the Unicode spaces and separators the platform's trimming also removes.
size_t blankWidthAt(std::string_view text, size_t pos) {
  // In UTF-8 these take one to three bytes, the bound that blankWidthEndingAt searches up to; a
  // longer entry would need that bound raised.
  static constexpr std::string_view blanks[] = {
      " ",      "\t",     "\n",     "\r",     "\v",     "\f",     "\u00a0", "\u0085",
      "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
      "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f",
      "\u3000"};
  for (std::string_view blank : blanks) {
    // At the end of the text `substr` gives an empty view, which matches no entry, so the loop in
    // `trimmed` stops there.
    if (text.substr(pos, blank.size()) == blank) return blank.size();
  }
  return 0;
}

// The width of a blank character that ends exactly at `end`, or 0.
size_t blankWidthEndingAt(std::string_view text, size_t end) {
  for (size_t width = 1; width <= 3 && width <= end; ++width) {
    // Cutting the text at `end` and demanding the exact width keeps a match from stopping short.
    // U+3000 is E3 80 80: widths 1 and 2 start on a continuation byte and fail, width 3 matches.
    if (blankWidthAt(text.substr(0, end), end - width) == width) return width;
  }
  return 0;
}

}  // namespace

std::string trimmed(std::string_view text) {
  size_t begin = 0;
  while (size_t n = blankWidthAt(text, begin)) begin += n;
  size_t end = text.size();
  // Text that is all blank has `begin` at its end already, so this is skipped and the result is
  // empty.
  while (end > begin) {
    const size_t n = blankWidthEndingAt(text.substr(begin), end - begin);
    if (n == 0) break;
    end -= n;
  }
  return std::string(text.substr(begin, end - begin));
}

const Json* Params::find(std::string_view key) const {
  if (!raw.is_object()) return nullptr;
  const auto it = raw.find(key);
  return it == raw.end() ? nullptr : &*it;
}

std::optional<std::string> Params::string(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = trimmed(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<bool> Params::boolean(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) {
    const double n = value->get<double>();
    // 1.0 counts as well as 1; other numbers, such as 2 or 0.5, read as absent.
    if (n == 1) return true;
    if (n == 0) return false;
  }
  return std::nullopt;
}

std::optional<std::int64_t> Params::integer(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  // The library's is_number_integer is also true for unsigned values, which need the range check
  // below before they are cast.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value->is_number_float()) {
    // 2.9 becomes 2 and -0.5 becomes 0. The lower bound, -2^63, is exact as a double and stays
    // allowed.
    const double n = std::trunc(value->get<double>());
    // 2^63 itself is not representable; anything at or beyond it in magnitude is out of range.
    if (!std::isfinite(n) || n >= 9223372036854775808.0 || n < -9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(n);
  }
  return std::nullopt;
}

std::optional<double> Params::number(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

const Json* Params::object(std::string_view key) const {
  const Json* value = find(key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

std::optional<std::vector<std::string>> Params::strings(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) return std::nullopt;
  if (value->is_array()) {
    std::vector<std::string> out;
    for (const Json& element : *value) {
      // Elements of other types are skipped: ["a", 1, " b "] gives "a" and " b ". An empty array
      // gives an empty list, not an absent one.
      if (element.is_string()) out.push_back(element.get<std::string>());
    }
    return out;
  }
  if (auto one = string(key)) return std::vector<std::string>{std::move(*one)};
  return std::nullopt;
}

std::optional<Instant> Params::date(std::string_view key) const {
  const std::optional<std::string> text = string(key);
  if (!text) return std::nullopt;
  const std::optional<Instant> instant = parseDate(*text);
  // Only non-blank text gets this far; a number or a blank string was already absent, and
  // `requireDate` reports it as missing.
  if (!instant) {
    throw invalidArgs(std::string(key) + " must be an ISO 8601 date/time, got " + *text);
  }
  return instant;
}

Instant Params::requireDate(std::string_view key) const {
  const std::optional<Instant> instant = date(key);
  if (!instant) throw invalidArgs(std::string(key) + " is required");
  return *instant;
}

}  // namespace mirl
