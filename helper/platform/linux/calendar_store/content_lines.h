// Splits iCalendar text into its content lines, unfolded, each with the raw bytes it came from.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl::ical {

// One content line: what it says once unfolded, and where it stood in the text.
struct ContentLine {
  // The line unfolded: every line break followed by a space or tab is removed together with
  // that one space or tab; no line break at the end. A byte-order mark before the first line
  // is not part of it.
  std::string text;
  // The raw bytes of the line in the text: [begin, end), its folds and its own line break
  // included (the break is absent only on a last line without one). The next line begins at
  // `end`; the ranges of all lines together cover the whole text.
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Calls `visit` with every content line of `text`, in order, in one pass: the cost is linear in
// the length of the text however long one line is. A line ends at CR LF, LF or a CR of its own,
// as writers that knew only one of them left them. Blank lines are visited too (with empty
// `text`). The line passed is reused for the next one: copy what must outlive the call.
void forEachContentLine(std::string_view text, const std::function<void(const ContentLine&)>& visit);

// Every content line of `text`, as forEachContentLine visits them.
std::vector<ContentLine> contentLines(std::string_view text);

}  // namespace mirl::ical
