/*
 * Converts between Finder's stored tag strings and {name, color} objects, kept in one extended
 * attribute of a file. A stored string is the name, followed for a coloured tag by a line feed and
 * the colour's index in TAG_COLORS, so "Work\n6" is a red tag. Reading is lenient: a bad colour
 * number becomes "none" and undecodable data becomes an empty list. Writing is strict about names
 * and colour words, and builds all strings before it replaces the whole attribute, so existing
 * tags missing from the new list are lost.
 */
#include "files/finder_tags.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include "bridge/params.h"
#include "platform/property_list.h"

namespace mirl {
namespace {

// Decimal with an optional sign and digits only; anything else (or out of range) is 0.
long long colorNumber(std::string_view text) {
  // `digits` serves only to check the characters; `text` keeps its sign for the conversion below.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  // std::from_chars accepts a minus sign but not a plus sign. So "+6" gives 6, while "-1" gives
  // -1, which the caller's range check turns into "none".
  if (text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::string colorList() {
  std::string list;
  for (std::string_view word : TAG_COLORS) {
    if (!list.empty()) list += ", ";
    list += word;
  }
  return list;
}

// The string stored for one tag object, or the invalid_args error for it.
std::string storedTagString(const Json& tag) {
  const Json* name = tag.contains("name") ? &tag["name"] : nullptr;
  // A name that is missing, not a string or empty after trimming ends in the same error.
  std::string trimmedName = (name != nullptr && name->is_string()) ? trimmed(name->get<std::string>()) : "";
  if (trimmedName.empty()) throw invalidArgs("every tag needs a name");
  // The line feed separates name and colour: a name of "a\n6" would be read back as a red tag
  // called "a".
  if (trimmedName.find('\n') != std::string::npos) {
    throw invalidArgs("tag names cannot contain line breaks");
  }
  // The property list's strings end at a NUL: the tag stored would be another one.
  if (trimmedName.find('\0') != std::string::npos) throw invalidArgs("tag names cannot contain NUL characters");
  // A missing or non-string colour means "none"; only an unknown word is refused. Words match
  // exactly, so "Red" is unknown.
  const Json* color = tag.contains("color") ? &tag["color"] : nullptr;
  const std::string word = (color != nullptr && color->is_string()) ? color->get<std::string>() : "none";
  for (std::size_t number = 0; number < TAG_COLORS.size(); ++number) {
    if (TAG_COLORS[number] != word) continue;
    // An uncoloured tag is stored as the bare name, without a line feed.
    return number == 0 ? trimmedName : trimmedName + "\n" + std::to_string(number);
  }
  throw invalidArgs("unknown tag color " + word + "; use one of " + colorList());
}

}  // namespace

// Splits at the first line feed; without one the whole string is the name and the colour stays
// "none".
Json tagFromStoredString(std::string_view stored) {
  const std::size_t feed = stored.find('\n');
  long long number = 0;
  // A line feed at the very end has no number after it, so the colour stays 0.
  if (feed != std::string_view::npos && feed + 1 < stored.size()) {
    number = colorNumber(stored.substr(feed + 1));
  }
  // The range check guards the array index: 8 or -1 from a stored string yields "none".
  const std::string_view word =
      (number >= 0 && number < static_cast<long long>(TAG_COLORS.size())) ? TAG_COLORS[number] : "none";
  return Json{{"name", std::string(stored.substr(0, feed))}, {"color", std::string(word)}};
}

// Builds the error without throwing it. A missing file is reported as a bad argument, because the
// path came with the request.
HelperError posixMessage(int errorNumber, const std::string& path) {
  if (errorNumber == EPERM) {
    return HelperError(code::executionFailed,
                       "macOS did not let Mirl read " + path +
                           " (Privacy & Security → Files and Folders / Full Disk Access)");
  }
  if (errorNumber == ENOENT) return invalidArgs("not found: " + path);
  return HelperError(code::executionFailed, path + ": " + std::strerror(errorNumber));
}

Json readFinderTags(ExtendedAttributes& attributes, const std::string& path) {
  const std::variant<std::string, int> value = attributes.get(path, kFinderTagsAttribute);
  // The variant holds either the attribute's bytes or an error number. A file without the
  // attribute simply has no tags.
  if (const int* error = std::get_if<int>(&value)) {
    if (isMissingAttributeError(*error)) return Json::array();
    throw posixMessage(*error, path);
  }
  Json tags = Json::array();
  const std::string& bytes = std::get<std::string>(value);
  if (bytes.empty()) return tags;
  const std::optional<std::vector<std::string>> strings = parseStringArray(bytes);
  if (!strings) return tags;  // damaged tag data is no tags, not an error
  for (const std::string& stored : *strings) tags.push_back(tagFromStoredString(stored));
  return tags;
}

void writeFinderTags(ExtendedAttributes& attributes, const std::string& path, const Json& tags) {
  std::vector<std::string> stored;
  for (const Json& tag : tags) {
    if (tag.is_object()) stored.push_back(storedTagString(tag));
  }
  // Skipping what is not an object must not turn a list of names given as plain strings into
  // "remove every tag": only the empty list means that.
  if (stored.empty() && !tags.empty()) {
    throw invalidArgs(
        "tags holds no tag object: pass objects such as {\"name\": \"Work\", \"color\": \"red\"}, or an empty "
        "list to remove all tags");
  }
  if (stored.empty()) {
    // Removing an attribute that is already absent counts as success, so clearing tags twice
    // works.
    const int error = attributes.remove(path, kFinderTagsAttribute);
    if (error != 0 && !isMissingAttributeError(error)) throw posixMessage(error, path);
    return;
  }
  const std::string bytes = encodeBinaryStringArray(stored);
  if (const int error = attributes.set(path, kFinderTagsAttribute, bytes); error != 0) {
    throw posixMessage(error, path);
  }
}

}  // namespace mirl
