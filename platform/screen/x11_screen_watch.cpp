/*
 * Watches the root for what changes a capture: the constructor selects substructure and property
 * events, XFixes cursor and compositor-selection events, and XInput2 raw motion. TakeEvents then
 * drains the connection into flags, which the Take calls read and clear. Window events go to the
 * caller's callback, and a true answer marks the windows changed. Compositor ownership is read
 * from the server once, then followed by selection events.
 */
#include "platform/screen/x11_screen_watch.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include "platform/ui/x11_error_trap.h"

namespace vz {

X11ScreenWatch::X11ScreenWatch(Display* display, Atom compositor_selection)
    : display_(display),
      root_(DefaultRootWindow(display)),
      stacking_(XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False)),
      compositor_selection_(compositor_selection) {
  // Any number of clients may select these on the root beside the manager's
  // redirection.
  XSelectInput(display_, root_, SubstructureNotifyMask | PropertyChangeMask);
  int error_base = 0;
  fixes_ = XFixesQueryExtension(display_, &fixes_event_base_, &error_base);
  if (fixes_) {
    XFixesSelectCursorInput(display_, root_, XFixesDisplayCursorNotifyMask);
    XFixesSelectSelectionInput(display_, root_, compositor_selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  int event_base = 0;
  // 2.1 and later deliver raw motion during another client's grab too (a window dragged).
  int major = 2, minor = 2;
  if (XQueryExtension(display_, "XInputExtension", &input_opcode_, &event_base, &error_base) &&
      XIQueryVersion(display_, &major, &minor) == Success) {
    unsigned char bits[XIMaskLen(XI_RawMotion)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    X11ErrorTrap trap(display_);
    XISelectEvents(display_, root_, &mask, 1);
    // When XInput2 is missing or the select fails, motion_told_ stays false and TakeCursorChanged
    // answers true on every call.
    motion_told_ = !trap.Failed();
  }
}

void X11ScreenWatch::TakeEvents(const std::function<bool(const XEvent&)>& window_event) {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    // Only XI_RawMotion is selected from the input extension, so any of its generic events counts
    // as motion; other generic events are dropped without reaching the callback.
    if (event.type == GenericEvent) {
      if (event.xcookie.extension == input_opcode_) cursor_changed_ = true;
      continue;
    }
    if (fixes_ && event.type == fixes_event_base_ + XFixesCursorNotify) {
      cursor_changed_ = true;
      continue;
    }
    if (fixes_ && event.type == fixes_event_base_ + XFixesSelectionNotify) {
      // The XFixes event sits in the XEvent's storage and is read through this cast.
      const auto& told = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
      // A destroyed owner window or a closed owner client clears ownership, and so does a set
      // owner of None.
      compositor_owned_ = told.subtype == XFixesSetSelectionOwnerNotify && told.owner != None;
      continue;
    }
    // Of the root's properties only the stacking list says anything of the
    // windows.
    if (event.type == PropertyNotify && event.xproperty.window == root_ && event.xproperty.atom != stacking_) continue;
    if (window_event(event)) windows_changed_ = true;
  }
}

bool X11ScreenWatch::TakeWindowsChanged() {
  const bool changed = windows_changed_;
  windows_changed_ = false;
  return changed;
}

bool X11ScreenWatch::TakeCursorChanged() {
  // Without raw motion the cursor cannot be followed, so it is reported as changed each time.
  const bool changed = cursor_changed_ || !motion_told_;
  cursor_changed_ = false;
  return changed;
}

bool X11ScreenWatch::CompositorOwned(bool* told) {
  *told = fixes_;
  // Without XFixes, told is false and the answer says nothing of a compositor.
  if (!fixes_) return false;
  if (!compositor_known_) {
    // Selected before this read: a change after it comes as an event.
    compositor_owned_ = XGetSelectionOwner(display_, compositor_selection_) != None;
    compositor_known_ = true;
  }
  return compositor_owned_;
}

}  // namespace vz
