/*
 * Places three title-bar buttons for a new window, and keeps windows in a map keyed by each
 * content view's heap address. A handle from add serves find and remove until it is removed.
 */
#include "window_model.h"

#include <bit>

namespace mirl::addon {

namespace {

constexpr double kButtonWidth = 14;
constexpr double kButtonHeight = 16;
constexpr double kLeadingMargin = 7;
constexpr double kGap = 6;
constexpr double kTop = 3;

TitleButton systemButton(double x) {
  return TitleButton{Frame{x, kTop, kButtonWidth, kButtonHeight}, 1, std::nullopt};
}

}  // namespace

WindowModel systemWindow(double frameWidth, LayoutDirection direction) {
  const double step = kButtonWidth + kGap;
  auto slot = [&](int index) {
    const double leading = kLeadingMargin + index * step;
    // With frameWidth 200, slot 1 has leading 7 + 20 = 27, so its x is 27, or 200 - 27 - 14 = 159
    // when mirrored.
    return direction == LayoutDirection::leftToRight ? leading
                                                     : frameWidth - leading - kButtonWidth;
  };
  return WindowModel{frameWidth, direction, systemButton(slot(0)), systemButton(slot(1)),
                     systemButton(slot(2))};
}

WindowRegistry::Handle WindowRegistry::add(const WindowModel& window) {
  auto view = std::make_unique<ContentView>(ContentView{window});
  const auto handle = std::bit_cast<Handle>(view.get());
  // Moving the unique_ptr leaves the view where it is, so the handle taken above stays right.
  views_.emplace(handle, std::move(view));
  return handle;
}

WindowModel* WindowRegistry::find(Handle handle) {
  const auto found = views_.find(handle);
  return found == views_.end() ? nullptr : &found->second->window;
}

bool WindowRegistry::remove(Handle handle) { return views_.erase(handle) > 0; }

}  // namespace mirl::addon
