/*
 * Checks the registry that maps handles to window models and the arithmetic that places the three
 * title buttons. Expected positions are worked out by hand from a button width of 14 and a usual
 * gap of 6.
 */
#include <gtest/gtest.h>

#include "button_layout.h"
#include "window_model.h"

namespace mirl::addon {
namespace {

TEST(WindowRegistry, KnowsOnlyTheHandlesItGaveOut) {
  WindowRegistry registry;
  const auto first = registry.add(systemWindow(300, LayoutDirection::leftToRight));
  const auto second = registry.add(systemWindow(500, LayoutDirection::rightToLeft));
  ASSERT_NE(registry.find(first), nullptr);
  EXPECT_EQ(registry.find(second)->frameWidth, 500);
  EXPECT_EQ(registry.find(0), nullptr);
  // The second window was added straight after, yet handles may not be guessed by counting up from
  // the first.
  EXPECT_EQ(registry.find(first + 1), nullptr);
  EXPECT_TRUE(registry.remove(first));
  EXPECT_EQ(registry.find(first), nullptr);
  EXPECT_FALSE(registry.remove(first));
}

TEST(SystemWindow, MirrorsTheTitleBarForRightToLeft) {
  const auto rtl = systemWindow(300, LayoutDirection::rightToLeft);
  EXPECT_EQ(rtl.close.frame.x, 279);
  EXPECT_EQ(rtl.minimise.frame.x, 259);
  EXPECT_EQ(rtl.zoom.frame.x, 239);
}

TEST(LayOutTitleButtons, KeepsTheFirstGapAcrossCalls) {
  auto window = systemWindow(300, LayoutDirection::leftToRight);
  layOutTitleButtons(window, 10, 2);
  // The gap must come from the remembered 6, not the one already narrowed: 10 + 14 + 6 = 30, then
  // 50.
  layOutTitleButtons(window, 10, 0);
  EXPECT_EQ(window.minimise.originalGap, 6);
  EXPECT_EQ(window.close.frame.x, 10);
  EXPECT_EQ(window.minimise.frame.x, 30);
  EXPECT_EQ(window.zoom.frame.x, 50);
}

TEST(LayOutTitleButtons, AGapAlreadyBelowOnePointIsNotSqueezed) {
  auto window = systemWindow(300, LayoutDirection::leftToRight);
  window.minimise.frame.x = 21.5;  // G = 0.5: no reduction is possible
  window.zoom.frame.x = 36;
  layOutTitleButtons(window, 4, 3);
  // The gap stays 0.5, so minimise lands at 4 + 14 + 0.5 = 18.5.
  EXPECT_EQ(window.close.frame.x, 4);
  EXPECT_EQ(window.minimise.frame.x, 18.5);
  EXPECT_EQ(window.zoom.frame.x, 33);
}

}  // namespace
}  // namespace mirl::addon
