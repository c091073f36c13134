// Re-laying out a window's close, minimise and zoom buttons with an inset and tighter gaps.
#pragma once

#include "window_model.h"

namespace mirl::addon {

// Moves the three buttons so the group starts `inset` points from the window's leading edge
// and each gap is `squeeze` points narrower than the system made it, never below 1 point.
// Always starts from the system's own gap, so repeated calls never compound. A title bar
// whose buttons do not share one superview is left alone.
void layOutTitleButtons(WindowModel& window, double inset, double squeeze);

}  // namespace mirl::addon
