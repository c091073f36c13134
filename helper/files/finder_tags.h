// Finder tags of a file: reading and writing the tag attribute, colour words, system-call errors.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "bridge/helper_error.h"
#include "bridge/json.h"
#include "platform/extended_attributes.h"

namespace mirl {

// The attribute Finder keeps a file's tags in.
inline constexpr const char* kFinderTagsAttribute = "com.apple.metadata:_kMDItemUserTags";

// The colour words indexed by Finder's colour numbers.
inline constexpr std::array<std::string_view, 8> TAG_COLORS = {
    "none", "gray", "green", "purple", "blue", "yellow", "red", "orange"};

// The file's tags as {name, color} objects, in stored order. A missing attribute or damaged tag
// data reads as no tags; a failing system call throws posixMessage's error.
Json readFinderTags(ExtendedAttributes& attributes, const std::string& path);

// Replaces the file's tags with the given tag objects (non-objects skipped); an empty list
// removes the attribute, while a non-empty one without any tag object is refused. Every tag is
// checked before anything is written.
void writeFinderTags(ExtendedAttributes& attributes, const std::string& path, const Json& tags);

// The error for a system call on `path` that failed with `errorNumber`.
HelperError posixMessage(int errorNumber, const std::string& path);

// One stored tag string read back as a tag object: name, then an optional line feed and colour.
Json tagFromStoredString(std::string_view stored);

}  // namespace mirl
