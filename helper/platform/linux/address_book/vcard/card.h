// The value model of a vCard: an ordered list of properties with group, name, parameters, value.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl::vcard {

// One parameter of a property, such as TYPE=HOME,VOICE. The name is upper-cased; the values are
// kept as written (their case too), without quotes.
struct Parameter {
  std::string name;
  std::vector<std::string> values;
  bool operator==(const Parameter&) const = default;
};

// One content line, `group.NAME;PARAM=value:raw value`. `value` is the raw text after unfolding,
// with its escapes intact (text_value.h reads and writes escaped text), so a property this code
// does not understand is written back exactly as it came.
struct Property {
  std::string group;  // "item1" of item1.TEL; empty when ungrouped
  std::string name;   // upper-cased
  std::vector<Parameter> params;
  std::string value;
  // Which property of the card's source this one was read as (1-based; 0 for one made here). It
  // lets an edit write an unchanged property back as the bytes it was read from.
  std::size_t origin = 0;

  // Every value of every parameter of that name (matched without regard to case), in order.
  std::vector<std::string> paramValues(std::string_view paramName) const;
  std::optional<std::string> param(std::string_view paramName) const;
  // Whether one of the TYPE values equals `type`, ignoring case.
  bool hasType(std::string_view type) const;
  // Replaces every parameter of that name with one holding `values`.
  void setParam(std::string_view paramName, std::vector<std::string> values);
  void removeParam(std::string_view paramName);
  // The same content line, wherever each was read from.
  bool operator==(const Property& other) const {
    return group == other.group && name == other.name && params == other.params && value == other.value;
  }
};

// A card as it stood in the text it was read from: its bytes, and where each property's content
// line lies in them (with its folding, its soft breaks and its line ends), so that writing the
// card back can leave every line it does not change exactly as it was.
struct CardSource {
  std::string text;          // BEGIN:VCARD to the line end after END:VCARD
  std::size_t offset = 0;    // where `text` began in what was read
  std::size_t endLine = 0;   // where the END:VCARD line begins in `text`
  std::string lineEnd;       // the ending of the card's first line: "\r\n", "\n" or "\r"
  struct Line {
    std::size_t begin, end;  // bytes of `text`, from the property's name to its last line's end
  };
  std::vector<Line> lines;  // one per property as read, in order (Property::origin counts in these)
};

// A whole card. BEGIN, END and VERSION are not properties here: the reader records the version
// it found. writeCard frames a card read as 4.0 as 4.0, so that its values keep the meaning
// they were written with, and every other card as 3.0 (2.1 values are read into 3.0 forms);
// writeEditedCard (rewrite.h) writes a card read from a file back in its own version, keeping
// the bytes of every line that did not change.
struct Card {
  std::string version = "3.0";
  std::vector<Property> properties;
  std::shared_ptr<const CardSource> source;  // absent for a card made here

  bool isVersion4() const { return version == "4.0"; }

  const Property* first(std::string_view name) const;
  std::vector<const Property*> all(std::string_view name) const;
  // The property of that name in that group, e.g. the X-ABLABEL beside item1.TEL.
  const Property* inGroup(std::string_view group, std::string_view name) const;
  // The unescaped text of the first property of that name; absent when there is none.
  std::optional<std::string> text(std::string_view name) const;

  // Appends the property (its name upper-cased) and returns it.
  Property& add(Property property);
  // Puts the property in the place of the first property of its name, removing the others of
  // that name, or appends it when there is none. Returns it.
  Property& put(Property property);
  // Replaces every property of that name with one ungrouped text property (in the place of the
  // first); empty text removes.
  void setText(std::string_view name, std::string_view text);
  // Removes every property of that name, grouped or not.
  void remove(std::string_view name);
  // The first "itemN" group name that no property of the card uses yet.
  std::string unusedGroup() const;
  // The same version and properties, wherever each was read from.
  bool operator==(const Card& other) const { return version == other.version && properties == other.properties; }
};

// A property holding `text`, escaped as a vCard text value.
Property textProperty(std::string_view name, std::string_view text);

// Comparison of ASCII names without regard to case (property, parameter and group names).
bool sameName(std::string_view a, std::string_view b);
std::string upperAscii(std::string_view text);

}  // namespace mirl::vcard
