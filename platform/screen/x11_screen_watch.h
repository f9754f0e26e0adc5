#pragma once
// What a capture round would otherwise ask the server every time (has the
// window list changed, is a compositing manager running, where is the cursor
// and what shape) told by the server's events instead, so a round in which
// none of them changed sends the server no request.
//
// Made on the screen source's connection, it selects on the root: its
// substructure (windows created, mapped, unmapped, moved, restacked,
// reparented, destroyed) and its property changes (the manager's stacking
// list), the owner changes of the compositor's selection and the displayed
// cursor's changes (XFixes), and pointer motion (XInput2's raw motion, which
// reaches every client that asks, whatever window is under the pointer).
// A pointer moved by a warp makes no motion event: it is seen with the next
// motion or shape change. Without XInput2 the cursor counts as changed every
// time; without XFixes the compositor's owner and the cursor shape are not
// told (the source then asks as before).
//
// Platform-internal (Xlib). Threads: the thread that owns the connection.
#include <X11/Xlib.h>

#include <functional>

namespace vz {

class X11ScreenWatch {
 public:
  // `compositor_selection` is _NET_WM_CM_S<screen>. Makes the selections
  // above; none of them waits on the server.
  X11ScreenWatch(Display* display, Atom compositor_selection);
  X11ScreenWatch(const X11ScreenWatch&) = delete;
  X11ScreenWatch& operator=(const X11ScreenWatch&) = delete;

  // Takes in the connection's pending events without waiting for any (no
  // request is sent); events of windows go on to `window_event`, and mark
  // the window list changed unless it answers false (the event changed
  // nothing the caller cannot keep from it, such as a known window's place).
  void TakeEvents(const std::function<bool(const XEvent&)>& window_event);

  // Whether the window list may have changed since the last call (true the
  // first time); clears the mark.
  bool TakeWindowsChanged();
  // Whether the cursor's shape or place may have changed since the last
  // call (true the first time, and always without XInput2); clears it.
  bool TakeCursorChanged();
  // Whether the compositor's selection is owned. Known from events once it
  // was read (the first call reads it: one round trip); false without XFixes
  // (`told` false: the caller asks the server itself).
  bool CompositorOwned(bool* told);

 private:
  Display* display_;
  ::Window root_;
  Atom stacking_;
  Atom compositor_selection_;
  bool fixes_ = false;
  int fixes_event_base_ = 0;
  bool motion_told_ = false;
  int input_opcode_ = 0;
  bool windows_changed_ = true;
  bool cursor_changed_ = true;
  bool compositor_known_ = false;
  bool compositor_owned_ = false;
};

}  // namespace vz
