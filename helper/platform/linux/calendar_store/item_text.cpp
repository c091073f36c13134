#include "platform/linux/calendar_store/item_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <cctype>
#include <vector>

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

// The text properties whose values are shown as written. libical drops the blanks at either end
// of a text value; they are put back from the line after parsing.
constexpr std::array<icalproperty_kind, 3> exactTextKinds{ICAL_SUMMARY_PROPERTY, ICAL_LOCATION_PROPERTY,
                                                          ICAL_DESCRIPTION_PROPERTY};
constexpr std::array<std::string_view, 3> exactTextNames{"SUMMARY", "LOCATION", "DESCRIPTION"};
constexpr std::string_view blanks = " \t\v\f";

// True when the line is a property named `name` (upper case).
bool propertyNamed(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || (line[name.size()] != ';' && line[name.size()] != ':')) return false;
  for (std::size_t c = 0; c < name.size(); ++c) {
    if (std::toupper(static_cast<unsigned char>(line[c])) != name[c]) return false;
  }
  return true;
}

// Which of exactTextNames the line is a property of, or -1.
int exactTextIndex(std::string_view line) {
  for (std::size_t i = 0; i < exactTextNames.size(); ++i) {
    if (propertyNamed(line, exactTextNames[i])) return static_cast<int>(i);
  }
  return -1;
}

// Some writers escape the separators of a rule as if it were text (FREQ=DAILY\;COUNT=10). A
// rule never holds a backslash of its own, so the escapes go before libical reads the rule.
void unescapeRule(std::string& line) {
  if (line.find('\\') == std::string::npos) return;
  if (!propertyNamed(line, "RRULE") && !propertyNamed(line, "EXRULE")) return;
  std::string plain;
  plain.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool escape = line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == ';' || line[i + 1] == ',');
    if (!escape) plain += line[i];
  }
  line = std::move(plain);
}

// The value of a content line: what follows the first colon outside a quoted parameter value.
std::string_view valueOf(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return line.substr(i + 1);
  }
  return {};
}

// True when a number in `value` is too large for libical's durations, which would wrap it
// round to some other length (P4294967297W to one week).
bool holdsTooLargeNumber(std::string_view value) {
  std::uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      number = 0;
      continue;
    }
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > std::numeric_limits<unsigned int>::max()) return true;
  }
  return false;
}

// A length too large to hold reads as no length, as other readers read it.
void zeroTooLargeDuration(std::string& line) {
  if (!propertyNamed(line, "DURATION")) return;
  const std::string_view value = valueOf(line);
  if (!holdsTooLargeNumber(value)) return;
  line.replace(line.size() - value.size(), value.size(), "PT0S");
}

// True when the line is an RDATE or EXDATE, whose value is a list of dates, times or periods.
bool namesDateList(std::string_view line) { return propertyNamed(line, "RDATE") || propertyNamed(line, "EXDATE"); }

// Hands libical a list of dates one value at a time: its parser keeps only the first 500
// values of a line, and none after one it cannot read, so a long EXDATE line of an export
// would lose the cancellations after its 500th, and a rewrite of that list would drop them
// from the file. Each value read alone comes out as libical makes of a list anyway: a property
// of its own, with the line's name and parameters, in the order of the list. Empty values are
// no dates and are passed over. Lines of one value go as they are.
template <typename Add>
void addDateList(std::string& line, Add add) {
  const std::string_view value = valueOf(line);
  if (value.find(',') == std::string_view::npos) {
    add(line);
    return;
  }
  const std::string head = line.substr(0, line.size() - value.size());
  std::string single;
  for (std::size_t from = 0; from <= value.size();) {
    const std::size_t comma = std::min(value.find(',', from), value.size());
    const std::string_view piece = value.substr(from, comma - from);
    const std::size_t first = piece.find_first_not_of(blanks);
    if (first != std::string_view::npos) {
      single.assign(head).append(piece.substr(first, piece.find_last_not_of(blanks) + 1 - first));
      add(single);
    }
    from = comma + 1;
  }
}

// A text value with blanks at an end: where it stood and the blanks libical will drop.
struct BlankEnds {
  int component = 0;  // the component's place among all components of the text, in BEGIN order
  int kind = 0;       // index in exactTextKinds
  int nth = 0;        // the how-manieth property of that kind in its component
  std::string lead;
  std::string middle;  // the raw value between the blanks
  std::string trail;
};

// Finds the text values with blanks at their ends while the lines go to libical, and puts the
// blanks back into the tree libical built.
class BlankKeeper {
 public:
  void begin() { open_.push_back({next_++, {}}); }
  void end() {
    if (!open_.empty()) open_.pop_back();
  }
  // True when the line is a text value with blanks at an end: libical gets it whole then, as a
  // value of blanks alone would otherwise be no value at all.
  bool property(std::string_view line) {
    if (open_.empty()) return false;
    const int kind = exactTextIndex(line);
    if (kind < 0) return false;
    const int nth = open_.back().counts[static_cast<std::size_t>(kind)]++;
    const std::string_view value = valueOf(line);
    if (value.empty() || (blanks.find(value.front()) == std::string_view::npos &&
                          blanks.find(value.back()) == std::string_view::npos)) {
      return false;
    }
    const std::size_t first = value.find_first_not_of(blanks);
    BlankEnds found{open_.back().index, kind, nth, {}, {}, {}};
    if (first == std::string_view::npos) {
      found.lead = value;
    } else {
      const std::size_t last = value.find_last_not_of(blanks);
      found.lead = value.substr(0, first);
      found.middle = value.substr(first, last + 1 - first);
      found.trail = value.substr(last + 1);
    }
    found_.push_back(std::move(found));
    return true;
  }

  void restore(icalcomponent* root) {
    if (found_.empty() || root == nullptr) return;
    std::stable_sort(found_.begin(), found_.end(),
                     [](const BlankEnds& a, const BlankEnds& b) { return a.component < b.component; });
    Walk walk;
    if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
      for (icalcomponent* c : childrenOf(root)) restoreIn(c, walk);
    } else {
      restoreIn(root, walk);
    }
  }

 private:
  struct Open {
    int index;
    std::array<int, 3> counts;
  };
  struct Walk {
    int index = 0;          // of the next component, in BEGIN order
    std::size_t found = 0;  // the first of found_ not yet put back
  };

  static std::vector<icalcomponent*> childrenOf(icalcomponent* component) {
    std::vector<icalcomponent*> children;
    for (icalcomponent* c = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
      children.push_back(c);
    }
    return children;
  }

  static std::vector<icalproperty*> propertiesOf(icalcomponent* component, icalproperty_kind kind) {
    std::vector<icalproperty*> found;
    for (icalproperty* p = icalcomponent_get_first_property(component, kind); p != nullptr;
         p = icalcomponent_get_next_property(component, kind)) {
      found.push_back(p);
    }
    return found;
  }

  // The components in BEGIN order: each before its children, children in file order.
  void restoreIn(icalcomponent* component, Walk& walk) const {
    const int own = walk.index++;
    if (walk.found < found_.size() && found_[walk.found].component == own) {
      std::array<std::optional<std::vector<icalproperty*>>, 3> byKind;
      for (; walk.found < found_.size() && found_[walk.found].component == own; ++walk.found) {
        const BlankEnds& ends = found_[walk.found];
        auto& properties = byKind[static_cast<std::size_t>(ends.kind)];
        if (!properties) properties = propertiesOf(component, exactTextKinds[static_cast<std::size_t>(ends.kind)]);
        if (static_cast<std::size_t>(ends.nth) < properties->size()) {
          restoreValue((*properties)[static_cast<std::size_t>(ends.nth)], ends);
        }
      }
    }
    for (icalcomponent* child : childrenOf(component)) restoreIn(child, walk);
  }

  // Only where libical's value is what it makes of the raw middle: a tree that does not follow
  // the lines keeps libical's values.
  static void restoreValue(icalproperty* p, const BlankEnds& ends) {
    icalvalue* value = icalproperty_get_value(p);
    if (value == nullptr || icalvalue_isa(value) != ICAL_TEXT_VALUE) return;
    const char* read = icalvalue_get_text(value);
    const std::string_view text = read != nullptr ? read : "";
    const bool plain = ends.middle.find('\\') == std::string::npos;
    const bool trimmed = text.empty() || (blanks.find(text.front()) == std::string_view::npos &&
                                          blanks.find(text.back()) == std::string_view::npos);
    if (plain ? text != ends.middle : !trimmed) return;
    const std::string exact = ends.lead + std::string(text) + ends.trail;
    icalvalue_set_text(value, exact.c_str());
  }

  std::vector<Open> open_;
  int next_ = 0;
  std::vector<BlankEnds> found_;
};

}  // namespace

std::optional<std::string> readItemText(const std::filesystem::path& path) {
  return readWholeFile(path, maxItemBytes);
}

ComponentPtr parse(std::string_view text) {
  const std::unique_ptr<icalparser, ParserFree> parser(icalparser_new());
  if (!parser) return nullptr;
  const NonFatalMalformedData lenient;
  ComponentPtr root;
  BlankKeeper keeper;
  std::string line;
  int depth = 0;
  bool tooDeep = false;
  forEachContentLine(text, [&](const ContentLine& content) {
    if (tooDeep) return;
    // Trailing white space goes, as libical's own reader drops it.
    line.assign(content.text, 0, content.text.find_last_not_of(" \t\v\f") + 1);
    // libical frees and writes components recursively: components nested a million deep would
    // overflow the stack.
    if (startsWithWord(line, "BEGIN")) {
      tooDeep = ++depth > maxComponentDepth;
      keeper.begin();
    } else if (startsWithWord(line, "END")) {
      --depth;
      keeper.end();
    } else if (keeper.property(content.text)) {
      line = content.text;
    } else {
      unescapeRule(line);
      zeroTooLargeDuration(line);
    }
    if (tooDeep) return;
    const auto add = [&](std::string& one) {
      if (icalcomponent* done = icalparser_add_line(parser.get(), one.data())) gather(root, done);
    };
    if (namesDateList(line)) {
      addDateList(line, add);
    } else {
      add(line);
    }
  });
  if (tooDeep) return nullptr;
  keeper.restore(root.get());
  return root;
}

}  // namespace mirl::ical
