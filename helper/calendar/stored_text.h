// Checks of the text an event or reminder takes before it goes into a calendar file.
#pragma once

#include <string>

namespace mirl {

// `text` as given, or invalid_args naming `key` when it holds a NUL character: iCalendar text
// cannot hold one, and a file would keep only what comes before it.
const std::string& calendarText(const char* key, const std::string& text);

}  // namespace mirl
