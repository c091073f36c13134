/*
 * Switches the calling thread's locale on construction and back on destruction.
 */
#include "platform/linux/vision/c_locale_scope.h"

#include <stdexcept>

namespace mirl {

CLocaleScope::CLocaleScope() : cLocale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
  if (!cLocale_) throw std::runtime_error("cannot create the C locale for text recognition");
  previous_ = uselocale(cLocale_);
}

CLocaleScope::~CLocaleScope() {
  // Must come before freelocale, which may not free a locale in use.
  uselocale(previous_);
  freelocale(cLocale_);
}

}  // namespace mirl
