// Gives the calling thread, and only it, the "C" locale for as long as the object lives.
#pragma once

#include <locale.h>

namespace mirl {

// Tesseract reads its data files with the C library's number parsing, which follows
// LC_NUMERIC. setlocale would change that for every thread at once; uselocale changes it for
// this thread alone and is undone when the scope ends.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t cLocale_ = nullptr;
  locale_t previous_ = nullptr;
};

}  // namespace mirl
