#include "platform/linux/calendar_store/item_text.h"

#include <cctype>

#include "platform/linux/calendar_store/content_lines.h"
#include "platform/linux/file_io/file_replace.h"

namespace mirl::ical {
namespace {

struct ParserFree {
  void operator()(icalparser* parser) const { icalparser_free(parser); }
};

// Malformed data makes libical note an error in the component rather than abort, for as long
// as this lives (as its own string parser does).
class NonFatalMalformedData {
 public:
  NonFatalMalformedData() : before_(icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR)) {
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
  }
  ~NonFatalMalformedData() { icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, before_); }
  NonFatalMalformedData(const NonFatalMalformedData&) = delete;
  NonFatalMalformedData& operator=(const NonFatalMalformedData&) = delete;

 private:
  icalerrorstate before_;
};

// Components that end at the top level: the first alone, several under an XROOT, as libical's
// own parser gathers them.
void gather(ComponentPtr& root, icalcomponent* done) {
  if (!root) {
    root.reset(done);
    return;
  }
  if (icalcomponent_isa(root.get()) != ICAL_XROOT_COMPONENT) {
    ComponentPtr both(icalcomponent_new(ICAL_XROOT_COMPONENT));
    icalcomponent_add_component(both.get(), root.release());
    root = std::move(both);
  }
  icalcomponent_add_component(root.get(), done);
}

bool startsWithWord(std::string_view line, std::string_view word) {
  if (line.size() <= word.size() || line[word.size()] != ':') return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> readItemText(const std::filesystem::path& path) {
  return readWholeFile(path, maxItemBytes);
}

ComponentPtr parse(std::string_view text) {
  const std::unique_ptr<icalparser, ParserFree> parser(icalparser_new());
  if (!parser) return nullptr;
  const NonFatalMalformedData lenient;
  ComponentPtr root;
  std::string line;
  int depth = 0;
  bool tooDeep = false;
  forEachContentLine(text, [&](const ContentLine& content) {
    if (tooDeep) return;
    // Trailing white space goes, as libical's own reader drops it.
    line.assign(content.text, 0, content.text.find_last_not_of(" \t\v\f") + 1);
    // libical frees and writes components recursively: components nested a million deep would
    // overflow the stack.
    if (startsWithWord(line, "BEGIN")) tooDeep = ++depth > maxComponentDepth;
    if (startsWithWord(line, "END")) --depth;
    if (tooDeep) return;
    if (icalcomponent* done = icalparser_add_line(parser.get(), line.data())) gather(root, done);
  });
  if (tooDeep) return nullptr;
  return root;
}

}  // namespace mirl::ical
