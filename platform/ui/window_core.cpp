/*
 * Keeps a tree of windows for one UI thread. WindowCore holds the stacking order of top-level
 * windows and the state that input routing shares: capture, grab, hovered and active window, and
 * the last press used for double clicks. WindowNode is each window; top-level nodes own a pixel
 * buffer and a native window made by a caller-supplied factory. A change marks a dirty rectangle
 * on the top-level node, and SchedulePaint posts a single PaintAll to the run loop, which paints
 * each tree, presents the buffer and tells uncovered-area watchers. Mouse and key events arrive
 * with their top-level window, are routed to a node, and liveness tokens are checked after
 * delegate calls because a delegate may destroy windows.
 */
#include "platform/ui/window_core.h"

#include <algorithm>

#include "platform/platform_log.h"
#include "platform/ui/region_subtract.h"

namespace vz {

namespace {

// A second press of the same button within 500 ms, and within 4 pixels on each screen axis of the
// first, becomes a double click in DispatchMouse.
constexpr int kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;

// True when any rectangle holds p; an empty region holds nothing, so an empty input shape drops
// every mouse event that would be hit tested.
bool RegionContains(const WindowRegion& region, Point p) {
  return std::any_of(region.begin(), region.end(), [p](const Rect& r) { return r.Contains(p); });
}

}  // namespace

// ---------------------------------------------------------------------------
// WindowCore

WindowCore::WindowCore(WindowSystem& facade, RunLoop& loop)
    : facade_(facade), loop_(loop), owner_(std::this_thread::get_id()), alive_(std::make_shared<bool>(true)) {}

// alive_ goes false first, so a paint task already posted to the run loop finds it false and
// returns without touching this core.
WindowCore::~WindowCore() {
  *alive_ = false;
  OrphanWindows();
}

void WindowCore::OrphanWindows() {
  // Windows still alive outlive their system only as empty shells.
  if (top_levels_.empty()) return;
  PlatformLog("window layer: %zu windows outlive their system", top_levels_.size());
  // Moved into a local vector and the member cleared after it, since a moved-from vector is valid
  // but its contents are unspecified; Orphan(true) does not call back into Unregister.
  const std::vector<WindowNode*> tops = std::move(top_levels_);
  top_levels_.clear();
  watched_.clear();
  capture_ = grab_ = hovered_ = active_ = nullptr;
  // Each shell gets core_gone_ set and drops its native window; the caller still owns and later
  // deletes the node, whose destructor then returns at once.
  for (WindowNode* top : tops) top->Orphan(true);
}

// Logs the refused operation by name and returns false when BelongsToCurrentThread does not accept
// the calling thread.
bool WindowCore::CheckThread(const char* what) const {
  if (BelongsToCurrentThread()) return true;
  PlatformLog("window layer: %s refused off the UI thread", what);
  return false;
}

std::unique_ptr<Window> WindowCore::CreateWindow(const WindowParams& params, WindowDelegate* delegate,
                                                 const NativeFactory& make_native) {
  if (!CheckThread("CreateWindow")) return nullptr;
  // Each side of the bounds must lie in 0..16384; a null delegate is refused because nodes call it
  // without checking.
  if (delegate == nullptr || params.bounds.Width() < 0 || params.bounds.Height() < 0 ||
      params.bounds.Width() > 16384 || params.bounds.Height() > 16384) {
    PlatformLog("window layer: bad window parameters for \"%s\"", params.class_name.c_str());
    return nullptr;
  }
  // A non-zero host means the window is placed inside a host window, which only a top-level window
  // can be.
  if (params.parent != nullptr && params.host != 0) {
    PlatformLog("window layer: \"%s\" cannot be both a child and inside a host", params.class_name.c_str());
    return nullptr;
  }
  if (params.parent != nullptr && &params.parent->system() != &facade_) {
    PlatformLog("window layer: the parent belongs to another window system");
    return nullptr;
  }
  // The constructor already appends a child to its parent's children, so a child is linked into
  // the tree before this function returns.
  auto node = std::make_unique<WindowNode>(*this, params, delegate);
  // Only top-level nodes get a native window; children are painted into their top-level buffer.
  if (node->IsTopLevel()) {
    std::unique_ptr<NativeWindow> native = make_native(node.get(), params);
    if (!native) {
      PlatformLog("window layer: the display refused the window \"%s\"", params.class_name.c_str());
      // Returning here destroys the unregistered node; its destructor finds nothing to detach or
      // unregister.
      return nullptr;
    }
    // A hosted window with empty bounds takes the host's size, clamped to 0..16384.
    if (params.host != 0 && params.bounds.IsEmpty()) node->AdoptHostArea(native->HostSize());
    node->set_native(std::move(native));
    // Appended at the end of top_levels_, which is the top of the stacking order.
    Register(node.get());
  }
  // The caller owns the window; the core keeps only a raw pointer until the node's destructor
  // calls Unregister.
  return node;
}

// Returned in stacking order, bottom first.
std::vector<Window*> WindowCore::VisibleTopLevels() const {
  std::vector<Window*> visible;
  for (WindowNode* top : top_levels_) {
    if (top->IsVisible()) visible.push_back(top);
  }
  return visible;
}

WindowNode* WindowCore::FindByNative(const NativeWindow* native) const {
  for (WindowNode* top : top_levels_) {
    if (top->native() == native) return top;
  }
  return nullptr;
}

void WindowCore::Register(WindowNode* top) { top_levels_.push_back(top); }

// Drops every pointer the core holds to node, so no later dispatch or paint reaches a destroyed
// window.
void WindowCore::Unregister(WindowNode* node) {
  top_levels_.erase(std::remove(top_levels_.begin(), top_levels_.end(), node), top_levels_.end());
  if (capture_ == node) capture_ = nullptr;
  if (grab_ == node) grab_ = nullptr;
  if (hovered_ == node) hovered_ = nullptr;
  if (active_ == node) active_ = nullptr;
  Unwatch(node);
}

void WindowCore::Watch(WindowNode* node) {
  // A node is watched at most once, so Unwatch removes it in one step.
  if (std::find(watched_.begin(), watched_.end(), node) == watched_.end()) watched_.push_back(node);
}

void WindowCore::Unwatch(WindowNode* node) {
  watched_.erase(std::remove(watched_.begin(), watched_.end(), node), watched_.end());
}

void WindowCore::NotifyUncovered(WindowNode* top) {
  // A watcher may unwatch (or destroy) windows: walk a copy and skip what left.
  for (WindowNode* node : std::vector<WindowNode*>(watched_)) {
    // The copy can still hold a node that an earlier watcher unwatched or destroyed; checking
    // watched_ again skips it.
    if (std::find(watched_.begin(), watched_.end(), node) == watched_.end()) continue;
    // Only watchers inside the top-level window just painted are asked.
    if (node->TopLevel() == top) node->NotifyUncoveredIfChanged();
  }
}

// The end of top_levels_ is the top; a window not in the list is ignored.
void WindowCore::MoveToTop(WindowNode* top) {
  auto it = std::find(top_levels_.begin(), top_levels_.end(), top);
  if (it == top_levels_.end()) return;
  top_levels_.erase(it);
  top_levels_.push_back(top);
}

void WindowCore::MoveToBottom(WindowNode* top) {
  auto it = std::find(top_levels_.begin(), top_levels_.end(), top);
  if (it == top_levels_.end()) return;
  top_levels_.erase(it);
  top_levels_.insert(top_levels_.begin(), top);
}

void WindowCore::MoveBelow(WindowNode* top, WindowNode* sibling) {
  auto it = std::find(top_levels_.begin(), top_levels_.end(), top);
  // With [A,B,C], MoveBelow(C,A) erases C to give [A,B] and inserts before A, giving [C,A,B]. If
  // sibling is not listed, find yields end and top goes to the top.
  if (it == top_levels_.end() || top == sibling) return;
  top_levels_.erase(it);
  auto at = std::find(top_levels_.begin(), top_levels_.end(), sibling);
  top_levels_.insert(at, top);
}

// The last child is painted last, so it is tested first. A child with left 10 and top 20 turns p
// (15,25) into (5,5) for the recursion; with no visible child under p, the node itself is hit.
WindowNode* WindowCore::HitTest(WindowNode* node, Point p) {
  // Children on top first; p is in node's coordinates.
  const auto& children = node->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    WindowNode* child = *it;
    if (!child->IsVisible() || !child->bounds().Contains(p)) continue;
    return HitTest(child, {p.x - child->bounds().left, p.y - child->bounds().top});
  }
  return node;
}

void WindowCore::SetCapture(WindowNode* node) {
  if (capture_ == node) return;
  WindowNode* previous = capture_;
  // capture_ is updated before OnCaptureLost, so the old holder sees the new state if it asks.
  capture_ = node;
  if (previous != nullptr && previous->delegate()) previous->delegate()->OnCaptureLost();
}

void WindowCore::ReleaseCapture(WindowNode* node) {
  if (capture_ == node) capture_ = nullptr;
}

void WindowCore::DispatchMouse(WindowNode* top, MouseEvent event) {
  if (top == nullptr) return;
  // Screen position of the event, for routing to another window.
  const Point top_origin = top->ToScreen({0, 0});
  // The screen position lets the event be re-targeted to a node in another top-level window, or to
  // the capture holder anywhere.
  event.screen_position = {event.position.x + top_origin.x, event.position.y + top_origin.y};
  // Native enter events are ignored because enter and leave are generated per node below.
  if (event.action == MouseAction::kEnter) return;  // enter and leave are made here per node
  if (event.action == MouseAction::kLeave) {
    PointerLeft(top);
    return;
  }

  WindowNode* target = nullptr;
  // The grab only redirects events arriving in other top-level windows; inside the grabbing
  // window's own top-level, capture and hit testing apply as usual.
  if (grab_ != nullptr && grab_ != top && grab_->TopLevel() != top) {
    target = grab_;  // everything goes to the grabbing window, even from elsewhere
  } else if (capture_ != nullptr) {
    target = capture_;
  } else {
    const WindowRegion* input = top->input_shape();
    // The input shape is applied only on the hit-test path, not to capture or grab targets.
    if (input != nullptr && !RegionContains(*input, event.position)) return;
    target = HitTest(top, event.position);
  }
  // A disabled window, or one inside a disabled window (the owner of a
  // modal dialog), takes no input unless it holds the capture or the grab.
  bool enabled = true;
  for (Window* w = target; w != nullptr; w = w->parent()) enabled = enabled && w->IsEnabled();
  // Any capture or grab being set lets the event through, whichever node holds it.
  if (!enabled && capture_ == nullptr && grab_ == nullptr) return;

  if (event.action == MouseAction::kPress) {
    const auto now = std::chrono::steady_clock::now();
    // last_press_time_ starts as the clock's epoch, so the first press is never quick.
    const bool quick = now - last_press_time_ < std::chrono::milliseconds(kDoubleClickMs);
    const bool near = std::abs(event.screen_position.x - last_press_screen_.x) <= kDoubleClickSlop &&
                      std::abs(event.screen_position.y - last_press_screen_.y) <= kDoubleClickSlop;
    const bool is_double = quick && near && last_press_button_ == event.button;
    // Resetting the time after a double click makes a third quick press a plain press: presses at
    // 0, 200 and 400 ms give press, double click, press.
    last_press_time_ = is_double ? std::chrono::steady_clock::time_point{} : now;
    last_press_screen_ = event.screen_position;
    last_press_button_ = event.button;
    if (is_double) {
      std::shared_ptr<const bool> alive = target->Alive();
      MouseEvent first = event;
      // The press is first delivered as an ordinary press, converted from screen position into the
      // target's coordinates, then repeated as kDoubleClick.
      first.position = {event.screen_position.x - target->ToScreen({0, 0}).x,
                        event.screen_position.y - target->ToScreen({0, 0}).y};
      target->delegate()->OnMouse(first);
      // The press handler may have destroyed the target; dispatch stops then.
      if (!*alive) return;
      event.action = MouseAction::kDoubleClick;
    }
  }

  // Enter and leave, when the pointer moved onto another window.
  if (target != hovered_ && capture_ == nullptr) {
    WindowNode* old = hovered_;
    hovered_ = target;
    // Taken before the leave call, because the old window's handler may destroy the new target.
    std::shared_ptr<const bool> target_alive = target->Alive();
    if (old != nullptr) {
      MouseEvent leave;
      leave.action = MouseAction::kLeave;
      leave.screen_position = event.screen_position;
      const Point o = old->ToScreen({0, 0});
      // The leave position is given in the old window's coordinates, so it can lie outside that
      // window.
      leave.position = {event.screen_position.x - o.x, event.screen_position.y - o.y};
      old->delegate()->OnMouse(leave);
    }
    if (!*target_alive) return;
    // The leave handler may have changed hovered_ through a nested dispatch; enter is sent only if
    // target is still the hovered node.
    if (hovered_ == target) {
      MouseEvent enter = event;
      enter.action = MouseAction::kEnter;
      enter.button = MouseButton::kNone;
      const Point o = target->ToScreen({0, 0});
      enter.position = {event.screen_position.x - o.x, event.screen_position.y - o.y};
      target->delegate()->OnMouse(enter);
      if (!*target_alive) return;
    }
  }
  const Point o = target->ToScreen({0, 0});
  // Target origin (100,50) and screen position (130,70) give (30,20) in the target.
  event.position = {event.screen_position.x - o.x, event.screen_position.y - o.y};
  target->delegate()->OnMouse(event);
}

void WindowCore::PointerLeft(WindowNode* top) {
  // Only a hover inside this top-level window is cleared, and none while a capture is held; the
  // leave event carries no position.
  if (hovered_ == nullptr || hovered_->TopLevel() != top || capture_ != nullptr) return;
  WindowNode* old = hovered_;
  hovered_ = nullptr;
  MouseEvent leave;
  leave.action = MouseAction::kLeave;
  old->delegate()->OnMouse(leave);
}

void WindowCore::DispatchKey(WindowNode* top, const KeyEvent& event) {
  // A grab takes keys whichever window they arrived in.
  WindowNode* target = grab_ != nullptr ? grab_ : top;
  if (target == nullptr) return;
  WindowNode* node = target->focused_child() != nullptr ? target->focused_child() : target;
  // The focused window first, then its ancestors (a dialog takes Enter and Esc).
  while (node != nullptr) {
    // Tokens for the node and its parent are taken before OnKey, since the handler may destroy
    // either.
    std::shared_ptr<const bool> alive = node->Alive();
    WindowNode* up = static_cast<WindowNode*>(node->parent());
    std::shared_ptr<const bool> up_alive = up ? up->Alive() : nullptr;
    // A disabled node does not see the key, but the walk still goes on to its ancestors.
    if (node->IsEnabled() && node->delegate()->OnKey(event)) return;
    // The walk stops at the top-level window or when the handler destroyed the parent.
    if (up == nullptr || !*up_alive) return;
    node = up;
  }
}

void WindowCore::FocusChanged(WindowNode* top, bool focused) {
  if (focused) {
    active_ = top;
  } else if (active_ == top) {
    active_ = nullptr;
  }
  // The focus change goes to the focused child when there is one, otherwise to the top-level node.
  WindowNode* node = top->focused_child() != nullptr ? top->focused_child() : top;
  node->delegate()->OnFocus(focused);
}

void WindowCore::SchedulePaint() {
  // Invalidations are coalesced into one posted task; the flag is cleared inside the task before
  // painting, so invalidation during painting schedules another pass.
  if (paint_scheduled_) return;
  paint_scheduled_ = true;
  std::shared_ptr<bool> alive = alive_;
  // The task holds its own copy of alive_ and checks it, because it may run after this core is
  // destroyed.
  loop_.Post([this, alive] {
    if (!*alive) return;
    paint_scheduled_ = false;
    PaintAll();
  });
}

void WindowCore::PaintAll() {
  // Iterates a copy because painting calls delegates that may create, destroy or restack windows.
  for (WindowNode* top : std::vector<WindowNode*>(top_levels_)) {
    if (top->IsVisible() && !top->dirty().IsEmpty()) PaintTopLevel(top);
  }
}

void WindowCore::PaintTopLevel(WindowNode* top) {
  // The dirty area is in top-level coordinates and is clipped to the client rect before painting.
  const Rect area = top->dirty().Intersect(top->ClientRect());
  // Cleared before painting, so areas invalidated by OnPaint are kept for the next pass.
  top->ClearDirty();
  // Every change of the tree marks an area to paint, so this is where
  // windows over video learn what now covers it (even when the change lies
  // outside the client area and nothing is painted).
  if (!watched_.empty()) NotifyUncovered(top);
  Image& buffer = top->buffer();
  // Nothing to draw, but the watchers above were still told.
  if (area.IsEmpty() || buffer.IsEmpty()) return;
  {
    // The canvas is scoped so it is gone before the buffer is presented.
    std::unique_ptr<Canvas> canvas = CreateImageCanvas(buffer);
    canvas->ClipRect(area);
    // Only the dirty area is cleared and repainted, and only that area is presented.
    canvas->ClearRect(area, 0);
    top->PaintTree(*canvas);
  }
  if (top->native()) top->native()->Present(buffer, area);
}

// ---------------------------------------------------------------------------
// WindowNode

WindowNode::WindowNode(WindowCore& core, const WindowParams& params, WindowDelegate* delegate)
    : core_(core),
      delegate_(delegate),
      parent_(static_cast<WindowNode*>(params.parent)),
      top_level_(params.parent == nullptr),
      flags_(params.flags),
      title_(params.title),
      bounds_(params.bounds) {
  // Appended last among siblings, so a new child is on top of them.
  if (parent_ != nullptr) {
    parent_->children_.push_back(this);
  } else {
    // The buffer is at least 1x1 even when the bounds are empty.
    buffer_ = Image(std::max(1, bounds_.Width()), std::max(1, bounds_.Height()));
  }
  enabled_ = (flags_ & kWindowDisabled) == 0;
}

WindowNode::~WindowNode() {
  // Once the core is gone, there are no core lists or parent links left to update.
  if (core_gone_) return;
  // The parent repaints the area this child covered.
  if (!top_level_ && parent_ != nullptr && IsVisible()) parent_->Invalidate(bounds_);
  // Children are orphaned, not deleted: their owners still hold them. Orphan detaches from
  // children_, so a copy is walked.
  for (WindowNode* child : std::vector<WindowNode*>(children_)) child->Orphan();
  if (parent_ != nullptr) parent_->DetachChild(this);
  // Release a grab before the native window goes.
  if (core_.grab() == this && native_) native_->Ungrab();
  core_.Unregister(this);
  native_.reset();
}

void WindowNode::DetachChild(WindowNode* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  // Clears focus here and on the top-level node if the focused window is the removed child or lies
  // inside it.
  if (focused_child_ == child) focused_child_ = nullptr;
  // A grandchild may hold the focus of this top-level window.
  WindowNode* top = static_cast<WindowNode*>(TopLevel());
  if (top != nullptr && top->focused_child_ != nullptr) {
    for (Window* w = top->focused_child_; w != nullptr; w = w->parent()) {
      if (w == child) {
        top->focused_child_ = nullptr;
        break;
      }
    }
  }
}

void WindowNode::Orphan(bool core_gone) {
  // Detaches the whole subtree; an orphaned child becomes a root that is not top-level, so
  // TopLevel returns null and painting and invalidation stop for it.
  for (WindowNode* child : std::vector<WindowNode*>(children_)) child->Orphan(core_gone);
  children_.clear();
  if (parent_ != nullptr && !core_gone) parent_->DetachChild(this);
  parent_ = nullptr;
  visible_ = false;
  if (core_gone) {
    core_gone_ = true;
    // With the core gone, the native window is dropped and the core is never called again.
    native_.reset();
  } else {
    core_.Unregister(this);
  }
}

Window* WindowNode::TopLevel() {
  if (core_gone_) return nullptr;
  WindowNode* node = this;
  while (node->parent_ != nullptr) node = node->parent_;
  // A root that is not top-level belongs to no window, so null is returned.
  return node->top_level_ ? node : nullptr;
}

Point WindowNode::OffsetInTopLevel() const {
  Point p{0, 0};
  // Sums the bounds of this node and its ancestors below the top-level: a child at (10,20) inside
  // one at (5,5) gives (15,25).
  for (const WindowNode* node = this; node != nullptr && !node->top_level_; node = node->parent_) {
    p.x += node->bounds_.left;
    p.y += node->bounds_.top;
  }
  return p;
}

Point WindowNode::ToScreen(Point p) const {
  const WindowNode* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  const Point offset = OffsetInTopLevel();
  const Point host = top->native_ ? top->native_->HostOrigin() : Point{0, 0};
  // Adds the offset, the top-level's own position and the host origin, if any.
  return {p.x + offset.x + top->bounds_.left + host.x, p.y + offset.y + top->bounds_.top + host.y};
}

void WindowNode::Show(bool activate) {
  if (!Usable("Show")) return;
  visible_ = true;
  if (top_level_) {
    if (native_) native_->Show(activate && !(flags_ & kWindowNoActivate));
    // Showing a top-level window raises it and repaints all of it, since an empty rect means the
    // whole client area.
    core_.MoveToTop(this);
    Invalidate({});
  } else if (parent_ != nullptr) {
    parent_->Invalidate(bounds_);
  }
}

void WindowNode::Hide() {
  if (!Usable("Hide")) return;
  if (!visible_) return;
  visible_ = false;
  // A hidden window gives up the capture; a hidden top-level needs no repaint.
  if (core_.capture() == this) core_.ReleaseCapture(this);
  if (top_level_) {
    if (native_) native_->Hide();
  } else if (parent_ != nullptr) {
    parent_->Invalidate(bounds_);
  }
}

void WindowNode::SetBounds(const Rect& bounds) {
  if (!Usable("SetBounds")) return;
  // The same 0..16384 limits as CreateWindow.
  if (bounds.Width() < 0 || bounds.Height() < 0 || bounds.Width() > 16384 || bounds.Height() > 16384) {
    PlatformLog("window layer: bad bounds %dx%d", bounds.Width(), bounds.Height());
    return;
  }
  ApplyBounds(bounds, true);
}

// tell_native is false when the native window already has these bounds. The buffer is rebuilt only
// on a size change, and a moved child repaints the union of its old and new area in the parent.
void WindowNode::ApplyBounds(const Rect& bounds, bool tell_native) {
  const Rect old = bounds_;
  const bool resized = old.GetSize() != bounds.GetSize();
  bounds_ = bounds;
  if (top_level_) {
    if (resized) buffer_ = Image(std::max(1, bounds_.Width()), std::max(1, bounds_.Height()));
    if (native_ && tell_native) native_->SetBounds(bounds_);
    if (resized) Invalidate({});
  } else if (parent_ != nullptr) {
    parent_->Invalidate(old.Union(bounds_));
  }
  if (resized) delegate_->OnResize(bounds_.GetSize());
}

// Bounds reported by the native window are not sent back to it; a pure move repaints nothing.
void WindowNode::OnNativeBounds(const Rect& bounds) {
  const bool resized = bounds.GetSize() != bounds_.GetSize();
  bounds_ = bounds;
  if (resized) {
    buffer_ = Image(std::max(1, bounds_.Width()), std::max(1, bounds_.Height()));
    Invalidate({});
    delegate_->OnResize(bounds_.GetSize());
  }
}

void WindowNode::OnNativeMinimized(bool minimized) {
  // Repeated reports of the same state reach the delegate once.
  if (minimized_ == minimized) return;
  minimized_ = minimized;
  delegate_->OnMinimize(minimized);
}

void WindowNode::OnHostResized(Size size) { delegate_->OnHostResize(size); }

void WindowNode::AdoptHostArea(Size size) {
  // A hosted window sits at the host's origin, so its bounds start at 0,0.
  bounds_ = Rect{0, 0, std::clamp(size.width, 0, 16384), std::clamp(size.height, 0, 16384)};
  buffer_ = Image(std::max(1, bounds_.Width()), std::max(1, bounds_.Height()));
}

void WindowNode::OnNativeGone() {
  PlatformLog("window layer: the host of \"%s\" is gone, and the window with it", title_.c_str());
  visible_ = false;
  // The grab is cleared in the core here, as there is no native window left to ungrab.
  if (core_.grab() == this) core_.SetGrab(nullptr);
  core_.Unregister(this);
  native_.reset();
  delegate_->OnHostGone();
}

bool WindowNode::SetIcon(const Image& icon) {
  if (!Usable("SetIcon")) return false;
  // Icons go only to top-level windows, at most 256 on each side; without a native window the call
  // reports success.
  if (!top_level_ || icon.IsEmpty() || icon.width() > 256 || icon.height() > 256) {
    PlatformLog("window layer: no icon of %dx%d for \"%s\"", icon.width(), icon.height(), title_.c_str());
    return false;
  }
  return !native_ || native_->SetIcon(icon);
}

void WindowNode::SetTitle(const std::string& utf8) {
  title_ = utf8;
  if (native_) native_->SetTitle(utf8);
}

bool WindowNode::SetFullScreen(bool full) {
  if (!Usable("SetFullScreen")) return false;
  if (!top_level_) {
    PlatformLog("window layer: the child window \"%s\" cannot be full screen", title_.c_str());
    return false;
  }
  if (full == full_screen_) return true;
  // Leaving full screen returns to the bounds saved on entry.
  Rect target = bounds_before_full_screen_;
  if (full) {
    const std::vector<MonitorArea> monitors = core_.facade().Monitors();
    const MonitorArea* monitor = MonitorOfRect(monitors, bounds_);
    // The monitor holding the current bounds, otherwise the whole screen.
    target = monitor != nullptr ? monitor->bounds : core_.facade().ScreenBounds();
  }
  // If the native window refuses, nothing has changed yet.
  if (native_ && !native_->SetFullScreen(full, target)) return false;
  if (full) bounds_before_full_screen_ = bounds_;
  full_screen_ = full;
  ApplyBounds(target, false);
  return true;
}

void WindowNode::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Invalidate({});
}

void WindowNode::Raise() {
  if (core_gone_) return;
  if (top_level_) {
    core_.MoveToTop(this);
    if (native_) native_->Raise();
  } else if (parent_ != nullptr) {
    auto& s = parent_->children_;
    // Sibling order is paint order, so moving this node to the end puts it on top.
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    s.push_back(this);
    parent_->Invalidate(bounds_);
  }
}

void WindowNode::Lower() {
  if (core_gone_) return;
  if (top_level_) {
    core_.MoveToBottom(this);
    if (native_) native_->Lower();
  } else if (parent_ != nullptr) {
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    s.insert(s.begin(), this);
    parent_->Invalidate(bounds_);
  }
}

void WindowNode::StackBelow(Window* sibling) {
  auto* other = static_cast<WindowNode*>(sibling);
  // Stacking works only between two top-level windows or between children of one parent; any other
  // pair is ignored.
  if (core_gone_ || other == nullptr || other == this || other->core_gone_) return;
  if (top_level_ && other->top_level_) {
    core_.MoveBelow(this, other);
    if (native_ && other->native_) native_->StackBelow(other->native_.get());
  } else if (!top_level_ && parent_ != nullptr && other->parent_ == parent_) {
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // find yields other's new position after this node was erased, and the node is inserted just
    // before it.
    s.insert(std::find(s.begin(), s.end(), other), this);
    parent_->Invalidate(bounds_);
  }
}

bool WindowNode::StackBelowNative(uint64_t native_id) {
  if (!Usable("StackBelowNative")) return false;
  if (!top_level_ || !native_ || native_id == 0) return false;
  // A zero id and the window's own id are refused.
  if (native_id == native_->Id()) return false;
  return native_->StackBelowNative(native_id);
}

void WindowNode::Focus() {
  if (!Usable("Focus")) return;
  auto* top = static_cast<WindowNode*>(TopLevel());
  if (top == nullptr) return;
  if (top_level_) {
    // A top-level window only asks the native window for focus.
    if (native_ && !(flags_ & kWindowNoActivate)) native_->Focus();
    return;
  }
  WindowNode* previous = top->focused_child_;
  if (previous == this) return;
  // focused_child_ is updated before the handlers run, so they see the new focus.
  top->focused_child_ = this;
  std::shared_ptr<const bool> alive = Alive();
  if (previous != nullptr) previous->delegate_->OnFocus(false);
  // OnFocus(false) on the previous window may destroy this one; then it gets no OnFocus(true).
  if (*alive) delegate_->OnFocus(true);
}

void WindowNode::RequestAttention() {
  if (!Usable("RequestAttention")) return;
  if (top_level_ && native_) native_->RequestAttention();
}

bool WindowNode::HasFocus() const {
  if (core_gone_) return false;
  const WindowNode* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  if (!top->top_level_ || core_.active() != top) return false;
  // A top-level node has focus only while active and none of its children holds focus.
  if (top_level_) return focused_child_ == nullptr;
  return top->focused_child_ == this;
}

bool WindowNode::Grab() {
  if (core_gone_ || !top_level_ || !native_) return false;
  // The core records the grab only after the native grab succeeds.
  if (!native_->Grab()) return false;
  core_.SetGrab(this);
  return true;
}

void WindowNode::Ungrab() {
  if (core_gone_ || core_.grab() != this) return;
  core_.SetGrab(nullptr);
  if (native_) native_->Ungrab();
}

void WindowNode::SetShape(const WindowRegion& region) {
  shape_ = region;
  has_shape_ = true;
  // The node keeps a copy; the native window gets a pointer to the argument.
  if (native_) native_->SetShape(&region);
}

void WindowNode::SetInputShape(const WindowRegion& region) {
  input_shape_ = region;
  has_input_shape_ = true;
  if (native_) native_->SetInputShape(&region);
}

void WindowNode::ClearShape() {
  has_input_shape_ = false;
  input_shape_.clear();
  has_shape_ = false;
  shape_.clear();
  if (native_) {
    // Null tells the native window to remove the shapes.
    native_->SetShape(nullptr);
    native_->SetInputShape(nullptr);
  }
}

namespace {

// `node`'s area in its top-level window, clipped by every ancestor's.
Rect ClippedArea(const WindowNode* node) {
  const Point offset = node->OffsetInTopLevel();
  Rect area = node->ClientRect().Offset(offset.x, offset.y);
  // Every ancestor's client rect, moved into top-level coordinates, clips the area; a top-level's
  // offset is (0,0).
  for (const Window* up = node->parent(); up != nullptr; up = up->parent()) {
    const Point o = static_cast<const WindowNode*>(up)->OffsetInTopLevel();
    area = area.Intersect(up->ClientRect().Offset(o.x, o.y));
  }
  return area;
}

}  // namespace

// Returns the part of this window that nothing painted later covers, in the window's own
// coordinates; empty when hidden, orphaned or clipped away.
WindowRegion WindowNode::UncoveredArea() {
  if (core_gone_ || TopLevel() == nullptr) return {};
  // Shown within its top-level window, whether that is shown yet or not: a
  // display window cut to this area before the top-level maps shows right
  // from the moment it does.
  for (const WindowNode* node = this; node->parent_ != nullptr; node = node->parent_) {
    // The top-level itself is not checked.
    if (!node->visible_) return {};
  }
  const Rect own = ClippedArea(this);
  if (own.IsEmpty()) return {};
  WindowRegion region{own};
  auto cut_by = [&region](const WindowNode* over) {
    // Hidden windows cover nothing.
    if (over->visible_) region = SubtractRect(region, ClippedArea(over));
  };
  // Painted after this window: its children, then each ancestor's later
  // siblings (with everything inside them, which stays within their area).
  for (const WindowNode* child : children_) cut_by(child);
  for (const WindowNode* node = this; node->parent_ != nullptr && !region.empty(); node = node->parent_) {
    const auto& siblings = node->parent_->children_;
    auto it = std::find(siblings.begin(), siblings.end(), node);
    if (it == siblings.end()) continue;
    for (++it; it != siblings.end(); ++it) cut_by(*it);
  }
  const Point offset = OffsetInTopLevel();
  // Back to this window's coordinates: at offset (15,25), the top-level point (20,30) becomes
  // (5,5).
  for (Rect& r : region) r = r.Offset(-offset.x, -offset.y);
  return region;
}

void WindowNode::WatchUncoveredArea(std::function<void(const WindowRegion&)> watcher) {
  if (core_gone_) {  // an empty shell: nothing covers it, nothing to tell
    uncovered_watcher_ = nullptr;
    return;
  }
  if (!core_.CheckThread("WatchUncoveredArea")) return;
  uncovered_watcher_ = std::move(watcher);
  uncovered_told_.clear();
  // An empty watcher stops watching.
  if (!uncovered_watcher_) {
    core_.Unwatch(this);
    return;
  }
  core_.Watch(this);
  // The current area is computed and reported at once, and later only when it differs.
  uncovered_told_ = UncoveredArea();
  // Copied: the watcher may replace itself.
  auto watcher_now = uncovered_watcher_;
  watcher_now(uncovered_told_);
}

void WindowNode::NotifyUncoveredIfChanged() {
  if (!uncovered_watcher_) return;
  WindowRegion now = UncoveredArea();
  if (now == uncovered_told_) return;
  uncovered_told_ = std::move(now);
  auto watcher_now = uncovered_watcher_;
  watcher_now(uncovered_told_);
}

void WindowNode::SetOpacity(uint8_t alpha) {
  opacity_ = alpha;
  if (native_) native_->SetOpacity(alpha);
}

void WindowNode::SetCursor(CursorKind shape) {
  cursor_ = shape;
  if (auto* top = static_cast<WindowNode*>(TopLevel()); top != nullptr && top->native_) {
    // The cursor goes to the top-level native window, whichever node set it.
    top->native_->SetCursor(shape);
  }
}

bool WindowNode::SetCursorImage(const Image& image, Point hotspot) {
  // The hot spot must lie inside the image.
  if (image.IsEmpty() || hotspot.x < 0 || hotspot.y < 0 || hotspot.x >= image.width() ||
      hotspot.y >= image.height()) {
    PlatformLog("window layer: bad cursor image %dx%d, hot spot %d,%d", image.width(), image.height(), hotspot.x,
                hotspot.y);
    return false;
  }
  auto* top = static_cast<WindowNode*>(TopLevel());
  return top != nullptr && top->native_ && top->native_->SetCursorImage(image, hotspot);
}

void WindowNode::Invalidate(const Rect& area) {
  auto* top = static_cast<WindowNode*>(TopLevel());
  if (top == nullptr) return;
  // An empty area means the whole client rect; a child at offset (15,25) marks its 10x10 origin
  // area at (15,25) in the top-level dirty rect.
  Rect r = area.IsEmpty() ? ClientRect() : area;
  const Point offset = OffsetInTopLevel();
  r = r.Offset(offset.x, offset.y);
  top->dirty_ = top->dirty_.Union(r);
  core_.SchedulePaint();
}

void WindowNode::Update() {
  auto* top = static_cast<WindowNode*>(TopLevel());
  if (top == nullptr || !top->visible_ || top->dirty_.IsEmpty()) return;
  // Paints at once instead of waiting for the posted paint task.
  core_.PaintTopLevel(top);
}

// The node paints first, clipped to its client rect, then its visible children in order, each
// translated to its position, so later children lie over earlier ones, matching HitTest.
void WindowNode::PaintTree(Canvas& canvas) {
  canvas.Save();
  canvas.ClipRect(ClientRect());
  delegate_->OnPaint(canvas);
  canvas.Restore();
  for (WindowNode* child : std::vector<WindowNode*>(children_)) {
    if (!child->visible_) continue;
    canvas.Save();
    canvas.Translate(child->bounds_.left, child->bounds_.top);
    child->PaintTree(canvas);
    canvas.Restore();
  }
}

void Window::Move(int x, int y) {
  const Rect b = bounds();
  // Keeps the size and goes through SetBounds' checks.
  SetBounds(Rect::FromXYWH(x, y, b.Width(), b.Height()));
}

void Window::Resize(int width, int height) {
  const Rect b = bounds();
  // Keeps the position.
  SetBounds(Rect::FromXYWH(b.left, b.top, width, height));
}

namespace {
// Not owned; SetCurrent only stores the pointer.
WindowSystem* g_current_system = nullptr;
}

WindowSystem* WindowSystem::Current() { return g_current_system; }
void WindowSystem::SetCurrent(WindowSystem* system) { g_current_system = system; }

}  // namespace vz
