// A file's lines as read, held beside its libical tree, so that writing the changed tree back
// rewrites only the lines of what changed and leaves every other byte as it was.
#pragma once

#include <libical/ical.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/calendar_store/content_document.h"

namespace mirl::ical {

class LineBaseline {
 public:
  // Reads the lines of `bytes` and marks every component of `root`, the tree libical parsed
  // from those bytes, with the component of the lines it came from. Absent when the two do not
  // match one to one (a component libical dropped or made up): such a file has no lines to keep.
  static std::optional<LineBaseline> take(std::string_view bytes, icalcomponent* root);

  // The file's new text for `root` as it is now. Of each component read from the file only
  // the lines of properties whose values differ from what was read are written anew (each set
  // of lines of one name where its first line was); components no longer in the tree lose
  // their lines; new components are written whole after the sibling before them (a new
  // occurrence of an item after that item's last component). Every other line stays as read.
  std::string textOf(icalcomponent* root);

 private:
  using Properties = std::vector<std::pair<std::string, std::string>>;  // name, libical's text
  struct Original {
    Properties properties;
    std::string uid;
  };
  void visit(icalcomponent* component, int index, content::Edit& edit, std::vector<bool>& claimed);
  void rewriteChangedProperties(icalcomponent* component, int index, content::Edit& edit) const;
  std::size_t placeForNew(icalcomponent* child, int parent, std::size_t fallback) const;
  std::string bareTextOf(icalcomponent* root, content::Edit& edit, std::vector<bool>& claimed);

  content::Document document_;
  std::vector<Original> original_;  // by component index of the document
  bool bare_ = false;               // the file is one component without a VCALENDAR around it
};

// Takes the marks of LineBaseline out of a component and all it holds, so that it can be
// written whole on its own (in a new file, say).
void removeLineMarks(icalcomponent* component);

// The VEVENT, VTODO and VJOURNAL components directly in `calendar` that make up the item of
// `first`: those of its kind with its UID.
std::vector<icalcomponent*> itemComponents(icalcomponent* calendar, icalcomponent* first);
// True when `calendar` holds an item component that is not among `item`.
bool holdsOtherItems(icalcomponent* calendar, const std::vector<icalcomponent*>& item);
// The TZID parameters the components (and their alarms) name.
std::set<std::string> zonesNamedIn(const std::vector<icalcomponent*>& components);

// `bytes` with only those components directly in its VCALENDAR that `keep` says yes to; the
// VCALENDAR's own lines and all kept lines as they were. Absent when the file cannot be read
// line by line.
std::optional<std::string> keepingComponents(const std::string& bytes,
                                             const std::function<bool(icalcomponent*)>& keep);

// A file of several items after one of them leaves it: the text of the file the item moves to
// (the VCALENDAR's own lines, the item's components and the zones they name) and the text of
// what stays, each with its lines as in `text`. `first` in `calendar` names the item (as in
// itemComponents); `text` is the calendar's text. Absent when `text` cannot be read line by line.
struct SplitTexts {
  std::string moved;
  std::string left;
};
std::optional<SplitTexts> splitItemOut(const std::string& text, icalcomponent* calendar, icalcomponent* first);
// The same for an item given by its components (one without a UID, which splitItemOut cannot
// tell from the file's other UID-less items): the item written whole into a file framed as
// `text` is, and `textAfter()` once its components are out of `calendar`. Absent when `text`
// cannot be read line by line; `calendar` is then as it was.
std::optional<SplitTexts> splitComponentsOut(const std::string& text, icalcomponent* calendar,
                                             const std::vector<icalcomponent*>& components,
                                             const std::function<std::string()>& textAfter);
// The text of a new file holding the items of `calendar`, framed as the file of `text` is: the
// VCALENDAR's own lines and the zones the items name as they are in `text`, the items (and any
// zone `text` lacks) written whole. Absent when `text` cannot be read line by line.
std::optional<std::string> framedLike(const std::string& text, icalcomponent* calendar);

// Writes `texts.moved` to `target`, then `texts.left` to `source`, with `write`; when the
// second write fails the new file is taken away again, so the item is never in both places.
void writeSplit(const SplitTexts& texts, const std::filesystem::path& target, const std::filesystem::path& source,
                const std::function<void(const std::filesystem::path&, const std::string&)>& write);

}  // namespace mirl::ical
