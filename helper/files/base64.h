// Standard Base64 (RFC 4648, with padding, no line breaks).
#pragma once

#include <string>
#include <string_view>

namespace mirl {

std::string base64Encode(std::string_view bytes);

}  // namespace mirl
