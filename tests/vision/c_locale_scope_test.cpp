// The thread-local C locale that recognition runs under, and that it is undone afterwards.
#include "platform/linux/vision/c_locale_scope.h"

#include <gtest/gtest.h>

#include <langinfo.h>

#include <cstring>
#include <thread>

namespace mirl {
namespace {

TEST(CLocaleScope, ChangesOnlyTheCallingThreadAndRestoresIt) {
  locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
  const locale_t before = uselocale(utf8);
  {
    CLocaleScope scope;
    const locale_t inside = uselocale(static_cast<locale_t>(nullptr));
    EXPECT_NE(inside, utf8);
    EXPECT_STREQ(nl_langinfo_l(CODESET, inside), "ANSI_X3.4-1968");
    // Another thread keeps the process's locale.
    std::thread([] { EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE); }).join();
  }
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), utf8);
  uselocale(before);
  freelocale(utf8);
}

}  // namespace
}  // namespace mirl
