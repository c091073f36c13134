// Strict standard Base64 decoding for inline sticker images.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mirl {

// Standard alphabet with "=" padding to a multiple of four characters. Anything else (line
// breaks, blanks, the URL-safe alphabet, misplaced padding) makes the text invalid: absent.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

}  // namespace mirl
