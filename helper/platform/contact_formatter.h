// The full-name style of the address book's name formatter, in the order the platform uses.
#pragma once

#include <optional>
#include <string>

#include "platform/contact_store.h"

namespace mirl {

// The keys the full-name style reads; a contact fetched without them formats as nothing.
KeySet fullNameKeys();

// Latin names: prefix, given, middle, family, suffix joined with spaces. Chinese, Japanese and
// Korean names (a family or given name in those scripts): family, middle, given with no space.
// An organization formats as its organization name. Absent when that gives nothing or the
// contact lacks one of fullNameKeys().
std::optional<std::string> formattedFullName(const Contact& contact);

// Whether the text holds a Han, kana or Hangul character.
bool hasEastAsianScript(const std::string& text);

}  // namespace mirl
