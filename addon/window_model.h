// The stand-in for the platform's windows: title bars of three standard buttons, found by the
// address of their window's content view.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace mirl::addon {

struct Frame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

enum class LayoutDirection { leftToRight, rightToLeft };

struct TitleButton {
  Frame frame;
  // The view holding the button; absent when the button has been taken out of the title bar.
  std::optional<int> superview;
  // The gap the system laid out before the first re-layout; kept for the button's life.
  std::optional<double> originalGap;
};

struct WindowModel {
  double frameWidth = 0;
  LayoutDirection direction = LayoutDirection::leftToRight;
  TitleButton close;
  TitleButton minimise;
  TitleButton zoom;
};

// The title bar the system gives a new window: 14-point buttons, 7 points from the leading
// edge, 6 points apart, mirrored for right-to-left windows.
WindowModel systemWindow(double frameWidth, LayoutDirection direction);

// The windows of the process, each owned here and known by its content view's address.
class WindowRegistry {
 public:
  using Handle = std::uint64_t;

  Handle add(const WindowModel& window);
  // The window whose content view lives at `handle`, or null for an address this registry
  // never handed out; the address itself is only ever compared, never followed.
  WindowModel* find(Handle handle);
  bool remove(Handle handle);

 private:
  struct ContentView {
    WindowModel window;
  };
  std::map<Handle, std::unique_ptr<ContentView>> views_;
};

}  // namespace mirl::addon
