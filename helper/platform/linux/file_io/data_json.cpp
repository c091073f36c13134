/*
 * Scans raw text for nesting depth in one loop without recursion, parses it only when it is within
 * the limit, and turns a failed file read or parse into an empty object.
 */
#include "platform/linux/file_io/data_json.h"

#include "platform/linux/file_io/file_replace.h"

namespace mirl {

bool nestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is passed over whatever it is, so in "a\"[" the escaped
      // quote does not end the string and the bracket stays uncounted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        // A depth equal to the limit passes: with 64, the 65th bracket open at once ends the scan.
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // Never below zero, or leading stray closers, as in "]][[[", would hide two levels from
        // the limit.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

std::optional<Json> parseDataJson(std::string_view text) {
  if (nestsDeeperThan(text, dataJsonDepthLimit)) return std::nullopt;
  // With exceptions off, a syntax error comes back as a discarded value instead of a throw.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

Json readJsonObjectFile(const std::filesystem::path& path) {
  const auto bytes = readWholeFile(path);
  if (!bytes) return Json::object();
  std::optional<Json> value = parseDataJson(*bytes);
  if (!value || !value->is_object()) return Json::object();
  return std::move(*value);
}

}  // namespace mirl
