/*
 * Places the three title buttons from left to right, whichever end the close button is on. The gap
 * between the left and middle buttons is measured once and kept on the middle one, because later
 * frames hold positions written here.
 */
#include "button_layout.h"

#include <algorithm>
#include <array>

namespace mirl::addon {

namespace {

// Two empty optionals compare equal, so three detached buttons would pass without the has_value
// test.
bool sharesOneTitleBar(const WindowModel& window) {
  const auto& home = window.close.superview;
  return home.has_value() && window.minimise.superview == home && window.zoom.superview == home;
}

double originalGap(TitleButton& middle, const TitleButton& left) {
  if (!middle.originalGap) {
    middle.originalGap = middle.frame.x - (left.frame.x + left.frame.width);
  }
  return *middle.originalGap;
}

}  // namespace

void layOutTitleButtons(WindowModel& window, double inset, double squeeze) {
  if (!sharesOneTitleBar(window)) return;

  const bool rightToLeft = window.close.frame.x > window.zoom.frame.x;
  TitleButton& left = rightToLeft ? window.zoom : window.close;
  TitleButton& middle = window.minimise;
  TitleButton& right = rightToLeft ? window.close : window.zoom;

  const double gap = originalGap(middle, left);
  // With a gap of 6, a squeeze of 2 takes off 2, while 10 is cut to 5 and leaves 1. A gap already
  // under 1 is not reduced.
  const double reduction = std::min(std::max(squeeze, 0.0), std::max(gap - 1, 0.0));

  double x = inset + reduction;
  if (rightToLeft) {
    const double group = 2 * gap + left.frame.width + middle.frame.width + right.frame.width;
    x = window.frameWidth - inset - group + reduction;
  }
  for (TitleButton* button : std::array{&left, &middle, &right}) {
    button->frame.x = x;
    x += button->frame.width + (gap - reduction);
  }
}

}  // namespace mirl::addon
