/*
 * Opens its own connection to an X display and on it makes, moves, iconifies, restores and
 * destroys plain top-level windows, writing the properties a client and a window manager would
 * write: process id, WM_STATE, _NET_WM_STATE, icons and the root's stacking list. Every change
 * except a failed Create ends with XSync, so the server has done it before the test looks from
 * another connection. The windows still listed, and the root's stacking list, are removed when the
 * object goes, before the connection closes.
 */
#include "platform/screen/x11_test_windows_testlib.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace vz {

namespace {
// The display is held as void* so the header needs no Xlib; each call casts it back here.
Display* AsDisplay(void* display) { return static_cast<Display*>(display); }
}  // namespace

std::unique_ptr<X11TestWindows> X11TestWindows::Open(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return nullptr;
  return std::unique_ptr<X11TestWindows>(new X11TestWindows(d));
}

X11TestWindows::~X11TestWindows() {
  Display* d = AsDisplay(display_);
  // A root property outlives this connection, so without this delete the next test on the display
  // would find a list naming destroyed windows.
  XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False));
  // Only windows still listed: Destroy has already taken its windows out.
  for (uint64_t window : windows_) XDestroyWindow(d, window);
  XCloseDisplay(d);
}

uint64_t X11TestWindows::Create(int x, int y, int width, int height, uint32_t rgb, int pid) {
  Display* d = AsDisplay(display_);
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0, rgb);
  if (!window) return 0;
  // Xlib takes format-32 property data as an array of long, so the pid is widened first.
  long value = pid;
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  XMapRaised(d, window);
  // Waits for the map, so a caller may look at the window as soon as this returns.
  XSync(d, False);
  windows_.push_back(window);
  return window;
}

void X11TestWindows::Move(uint64_t window, int x, int y) {
  Display* d = AsDisplay(display_);
  XMoveWindow(d, window, x, y);
  XSync(d, False);
}

void X11TestWindows::Destroy(uint64_t window) {
  Display* d = AsDisplay(display_);
  XDestroyWindow(d, window);
  XSync(d, False);
  // Keeps the destructor from destroying the window a second time.
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

namespace {
// The states a window manager writes on a client window it (de)iconifies.
void SetManagedState(Display* d, Window window, bool iconic) {
  const Atom wm_state = XInternAtom(d, "WM_STATE", False);
  // WM_STATE's two items are the state and an icon window, here None.
  long state[2] = {iconic ? IconicState : NormalState, None};
  XChangeProperty(d, window, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
  const Atom net_state = XInternAtom(d, "_NET_WM_STATE", False);
  long hidden = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_HIDDEN", False));
  // When restored, the property is written with zero items, so it stays on the window but holds no
  // state.
  XChangeProperty(d, window, net_state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hidden),
                  iconic ? 1 : 0);
}
}  // namespace

void X11TestWindows::Minimize(uint64_t window) {
  Display* d = AsDisplay(display_);
  SetManagedState(d, window, true);
  // The states are written before the unmap, so whoever sees the unmap and reads them finds them
  // already set.
  XUnmapWindow(d, window);
  XSync(d, False);
}

void X11TestWindows::Restore(uint64_t window) {
  Display* d = AsDisplay(display_);
  SetManagedState(d, window, false);
  XMapRaised(d, window);
  XSync(d, False);
}

void X11TestWindows::SetIcons(uint64_t window, const std::vector<uint32_t>& items) {
  Display* d = AsDisplay(display_);
  std::vector<long> longs(items.begin(), items.end());  // format-32 data goes to Xlib as longs
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(longs.data()), static_cast<int>(longs.size()));
  XSync(d, False);
}

void X11TestWindows::PublishStacking(const std::vector<uint64_t>& bottom_first) {
  Display* d = AsDisplay(display_);
  // Window is unsigned long, so this array is also the long array Xlib wants for format-32 data.
  std::vector<Window> ids(bottom_first.begin(), bottom_first.end());
  // Raising bottom first leaves the last one on top: for {a, b, c}, c ends highest, so the real
  // stacking matches the published list.
  for (Window id : ids) XRaiseWindow(d, id);
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(ids.data()), static_cast<int>(ids.size()));
  XSync(d, False);
}

}  // namespace vz
