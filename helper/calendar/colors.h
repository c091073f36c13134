// Calendar colours to and from the "#RRGGBB" text of replies and requests.
#pragma once

#include <optional>
#include <string>

#include "platform/event_store.h"

namespace mirl {

// "#" and six upper-case hex digits of the sRGB colour, alpha ignored; absent without a colour.
std::optional<std::string> hexColor(const std::optional<Rgb>& color);

// Accepts "#ff9500", "FF9500" and either with blanks around; throws invalid_args otherwise.
Rgb parseHexColor(const std::string& text);

}  // namespace mirl
