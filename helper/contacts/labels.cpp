/*
 * Translates labels both ways: labelText turns a stored constant into an English word, and
 * labelConstant turns a person's word into the constant to store. The second tries the words
 * shared by all kinds, then those of the given kind, and both let unknown text through. They are
 * not exact inverses: the constant for father reads as "father", but "father" coming in is kept as
 * a custom label, because the word tables do not list it.
 */
#include "contacts/labels.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "contacts/text_match.h"

namespace mirl {
namespace {

// One row of the table below. Its array size is written out, so adding a row without raising it
// does not compile.
struct Readable {
  std::string_view constant;
  const char* text;
};

// The words a Mac in English shows for its label constants.
constexpr std::array<Readable, 27> readable{{
    {contact_label::home, "home"},          {contact_label::work, "work"},
    {contact_label::school, "school"},      {contact_label::other, "other"},
    {contact_label::mobile, "mobile"},      {contact_label::iPhone, "iPhone"},
    {contact_label::main, "main"},          {contact_label::homeFax, "home fax"},
    {contact_label::workFax, "work fax"},   {contact_label::otherFax, "other fax"},
    {contact_label::pager, "pager"},        {contact_label::iCloud, "iCloud"},
    {contact_label::homePage, "homepage"},  {"_$!<Anniversary>!$_", "anniversary"},
    {"_$!<Father>!$_", "father"},           {"_$!<Mother>!$_", "mother"},
    {"_$!<Parent>!$_", "parent"},           {"_$!<Brother>!$_", "brother"},
    {"_$!<Sister>!$_", "sister"},           {"_$!<Child>!$_", "child"},
    {"_$!<Friend>!$_", "friend"},           {"_$!<Spouse>!$_", "spouse"},
    {"_$!<Partner>!$_", "partner"},         {"_$!<Assistant>!$_", "assistant"},
    {"_$!<Manager>!$_", "manager"},         {"_$!<Son>!$_", "son"},
    {"_$!<Daughter>!$_", "daughter"},
}};

// One row of accepted words. Lookups use lower-cased input, so words with letter case must be
// written in lower case here. The initializer list does not own its elements: rows are for use
// within the lookUp call, not for keeping.
struct Words {
  std::initializer_list<const char*> words;
  std::string_view constant;
};

// Compares the whole word, so "home fax" is not taken for "home".
bool matches(const std::string& word, const Words& row) {
  for (const char* candidate : row.words)
    if (word == candidate) return true;
  return false;
}

std::optional<std::string_view> lookUp(const std::string& word, std::initializer_list<Words> rows) {
  // The first matching row wins. The view returned is the row's constant, not part of the
  // temporary table, so it may outlive the call.
  for (const Words& row : rows)
    if (matches(word, row)) return row.constant;
  return std::nullopt;
}

std::optional<std::string_view> forAllKinds(const std::string& word) {
  return lookUp(word, {{{"home", "家", "住宅", "家庭"}, contact_label::home},
                       {{"work", "工作", "单位"}, contact_label::work},
                       {{"school", "学校"}, contact_label::school},
                       {{"other", "其他"}, contact_label::other}});
}

// The same word can depend on the kind: "cell" is the mobile constant for a phone but unknown for
// an email. Addresses have no words beyond the shared ones.
std::optional<std::string_view> forKind(const std::string& word, LabelKind kind) {
  switch (kind) {
    case LabelKind::phone:
      return lookUp(word, {{{"mobile", "cell", "手机", "移动电话"}, contact_label::mobile},
                           {{"iphone"}, contact_label::iPhone},
                           {{"main", "主要", "总机"}, contact_label::main},
                           {{"home fax", "住宅传真"}, contact_label::homeFax},
                           {{"work fax", "工作传真"}, contact_label::workFax},
                           {{"other fax"}, contact_label::otherFax},
                           {{"pager", "传呼"}, contact_label::pager}});
    case LabelKind::email: return lookUp(word, {{{"icloud"}, contact_label::iCloud}});
    case LabelKind::url: return lookUp(word, {{{"homepage", "home page", "主页"}, contact_label::homePage}});
    case LabelKind::address: return std::nullopt;
  }
  // Reached only by a value outside the four enumerators; it is treated as having no extra words.
  return std::nullopt;
}

}  // namespace

std::optional<std::string> labelText(const std::optional<std::string>& label) {
  if (!label || label->empty()) return std::nullopt;
  for (const Readable& r : readable)
    if (*label == r.constant) return std::string(r.text);
  // A constant this table does not know: its inner word, as the system shows unknown ones.
  const std::string& l = *label;
  // The wrapper takes four characters on each side, so more than eight means there is an inner
  // word: "_$!<Uncle>!$_" has 13 and gives the five from position 4, "uncle". An empty wrapper is
  // returned as it is.
  if (l.size() > 8 && l.rfind("_$!<", 0) == 0 && l.compare(l.size() - 4, 4, ">!$_") == 0)
    return lowerCased(l.substr(4, l.size() - 8));
  return l;
}

std::optional<std::string> labelConstant(const std::optional<std::string>& label, LabelKind kind) {
  if (!label) return std::nullopt;
  const std::string clean = trimmedText(*label);
  if (clean.empty()) return std::nullopt;
  // Text that already starts like a constant is kept unchanged; lower-casing it or looking it up
  // would lose the constant.
  if (clean.rfind("_$!<", 0) == 0) return clean;
  // Lower-cased only for the lookup: " WORK " finds the work constant, while an unknown "Gym" is
  // returned from `clean` with its capital.
  const std::string word = lowerCased(clean);
  if (auto constant = forAllKinds(word)) return std::string(*constant);
  if (auto constant = forKind(word, kind)) return std::string(*constant);
  return clean;
}

}  // namespace mirl
