// Reading the JSON files of the data root with their nesting bounded, so that a planted file
// can never run the helper out of stack.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "bridge/json.h"

namespace mirl {

// Deepest nesting of arrays and objects a data-root file may have. The files this program and
// people write are a few levels deep; copying or printing a value recurses once per level.
inline constexpr int dataJsonDepthLimit = 64;

// True when `text` opens more than `limit` arrays or objects inside one another. Brackets in
// strings do not count. For valid JSON this is exactly its depth; for other text the parse
// fails anyway.
bool nestsDeeperThan(std::string_view text, int limit);

// The value `text` holds; absent when it is not JSON or nests deeper than dataJsonDepthLimit
// (checked before the parser builds anything).
std::optional<Json> parseDataJson(std::string_view text);

// The JSON object in the file at `path`; an empty object when the file is missing, cannot be
// read, is not JSON, nests too deeply or holds something other than an object.
Json readJsonObjectFile(const std::filesystem::path& path);

}  // namespace mirl
