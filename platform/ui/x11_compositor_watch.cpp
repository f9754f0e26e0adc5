// A compositing manager starting or ending while translucent windows are
// shown: the server tells each change of the compositor selection's owner
// (XFIXES), and every translucent window is shown again the way the new
// state wants. Without that, a manager replaced together with its
// compositor (xfwm4 --replace) can show such a window black: its pixels
// went with the old redirection and nothing asked for them again; and with
// no compositor at all an alpha window's transparent pixels are black.
#include <X11/extensions/Xfixes.h>

#include <string>

#include "platform/platform_log.h"
#include "platform/ui/x11_system.h"

namespace vz {

void X11System::WatchCompositor() {
  composed_ = HasCompositor();
  int error_base = 0;
  if (!XFixesQueryExtension(display_, &fixes_event_base_, &error_base)) {
    fixes_event_base_ = -1;
    PlatformLog("window layer: no XFIXES; a compositor starting or ending later is not noticed");
    return;
  }
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
  XFixesSelectSelectionInput(display_, root_, atom(name.c_str()),
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
}

bool X11System::TakeCompositorEvent(const XEvent& event) {
  if (fixes_event_base_ < 0 || event.type != fixes_event_base_ + XFixesSelectionNotify) return false;
  const bool was = composed_;
  composed_ = HasCompositor();
  PlatformLog("window layer: compositor %s; translucent windows shown again",
              composed_ ? (was ? "replaced" : "started") : "ended");
  for (const auto& [window, native] : natives_) {
    WindowNode* node = core_.FindByNative(native);
    if (node != nullptr) native->OnCompositorChanged(*node);
  }
  return true;
}

bool X11Native::OpaqueStandIn() const { return Translucent() && (depth_ != 32 || !system_.composed()); }

void X11Native::OnCompositorChanged(WindowNode& node) {
  if (!Translucent() || destroyed_) return;
  if (stood_in_ && !OpaqueStandIn()) {
    // Per-pixel alpha again: the shape cut from the alpha gives way to the
    // program's own.
    const std::optional<WindowRegion> own = shape_;
    SetShape(own ? &*own : nullptr);
    stood_in_ = false;
  }
  node.Invalidate(Rect{});
}

}  // namespace vz
