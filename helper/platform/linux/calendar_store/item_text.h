// Reading item files: the size an item file may have, and its text parsed a content line at a time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/calendar_store/ical_values.h"

namespace mirl::ical {

// An item file larger than this is unreadable: skipped when listing, never rewritten. Real
// items are kilobytes; an event with a large attachment inline stays well below it.
inline constexpr std::size_t maxItemBytes = 16 * 1024 * 1024;

// The bytes of an item file; absent when it cannot be read or is larger than maxItemBytes.
std::optional<std::string> readItemText(const std::filesystem::path& path);

// Components nested deeper than this make a text unreadable (real items nest three deep:
// VCALENDAR, VEVENT, VALARM).
inline constexpr int maxComponentDepth = 32;

// Parses iCalendar text; null when it is not iCalendar at all, or nests components deeper than
// maxComponentDepth. libical gets one unfolded content line at a time, so the cost is linear in
// the length of the text (libical's own string reader scans the rest of a line again for every
// 80 bytes it hands on).
ComponentPtr parse(std::string_view text);

}  // namespace mirl::ical
