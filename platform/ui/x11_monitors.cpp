// What the X11 display tells of the desk: the screen, the work area, the
// monitors (RandR's, or Xinerama's heads), the compositor, the pointer, and
// who manages the screen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/screen/xinerama_heads.h"
#include "platform/ui/x11_error_trap.h"
#include "platform/ui/x11_system.h"

namespace vz {

// The whole of screen_ in pixels, with its corner at the root's origin.
Rect X11System::ScreenBounds() {
  return {0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
}

Rect X11System::WorkArea() {
  // The screen bounds are kept when _NET_WORKAREA is missing, is not 32-bit, has fewer than four
  // values, or gives an empty rectangle. Only the first four values are read, which is the first
  // desktop's area. For example, 0, 30, 1920, 1050 gives the area at (0,30) sized 1920x1050.
  Rect result = ScreenBounds();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, root_, atom("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count >= 4) {
      // Xlib returns 32-bit property items as longs, even where long is 64 bits wide.
      const auto* v = reinterpret_cast<const long*>(data);
      const Rect work = Rect::FromXYWH(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                       static_cast<int>(v[3]));
      if (!work.IsEmpty()) result = work;
    }
    XFree(data);
  }
  DrainSoon();
  return result;
}

std::vector<MonitorArea> X11System::Monitors() {
  std::vector<MonitorArea> out;
  const Rect work = WorkArea();
  int count = 0;
  // True asks RandR for the active monitors only. Null or a count of 0 leaves out empty, so the
  // Xinerama or whole-screen fallbacks below take over.
  XRRMonitorInfo* monitors = XRRGetMonitors(display_, root_, True, &count);
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    MonitorArea m;
    m.bounds = Rect::FromXYWH(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
    // Each monitor gets its share of the screen-wide work area. A monitor the area does not reach
    // keeps its whole bounds rather than an empty rectangle.
    m.work_area = m.bounds.Intersect(work);
    if (m.work_area.IsEmpty()) m.work_area = m.bounds;
    m.primary = monitors[i].primary != 0;
    // A monitor with no name atom keeps an empty name.
    char* name = monitors[i].name != None ? XGetAtomName(display_, monitors[i].name) : nullptr;
    if (name != nullptr) {
      m.name = name;
      XFree(name);
    }
    out.push_back(m);
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  // Xinerama's heads where RandR tells of the first screen's only.
  const std::vector<XineramaHead> heads = out.size() < 2 ? ReadXineramaHeads(display_) : std::vector<XineramaHead>{};
  if (!heads.empty()) {
    out.clear();
    for (const XineramaHead& head : heads) {
      MonitorArea m;
      m.bounds = Rect::FromXYWH(head.x, head.y, head.width, head.height);
      m.work_area = m.bounds.Intersect(work);
      if (m.work_area.IsEmpty()) m.work_area = m.bounds;
      // Xinerama has no primary head, so the first listed head is taken as primary.
      m.primary = out.empty();
      m.name = "head " + std::to_string(head.number);
      out.push_back(m);
    }
  }
  // Reached when neither RandR nor Xinerama listed anything: one primary entry covering the
  // screen.
  if (out.empty()) out.push_back(MonitorArea{ScreenBounds(), work, true, "screen"});
  DrainSoon();
  return out;
}

X11System::Manager X11System::ScreenManager() {
  Manager manager = Manager::kNone;
  XWindowAttributes attributes{};
  // The event masks of every client together show a manager's redirection.
  if (XGetWindowAttributes(display_, root_, &attributes) && (attributes.all_event_masks & SubstructureRedirectMask)) {
    manager = Manager::kOther;
    // The conventions' check window names itself, so a stale property left
    // by a manager that went names nothing (or another window).
    const auto check = ReadCardinals(root_, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1);
    // The manager counts as alive only when the window named on the root names itself too. A
    // missing property, a gone window or a different value all fail this test.
    const bool alive = check.size() == 1 && ReadCardinals(static_cast<::Window>(check[0]),
                                                          atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1) == check;
    // Up to 4096 atoms are read. Without a live check window the list stays empty, so the manager
    // stays kOther.
    const auto supported = alive ? ReadCardinals(root_, atom("_NET_SUPPORTED"), XA_ATOM, 4096) : std::vector<long>{};
    const long fullscreen = static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN"));
    if (std::find(supported.begin(), supported.end(), fullscreen) != supported.end()) {
      manager = Manager::kFullScreenAware;
    }
  }
  DrainSoon();
  return manager;
}

// This uses the same liveness test as ScreenManager. It is false when no live check window exists,
// whatever _NET_SUPPORTED still says.
bool X11System::ManagerSupports(const char* name) {
  const auto check = ReadCardinals(root_, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1);
  const bool alive = check.size() == 1 && ReadCardinals(static_cast<::Window>(check[0]),
                                                        atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1) == check;
  const auto supported = alive ? ReadCardinals(root_, atom("_NET_SUPPORTED"), XA_ATOM, 4096) : std::vector<long>{};
  DrainSoon();
  return std::find(supported.begin(), supported.end(), static_cast<long>(atom(name))) != supported.end();
}

// Returns at most `most` 32-bit items, but only when the property exists with exactly `type`. Any
// other type or format, a missing property, or an X error (such as `window` being gone) gives an
// empty vector.
std::vector<long> X11System::ReadCardinals(::Window window, Atom property, Atom type, long most) {
  std::vector<long> values;
  X11ErrorTrap trap(display_);
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, property, 0, most, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (format == 32 && actual == type) {
      const auto* items = reinterpret_cast<const long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  // A failure trapped after the read, such as a gone window, discards anything read, so callers
  // never see a partial result.
  if (trap.Failed()) values.clear();
  return values;
}

bool X11System::HasCompositor() {
  // The compositing-manager selection is per screen; for screen 0 the name is "_NET_WM_CM_S0".
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
  const bool present = XGetSelectionOwner(display_, atom(name.c_str())) != None;
  // The answer is also kept in composed_ for later use by the class.
  composed_ = present;
  DrainSoon();
  return present;
}

Point X11System::PointerPosition() {
  ::Window root_return = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  // Only the root coordinates are used; the child, the window-relative position and the button
  // mask are ignored.
  XQueryPointer(display_, root_, &root_return, &child, &root_x, &root_y, &x, &y, &mask);
  DrainSoon();
  return {root_x, root_y};
}

}  // namespace vz
