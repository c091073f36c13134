/*
 * Ties a libical tree to the lines of the file it was parsed from, so that a change to the tree
 * can be written back as edits to those lines while untouched ones keep their wording.
 * LineBaseline::take must run on the freshly parsed tree: it pairs tree and document, leaves an
 * index mark in each paired component and records its properties. After the caller has changed the
 * tree, textOf follows the marks, compares properties with the record and turns the differences
 * into line edits. The marks stay in the tree until removeLineMarks takes them out. The functions
 * that split or reframe a calendar text work by parsing it again, taking a baseline, changing that
 * tree and asking for its text.
 */
#include "platform/linux/calendar_store/line_baseline.h"

#include "platform/linux/calendar_store/item_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "platform/linux/calendar_store/ical_values.h"

namespace mirl::ical {
namespace {

// The property that carries a component's place among the file's lines while it is changed.
constexpr const char* markName = "X-MIRL-LINE-ORIGIN";

// The libical calls ending in _r hand over a malloc'd buffer, so the text is copied and the buffer
// freed here, even if the copy throws.
std::string owned(char* text) {
  if (text == nullptr) return {};
  const std::unique_ptr<char, decltype(&std::free)> hold(text, &std::free);
  return std::string(text);
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Returns a finished list because libical keeps the iteration position inside the component:
// callers remove children or walk the same component again while going through the list.
std::vector<icalcomponent*> children(icalcomponent* c) {
  std::vector<icalcomponent*> found;
  for (icalcomponent* child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child != nullptr;
       child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
    found.push_back(child);
  }
  return found;
}

std::vector<icalproperty*> allProperties(icalcomponent* c) {
  std::vector<icalproperty*> found;
  for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
    found.push_back(p);
  }
  return found;
}

bool isMark(icalproperty* p) {
  if (icalproperty_isa(p) != ICAL_X_PROPERTY) return false;
  const char* name = icalproperty_get_x_name(p);
  return name != nullptr && std::string_view(name) == markName;
}

// The mark is the component's last property (a line of that name in the file comes before it).
std::optional<int> markOf(icalcomponent* c) {
  const std::vector<icalproperty*> all = allProperties(c);
  const auto last = std::find_if(all.rbegin(), all.rend(), isMark);
  if (last == all.rend()) return std::nullopt;
  const char* value = icalproperty_get_x(*last);
  if (value == nullptr) return std::nullopt;
  char* end = nullptr;
  const long index = std::strtol(value, &end, 10);
  // Values such as "12x", an empty text or a negative number count as no mark, and the component
  // is then treated as new.
  if (end == value || *end != '\0' || index < 0 || index > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(index);
}

std::string kindName(icalcomponent* c) {
  const char* name = icalcomponent_kind_to_string(icalcomponent_isa(c));
  return upper(name != nullptr ? name : "");
}

// libical keeps a component it has no kind for under its X kind, without its name.
bool sameKind(icalcomponent* c, const std::string& written) {
  const icalcomponent_kind kind = icalcomponent_isa(c);
  if (kind == ICAL_X_COMPONENT) {
    // The written name is looked up as well: an X component fits only a name libical has no kind
    // of its own for, so it is never paired with a written VEVENT.
    const icalcomponent_kind named = icalcomponent_string_to_kind(written.c_str());
    return named == ICAL_X_COMPONENT || named == ICAL_NO_COMPONENT;
  }
  return kindName(c) == written;
}

// A missing UID reads as an empty string, so components without one compare as having the same
// UID.
std::string uidOf(icalcomponent* c) {
  icalproperty* p = icalcomponent_get_first_property(c, ICAL_UID_PROPERTY);
  const char* uid = p != nullptr ? icalproperty_get_uid(p) : nullptr;
  return uid != nullptr ? uid : "";
}

bool isItem(icalcomponent_kind kind) {
  return kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT || kind == ICAL_VJOURNAL_COMPONENT;
}

// The component's own properties as libical writes them, without its error notes and marks.
std::vector<std::pair<std::string, std::string>> propertiesOf(icalcomponent* c) {
  std::vector<std::pair<std::string, std::string>> found;
  for (icalproperty* p : allProperties(c)) {
    // Marks are added by this code and error notes by libical's parser; neither is a line of the
    // file, and counting them would write them into it.
    if (isMark(p) || icalproperty_isa(p) == ICAL_XLICERROR_PROPERTY) continue;
    found.emplace_back(upper(owned(icalproperty_get_property_name_r(p))), owned(icalproperty_as_ical_string_r(p)));
  }
  return found;
}

// Empty for anything but a zone and for a zone without a TZID; markAll then matches by kind and
// order alone.
std::string zoneIdOf(icalcomponent* c) {
  if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT) return {};
  icalproperty* p = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
  const char* id = p != nullptr ? icalproperty_get_tzid(p) : nullptr;
  return id != nullptr ? id : "";
}

// Takes the text after the first colon as written, so TZID:Europe/Berlin gives Europe/Berlin.
// Nothing is unescaped; where that makes the name differ from libical's, markAll falls back to
// matching by order.
std::string writtenZoneId(const content::Document& doc, int component) {
  const auto lines = doc.propertyLines(component, "TZID");
  if (lines.empty()) return {};
  const std::string& text = doc.lines()[lines.front()].unfolded;
  const auto colon = text.find(':');
  return colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

// Marks `c` and everything in it with the document's components, which must match one to one.
// Children are matched by kind, in order within each kind: libical does not always keep the
// order of children of different kinds (a zone's DAYLIGHT before its STANDARD).
bool markAll(icalcomponent* c, int index, const content::Document& doc) {
  const content::Component& raw = doc.components()[index];
  if (!sameKind(c, raw.kind)) return false;
  const std::vector<icalcomponent*> inside = children(c);
  // Equal counts here, together with each written child being taken once, make the pairing one to
  // one: no written child is left over.
  if (inside.size() != raw.children.size()) return false;
  std::vector<bool> taken(raw.children.size(), false);
  for (icalcomponent* child : inside) {
    // libical sorts a calendar's zones: a zone is matched by its TZID first.
    const std::string tzid = zoneIdOf(child);
    // With zones B, A in the file and A, B in the tree, the tree's A skips place 0 because the
    // TZID differs and takes place 1; B then takes place 0.
    std::size_t i = 0;
    const auto fits = [&](std::size_t at) {
      return !taken[at] && sameKind(child, doc.components()[raw.children[at]].kind);
    };
    while (i < raw.children.size() && !(fits(i) && (tzid.empty() || writtenZoneId(doc, raw.children[i]) == tzid))) ++i;
    // No free zone has that TZID as written, so the first free child of the same kind is taken
    // instead.
    if (i == raw.children.size()) {
      i = 0;
      while (i < raw.children.size() && !fits(i)) ++i;
    }
    // A failure deep down leaves marks on the components already finished, which the caller has to
    // remove.
    if (i == raw.children.size() || !markAll(child, raw.children[i], doc)) return false;
    taken[i] = true;
  }
  // Added only after all children have matched, and at the end of the properties, where markOf
  // looks first. The value is the component's index in doc.components().
  icalproperty* mark = icalproperty_new_x(std::to_string(index).c_str());
  icalproperty_set_x_name(mark, markName);
  icalcomponent_add_property(c, mark);
  return true;
}

void visitZoneNames(icalcomponent* c, std::set<std::string>& names) {
  for (icalproperty* p : allProperties(c)) {
    for (icalparameter* tz = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER); tz != nullptr;
         tz = icalproperty_get_next_parameter(p, ICAL_TZID_PARAMETER)) {
      if (const char* name = icalparameter_get_tzid(tz)) names.insert(name);
    }
  }
  // Goes into nested components too, so a zone named only inside an alarm is still found.
  for (icalcomponent* child : children(c)) visitZoneNames(child, names);
}

}  // namespace

// The bytes must be those the tree was parsed from. Gives nothing when the text does not hold
// exactly one top component or when the tree does not match it component for component; the tree
// is then left without marks.
std::optional<LineBaseline> LineBaseline::take(std::string_view bytes, icalcomponent* root) {
  if (root == nullptr) return std::nullopt;
  auto doc = content::Document::parse(bytes);
  if (!doc || doc->tops().size() != 1) return std::nullopt;
  LineBaseline baseline;
  baseline.document_ = std::move(*doc);
  // One entry for each document component, under the same index that the marks carry.
  baseline.original_.resize(baseline.document_.components().size());
  const int top = baseline.document_.tops().front();
  // A file of a bare VEVENT or VTODO is read into a VCALENDAR made around it.
  const std::vector<icalcomponent*> inside = children(root);
  baseline.bare_ = baseline.document_.components()[top].kind != "VCALENDAR" &&
                   icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT && inside.size() == 1;
  icalcomponent* matched = baseline.bare_ ? inside.front() : root;
  if (!markAll(matched, top, baseline.document_)) {
    removeLineMarks(root);
    return std::nullopt;
  }
  const std::function<void(icalcomponent*)> record = [&](icalcomponent* c) {
    // Every component under `matched` has a mark by now, since markAll succeeded, so the optional
    // can be read unchecked.
    Original& kept = baseline.original_.at(*markOf(c));
    kept.properties = propertiesOf(c);
    kept.uid = uidOf(c);
    for (icalcomponent* child : children(c)) record(child);
  };
  record(matched);
  return baseline;
}

// Compares all values of a name together, in order: if one of three EXDATE lines changed, the
// three are replaced as a group, and the other names get no edit. A changed order between
// different names is not noticed.
void LineBaseline::rewriteChangedProperties(icalcomponent* c, int index, content::Edit& edit) const {
  const Properties now = propertiesOf(c);
  const Properties& before = original_[index].properties;
  std::vector<std::string> names;
  // Names come from both lists, so a property that was deleted from the tree is seen too; its
  // replacement text is empty.
  for (const auto* list : {&now, &before}) {
    for (const auto& entry : *list) {
      if (std::find(names.begin(), names.end(), entry.first) == names.end()) names.push_back(entry.first);
    }
  }
  const auto valuesOf = [](const Properties& list, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& entry : list) {
      if (entry.first == name) values.push_back(entry.second);
    }
    return values;
  };
  for (const std::string& name : names) {
    const std::vector<std::string> values = valuesOf(now, name);
    if (values == valuesOf(before, name)) continue;
    std::string text;
    for (const std::string& value : values) text += value;
    edit.replaceProperty(index, name, document_.inFileSyntax(text));
  }
}

std::size_t LineBaseline::placeForNew(icalcomponent* child, int parent, std::size_t fallback) const {
  if (!isItem(icalcomponent_isa(child))) return fallback;
  // A new occurrence of an item goes right after the item's last component.
  const std::string uid = uidOf(child);
  std::optional<std::size_t> after;
  for (const int sibling : document_.components()[parent].children) {
    const content::Component& raw = document_.components()[sibling];
    if (sameKind(child, raw.kind) && original_[sibling].uid == uid) after = raw.end + 1;
  }
  return after.value_or(fallback);
}

void LineBaseline::visit(icalcomponent* c, int index, content::Edit& edit, std::vector<bool>& claimed) {
  claimed[index] = true;
  rewriteChangedProperties(c, index, edit);
  const content::Component& raw = document_.components()[index];
  // New children that precede any original one go before the first written child, or before the
  // END line if there was none, and so after the component's properties.
  std::size_t next = raw.children.empty() ? raw.end : document_.components()[raw.children.front()].begin;
  for (icalcomponent* child : children(c)) {
    const auto mark = markOf(child);
    // A mark alone is not enough. A clone carries the mark of its source, so only the first
    // component with a given mark claims the lines; a component moved under another parent is also
    // written as new.
    const bool original = mark && *mark < static_cast<int>(claimed.size()) && !claimed[*mark] &&
                          document_.components()[*mark].parent == index;
    if (original) {
      visit(child, *mark, edit, claimed);
      next = document_.components()[*mark].end + 1;
      continue;
    }
    // The mark is an ordinary property to libical and would be written out with the new component.
    removeLineMarks(child);
    edit.insertBefore(placeForNew(child, index, next), document_.inFileSyntax(text(child)));
  }
}

std::string LineBaseline::textOf(icalcomponent* root) {
  content::Edit edit(document_);
  std::vector<bool> claimed(original_.size(), false);
  const int top = document_.tops().front();
  if (bare_) return bareTextOf(root, edit, claimed);
  const auto mark = markOf(root);
  if (!mark || *mark != top) {  // not the tree that was read: the whole file is written anew
    removeLineMarks(root);
    return document_.inFileSyntax(text(root));
  }
  visit(root, top, edit, claimed);
  const auto& components = document_.components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    // Only the outermost removed component is cut. For a deleted event with an alarm, the event's
    // parent is claimed and its whole range goes; the alarm's parent is not claimed, so the lines
    // inside are not removed twice.
    if (!claimed[i] && components[i].parent >= 0 && claimed[components[i].parent]) {
      edit.removeRange(components[i].begin, components[i].end);
    }
  }
  return edit.result();
}

// A bare component stays bare while it is all the file holds. With more (an occurrence of its
// own, a zone) the file becomes a VCALENDAR around its lines as they were and the new components.
std::string LineBaseline::bareTextOf(icalcomponent* root, content::Edit& edit, std::vector<bool>& claimed) {
  const int top = document_.tops().front();
  const std::vector<icalcomponent*> inside = children(root);
  // The wrapping calendar has no mark, so the component that was read is looked for among its
  // children. If it is gone, no lines can be kept and the text is written anew.
  const auto original = std::find_if(inside.begin(), inside.end(), [top](icalcomponent* c) { return markOf(c) == top; });
  if (original == inside.end()) {
    removeLineMarks(root);
    return document_.inFileSyntax(text(root));
  }
  visit(*original, top, edit, claimed);
  const content::Component& raw = document_.components()[top];
  for (auto it = inside.begin(); it != inside.end(); ++it) {
    if (it == original) continue;
    removeLineMarks(*it);
    // Keeps the tree's order around the original lines: components before it go ahead of its BEGIN
    // line, the others after its END line.
    edit.insertBefore(it < original ? raw.begin : raw.end + 1, document_.inFileSyntax(text(*it)));
  }
  if (inside.size() == 1) return edit.result();
  std::string head = "BEGIN:VCALENDAR\r\n";
  for (const auto& [name, line] : propertiesOf(root)) head += line;
  std::string body = edit.result();
  // The file may end without a line break, and END:VCALENDAR would then run on from the last line.
  if (!body.empty() && body.back() != '\n') body += document_.lineEnd();
  return document_.inFileSyntax(head) + body + document_.inFileSyntax("END:VCALENDAR\r\n");
}

// After this textOf no longer recognises the components and writes them as new. Removing a
// property only detaches it, so it is freed separately.
void removeLineMarks(icalcomponent* c) {
  for (icalproperty* p : allProperties(c)) {
    if (!isMark(p)) continue;
    icalcomponent_remove_property(c, p);
    icalproperty_free(p);
  }
  for (icalcomponent* child : children(c)) removeLineMarks(child);
}

// Kind and UID together make an item, so a recurring event comes with its changed occurrences, and
// `first` itself is among them when it is a child of `calendar`.
std::vector<icalcomponent*> itemComponents(icalcomponent* calendar, icalcomponent* first) {
  std::vector<icalcomponent*> found;
  const icalcomponent_kind kind = icalcomponent_isa(first);
  const std::string uid = uidOf(first);
  for (icalcomponent* c : children(calendar)) {
    if (icalcomponent_isa(c) == kind && uidOf(c) == uid) found.push_back(c);
  }
  return found;
}

// Zones and other helper components do not count, so a calendar left with zones alone holds no
// other items.
bool holdsOtherItems(icalcomponent* calendar, const std::vector<icalcomponent*>& item) {
  for (icalcomponent* c : children(calendar)) {
    if (isItem(icalcomponent_isa(c)) && std::find(item.begin(), item.end(), c) == item.end()) return true;
  }
  return false;
}

std::set<std::string> zonesNamedIn(const std::vector<icalcomponent*>& components) {
  std::set<std::string> names;
  for (icalcomponent* c : components) visitZoneNames(c, names);
  return names;
}

// Works on a tree of its own, parsed from the bytes, so the caller's tree is not changed. The
// baseline is taken before anything is removed, as it has to match the full text.
std::optional<std::string> keepingComponents(const std::string& bytes,
                                             const std::function<bool(icalcomponent*)>& keep) {
  ComponentPtr root = parse(bytes);
  auto baseline = LineBaseline::take(bytes, root.get());
  if (!baseline) return std::nullopt;
  for (icalcomponent* c : children(root.get())) {
    if (keep(c)) continue;
    icalcomponent_remove_component(root.get(), c);
    icalcomponent_free(c);
  }
  return baseline->textOf(root.get());
}

std::optional<SplitTexts> splitItemOut(const std::string& text, icalcomponent* calendar, icalcomponent* first) {
  const icalcomponent_kind kind = icalcomponent_isa(first);
  const std::string uid = uidOf(first);
  const std::set<std::string> zones = zonesNamedIn(itemComponents(calendar, first));
  // Compares by kind and UID rather than by pointer: keepingComponents passes components of its
  // own parse, never those of `calendar`.
  const auto ofItem = [&](icalcomponent* c) { return icalcomponent_isa(c) == kind && uidOf(c) == uid; };
  auto moved = keepingComponents(text, [&](icalcomponent* c) {
    if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT) return ofItem(c);
    icalproperty* tzid = icalcomponent_get_first_property(c, ICAL_TZID_PROPERTY);
    const char* name = tzid != nullptr ? icalproperty_get_tzid(tzid) : nullptr;
    return name != nullptr && zones.count(name) > 0;
  });
  // The rest keeps every zone, also those the moved item used, while the moved text gets only the
  // zones the item names.
  auto left = keepingComponents(text, [&](icalcomponent* c) { return !ofItem(c); });
  if (!moved || !left) return std::nullopt;
  return SplitTexts{std::move(*moved), std::move(*left)};
}

// The moved text is made from clones before `calendar` is touched, so a failure leaves it as it
// was. On success the given components are freed and the pointers in `components` must not be used
// again. textAfter runs last, to see the calendar without them.
std::optional<SplitTexts> splitComponentsOut(const std::string& text, icalcomponent* calendar,
                                             const std::vector<icalcomponent*>& components,
                                             const std::function<std::string()>& textAfter) {
  ComponentPtr alone(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  for (icalcomponent* c : components) icalcomponent_add_component(alone.get(), icalcomponent_new_clone(c));
  auto moved = framedLike(text, alone.get());
  if (!moved) return std::nullopt;
  for (icalcomponent* c : components) {
    icalcomponent_remove_component(calendar, c);
    icalcomponent_free(c);
  }
  return SplitTexts{std::move(*moved), textAfter()};
}

// Puts the components of `calendar` into the frame of `text`: its calendar properties and those of
// its zones that the new items name stay, and its other components go. A named zone that `text`
// lacks is taken from `calendar`, which itself is not changed.
std::optional<std::string> framedLike(const std::string& text, icalcomponent* calendar) {
  std::vector<icalcomponent*> items;
  std::vector<icalcomponent*> zones;
  for (icalcomponent* c : children(calendar)) {
    (icalcomponent_isa(c) == ICAL_VTIMEZONE_COMPONENT ? zones : items).push_back(c);
  }
  const std::set<std::string> named = zonesNamedIn(items);
  std::set<std::string> kept;
  ComponentPtr root = parse(text);
  if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) return std::nullopt;  // a bare item
  auto baseline = LineBaseline::take(text, root.get());
  if (!baseline) return std::nullopt;
  for (icalcomponent* c : children(root.get())) {
    const std::string id = zoneIdOf(c);
    if (!id.empty() && named.count(id) > 0) {
      kept.insert(id);
      continue;
    }
    icalcomponent_remove_component(root.get(), c);
    icalcomponent_free(c);
  }
  // Zones are added before items, and one that `text` already supplied is not added a second time.
  for (const auto* list : {&zones, &items}) {
    for (icalcomponent* c : *list) {
      if (list == &zones && (named.count(zoneIdOf(c)) == 0 || kept.count(zoneIdOf(c)) > 0)) continue;
      icalcomponent* copy = icalcomponent_new_clone(c);
      // The copy may carry a mark from another baseline. If that index fitted a component of this
      // text, visit would take the copy for the original and edit the old lines.
      removeLineMarks(copy);
      icalcomponent_add_component(root.get(), copy);
    }
  }
  return baseline->textOf(root.get());
}

// The target is written first, so an interruption between the two writes leaves the item in both
// files rather than in neither. If the source cannot be written, the target is removed again and
// the error passed on.
void writeSplit(const SplitTexts& texts, const std::filesystem::path& target, const std::filesystem::path& source,
                const std::function<void(const std::filesystem::path&, const std::string&)>& write) {
  write(target, texts.moved);
  try {
    write(source, texts.left);
  } catch (...) {
    // The overload with an error code keeps a failed removal from throwing in place of the write
    // error.
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    throw;
  }
}

}  // namespace mirl::ical
