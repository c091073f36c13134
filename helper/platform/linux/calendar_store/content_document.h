// An iCalendar file as the sequence of its content lines, raw bytes and folds kept, for edits
// that touch only the lines they mean to.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl::content {

struct Line {
  std::string raw;       // the bytes as in the file: every fold and the line end included
  std::string unfolded;  // the logical line, folds and line end taken out
  std::string name;      // the property name in upper case (BEGIN and END too); empty for a blank line
  int component = -1;    // the component whose own line it is (BEGIN and END belong to theirs)
};

struct Component {
  std::string kind;  // upper case, as in BEGIN:VEVENT
  int parent = -1;
  std::size_t begin = 0;  // the line index of its BEGIN
  std::size_t end = 0;    // the line index of its END
  std::vector<int> children;
};

class Document {
 public:
  // Absent when BEGIN and END lines do not nest, or a component is left open.
  static std::optional<Document> parse(std::string_view bytes);

  const std::vector<Line>& lines() const { return lines_; }
  const std::vector<Component>& components() const { return components_; }
  // The components outside any other, in file order.
  const std::vector<int>& tops() const { return tops_; }
  // How the file ends its lines: "\r\n" unless its first line ends with a bare "\n".
  const std::string& lineEnd() const { return lineEnd_; }

  // The component's own property lines named `name` (upper case), in file order.
  std::vector<std::size_t> propertyLines(int component, const std::string& name) const;
  // Where a new property line of the component goes: after its last own property line.
  std::size_t propertyInsertionPoint(int component) const;

  // `text` (whole lines ending in CR LF or LF, as libical writes them) with the file's line
  // ends and the file's fold character.
  std::string inFileSyntax(std::string_view text) const;

 private:
  std::vector<Line> lines_;
  std::vector<Component> components_;
  std::vector<int> tops_;
  std::string lineEnd_ = "\r\n";
  char foldCharacter_ = ' ';
};

// Changes planned against the lines of one document, applied all at once: lines removed and
// text inserted before a line (or at the end). Everything else is written as it was read.
class Edit {
 public:
  explicit Edit(const Document& document);
  void remove(std::size_t line);
  void removeRange(std::size_t first, std::size_t last);  // both included
  // Inserted before line `at` (the line count: at the end); several at one place keep their order.
  void insertBefore(std::size_t at, std::string text);
  // The lines of `name` in `component` give way to `text`, written where the first of them
  // was (or after the component's last property line when it had none).
  void replaceProperty(int component, const std::string& name, std::string text);
  bool changesNothing() const;
  std::string result() const;

 private:
  const Document& document_;
  std::vector<bool> removed_;
  std::map<std::size_t, std::string> inserted_;
};

}  // namespace mirl::content
