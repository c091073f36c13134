/*
 * Passes text through unchanged, or throws on an embedded NUL.
 */
#include "calendar/stored_text.h"

#include "bridge/helper_error.h"

namespace mirl {

const std::string& calendarText(const char* key, const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    throw invalidArgs(std::string(key) + " must not contain the NUL character (U+0000): calendar files cannot hold it");
  }
  // No copy: the reference holds only while the caller's string lives.
  return text;
}

}  // namespace mirl
