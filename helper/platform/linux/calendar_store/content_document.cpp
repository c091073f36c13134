/*
 * Splits iCalendar bytes into content lines that keep their raw form, and writes them back with
 * chosen lines dropped or text added. Document::parse gives each line the index of the component
 * owning it. Edit collects changes against those original line numbers, so one change never shifts
 * another, and result() merges them in a single pass. An Edit holds a reference to its Document,
 * which must outlive it. It inserts text as given, so text meant to match the file's line ends and
 * folds goes through inFileSyntax first.
 */
#include "platform/linux/calendar_store/content_document.h"

#include <algorithm>
#include <cctype>

#include "platform/linux/calendar_store/content_lines.h"

namespace mirl::content {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The break that ends a raw line: CR LF, LF or a CR of its own; empty on a last line without one.
std::string_view lineEndOf(std::string_view raw) {
  if (raw.ends_with("\r\n")) return raw.substr(raw.size() - 2);
  if (raw.ends_with('\n') || raw.ends_with('\r')) return raw.substr(raw.size() - 1);
  return {};
}

// The character that continues a folded raw line (a space or a tab after an inner break).
std::optional<char> foldCharacterOf(std::string_view raw) {
  // The final break is cut off first, so any break still found is a fold.
  const std::string_view inner = raw.substr(0, raw.size() - lineEndOf(raw).size());
  const auto fold = inner.find_first_of("\r\n");
  if (fold == std::string_view::npos) return std::nullopt;
  const std::size_t after = inner.find_first_not_of("\r\n", fold);
  if (after == std::string_view::npos) return std::nullopt;
  return inner[after];
}

std::string nameOf(std::string_view unfolded) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (unfolded.starts_with(bom)) unfolded.remove_prefix(bom.size());
  // "DTSTART;TZID=X:1" gives DTSTART. A line with neither separator is taken whole, and a blank
  // one gives an empty name.
  return upper(trimmed(unfolded.substr(0, unfolded.find_first_of(";:"))));
}

std::string valueOf(std::string_view unfolded) {
  const auto colon = unfolded.find(':');
  return colon == std::string_view::npos ? std::string() : upper(trimmed(unfolded.substr(colon + 1)));
}

}  // namespace

std::optional<Document> Document::parse(std::string_view bytes) {
  Document doc;
  bool sawLineEnd = false;
  bool sawFold = false;
  // The same lines libical was given when the file was read, so the two always agree.
  ical::forEachContentLine(bytes, [&](const ical::ContentLine& content) {
    Line line;
    // The raw slices join without gaps, a leading byte order mark included, so writing them all
    // back reproduces the input.
    line.raw = bytes.substr(content.begin, content.end - content.begin);
    line.unfolded = content.text;
    const std::string_view ending = lineEndOf(line.raw);
    if (!sawLineEnd && !ending.empty()) {
      doc.lineEnd_ = ending;
      sawLineEnd = true;
    }
    if (!sawFold) {
      if (const auto fold = foldCharacterOf(line.raw)) {
        doc.foldCharacter_ = *fold;
        sawFold = true;
      }
    }
    doc.lines_.push_back(std::move(line));
  });
  // Indexes of the components still open, innermost last.
  std::vector<int> open;
  for (std::size_t i = 0; i < doc.lines_.size(); ++i) {
    Line& line = doc.lines_[i];
    line.name = nameOf(line.unfolded);
    if (line.name == "BEGIN") {
      Component c;
      c.kind = valueOf(line.unfolded);
      c.parent = open.empty() ? -1 : open.back();
      c.begin = i;
      // Links are indexes, not pointers, because components_ may reallocate as it grows. This is
      // the position the component takes when pushed below.
      const int index = static_cast<int>(doc.components_.size());
      (c.parent < 0 ? doc.tops_ : doc.components_[c.parent].children).push_back(index);
      doc.components_.push_back(std::move(c));
      open.push_back(index);
      line.component = index;
    } else if (line.name == "END") {
      // libical closes the innermost component at any END (END:VCALENDARD included): so do the lines.
      if (open.empty()) return std::nullopt;
      doc.components_[open.back()].end = i;
      line.component = open.back();
      open.pop_back();
    } else {
      line.component = open.empty() ? -1 : open.back();
    }
  }
  // A component left open has no END line, so its range could not be edited.
  if (!open.empty()) return std::nullopt;
  return doc;
}

// The range also spans nested components; comparing the owner leaves their lines out. An index
// outside components_, -1 included, throws std::out_of_range.
std::vector<std::size_t> Document::propertyLines(int component, const std::string& name) const {
  std::vector<std::size_t> found;
  const Component& c = components_.at(component);
  for (std::size_t i = c.begin + 1; i < c.end; ++i) {
    if (lines_[i].component == component && lines_[i].name == name) found.push_back(i);
  }
  return found;
}

std::size_t Document::propertyInsertionPoint(int component) const {
  const Component& c = components_.at(component);
  std::size_t after = c.begin;
  for (std::size_t i = c.begin + 1; i < c.end; ++i) {
    // Blank lines do not count, so a new property goes ahead of trailing ones. With BEGIN at 4 and
    // properties at 5 and 6 the result is 7; with no properties it is 5.
    if (lines_[i].component == component && !lines_[i].name.empty()) after = i;
  }
  return after + 1;
}

std::string Document::inFileSyntax(std::string_view text) const {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is dropped and its LF then writes the file's own line end. A CR on
    // its own is copied.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    out += lineEnd_;
    // For a file using LF and tab folds, "AB\r\n CD" becomes "AB\n\tCD".
    if (i + 1 < text.size() && text[i + 1] == ' ') {  // libical folds with a space
      out += foldCharacter_;
      ++i;
    }
  }
  return out;
}

Edit::Edit(const Document& document) : document_(document), removed_(document.lines().size(), false) {}

// Removing a line twice is harmless; an index past the last line throws.
void Edit::remove(std::size_t line) { removed_.at(line) = true; }

void Edit::removeRange(std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last; ++i) remove(i);
}

void Edit::insertBefore(std::size_t at, std::string text) {
  // Empty text leaves no map entry, which lets changesNothing rely on the map being empty.
  if (!text.empty()) inserted_[at] += text;
}

void Edit::replaceProperty(int component, const std::string& name, std::string text) {
  const std::vector<std::size_t> old = document_.propertyLines(component, name);
  for (const std::size_t i : old) remove(i);
  // Inserting at a removed line works because result() writes insertions whether or not the line
  // stays. Empty text therefore just deletes the property.
  insertBefore(old.empty() ? document_.propertyInsertionPoint(component) : old.front(), std::move(text));
}

bool Edit::changesNothing() const {
  return inserted_.empty() && std::none_of(removed_.begin(), removed_.end(), [](bool r) { return r; });
}

std::string Edit::result() const {
  const auto& lines = document_.lines();
  std::string out;
  // Runs one step past the last line so that text inserted at the line count is written.
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    if (const auto it = inserted_.find(i); it != inserted_.end()) {
      // Text after a last line that ends without a line end starts a line of its own.
      if (i > 0 && !out.empty() && out.back() != '\n') out += document_.lineEnd();
      out += it->second;
    }
    if (i < lines.size() && !removed_[i]) out += lines[i].raw;
  }
  return out;
}

}  // namespace mirl::content
