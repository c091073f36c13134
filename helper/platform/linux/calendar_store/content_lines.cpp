#include "platform/linux/calendar_store/content_lines.h"

namespace mirl::ical {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The length of the line break at `at`, 0 when there is none.
std::size_t breakAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\n') return 1;
  if (text[at] != '\r') return 0;
  return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

}  // namespace

void forEachContentLine(std::string_view text, const std::function<void(const ContentLine&)>& visit) {
  ContentLine line;
  std::size_t at = text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
  bool first = true;
  while (at < text.size()) {
    line.text.clear();
    line.begin = first ? 0 : at;
    first = false;
    for (;;) {
      const std::size_t stop = text.find_first_of("\r\n", at);
      const std::size_t piece = stop == std::string_view::npos ? text.size() : stop;
      line.text.append(text.data() + at, piece - at);
      const std::size_t length = breakAt(text, piece);
      at = piece + length;
      // A break followed by a space or tab folds the line; anything else ends it.
      if (length == 0 || at >= text.size() || (text[at] != ' ' && text[at] != '\t')) break;
      ++at;
    }
    line.end = at;
    visit(line);
  }
}

std::vector<ContentLine> contentLines(std::string_view text) {
  std::vector<ContentLine> lines;
  forEachContentLine(text, [&lines](const ContentLine& line) { lines.push_back(line); });
  return lines;
}

}  // namespace mirl::ical
