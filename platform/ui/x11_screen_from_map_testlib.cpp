/*
 * Watches a window being mapped and reads chosen screen points after it shows, on its own display
 * connection and thread. The constructor selects creation notices on the root before returning,
 * then Watch runs on the thread: it finds the window (given, or by WM_CLASS instance among newly
 * made root windows), waits until it is viewable and no other window lies over it, then reads the
 * points repeatedly. Each read is recorded with the windows covering it and its time since the
 * first read, and the whole screen is captured once. Under a compositor, the first read only
 * counts once it differs from the last read taken before the window showed. Result waits on a
 * RunLoop until the thread is done and returns any fault text.
 */
#include "platform/ui/x11_screen_from_map_testlib.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/load_following_deadline_testlib.h"
#include "platform/ui/display_probe.h"
#include "platform/ui/x11_error_trap.h"
#include "platform/ui/xlib_threads.h"

namespace vz {

namespace {

// Shown (mapped with every ancestor); false when it is gone.
bool Viewable(Display* display, ::Window window) {
  // The trap turns a vanished window into "not shown" instead of an X error.
  X11ErrorTrap trap(display);
  XWindowAttributes attributes{};
  const bool read = XGetWindowAttributes(display, window, &attributes) != 0;
  return !trap.Failed() && read && attributes.map_state == IsViewable;
}

enum class Instance { kNotYet, kOther, kSame };

// A window's WM_CLASS instance against `instance`; not yet while it has no
// WM_CLASS, another when it is gone.
Instance InstanceOf(Display* display, ::Window window, const std::string& instance) {
  X11ErrorTrap trap(display);
  XClassHint hint{};
  Instance found = Instance::kNotYet;
  // Without WM_CLASS the window stays kNotYet so it is asked again later. A trapped error makes it
  // kOther, so a gone window is dropped.
  if (XGetClassHint(display, window, &hint) != 0) {
    found = hint.res_name != nullptr && instance == hint.res_name ? Instance::kSame : Instance::kOther;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  return trap.Failed() ? Instance::kOther : found;
}

// The points, in one request (the server answers it whole: a compositor's
// drawing is read before or after, never half done).
bool ReadPoints(Display* display, const std::vector<Point>& points, std::vector<Color>* out) {
  out->clear();
  if (points.empty()) return true;
  // The box is the smallest half-open rectangle holding every point. For example, points (10,5)
  // and (3,8) give left 3, top 5, right 11, bottom 9, so one 8x4 image is read.
  Rect box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
  for (const Point& p : points) {
    box = Rect{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x + 1),
               std::max(box.bottom, p.y + 1)};
  }
  XImage* image = nullptr;
  {
    X11ErrorTrap trap(display);
    image = XGetImage(display, DefaultRootWindow(display), box.left, box.top, static_cast<unsigned>(box.Width()),
                      static_cast<unsigned>(box.Height()), AllPlanes, ZPixmap);
    if (trap.Failed() && image != nullptr) {
      XDestroyImage(image);
      image = nullptr;
    }
  }
  if (image == nullptr) return false;
  for (const Point& p : points) {
    // Only the low 24 bits of each pixel are kept, with alpha forced to opaque.
    out->push_back(0xFF000000u | static_cast<Color>(XGetPixel(image, p.x - box.left, p.y - box.top) & 0xFFFFFF));
  }
  XDestroyImage(image);
  return true;
}

// The shown windows stacked above `window`'s own root child (its frame, or
// itself), where they overlap it, on the root.
std::vector<Rect> WindowsOver(Display* display, ::Window window) {
  std::vector<Rect> over;
  X11ErrorTrap trap(display);
  const ::Window root = DefaultRootWindow(display);
  ::Window top = window;
  // This climbs to the root's child that holds `window`, stopping after 64 levels.
  for (int depth = 0; depth < 64; ++depth) {
    ::Window tree_root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, top, &tree_root, &parent, &children, &count)) return over;
    if (children != nullptr) XFree(children);
    // A parent of 0 means the top was reached, which guards against a window with no parent.
    if (parent == root || parent == 0) break;
    top = parent;
  }
  XWindowAttributes own{};
  int x = 0, y = 0;
  ::Window child = 0;
  if (!XGetWindowAttributes(display, window, &own) ||
      !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
    return over;
  }
  const Rect area = Rect::FromXYWH(x, y, own.width, own.height);
  ::Window tree_root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &tree_root, &parent, &children, &count)) return over;
  bool above = false;
  // XQueryTree lists children bottom to top. Only windows after `top` in this list are stacked
  // above it and counted.
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == top) {
      above = true;
      continue;
    }
    XWindowAttributes attributes{};
    if (!above || !XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable || attributes.c_class != InputOutput) {
      continue;
    }
    // The outer size includes both borders, since attributes.x and y are the border's outer corner
    // relative to the root.
    const Rect placed = Rect::FromXYWH(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                                       attributes.height + 2 * attributes.border_width)
                            .Intersect(area);
    if (!placed.IsEmpty()) over.push_back(placed);
  }
  if (children != nullptr) XFree(children);
  // Any error during the walk, such as a window closing midway, yields no covering windows at all.
  if (trap.Failed()) over.clear();
  return over;
}

}  // namespace

ScreenFromMapWatcher::ScreenFromMapWatcher(const std::string& display, const ScreenFromMapWatch& watch)
    : display_(display), watch_(watch) {
  // The root's new windows are heard from before this returns, so a window
  // made after it is found by its creation.
  EnsureXlibThreads();
  // XSync makes the selection take effect before the constructor returns. A failed open is
  // reported from the thread as a fault.
  Display* connection = XOpenDisplay(display_.c_str());
  if (connection != nullptr) {
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
    XSync(connection, False);
  }
  // The thread owns the connection and closes it after Watch. done_ is set last, after fault_ and
  // the results.
  thread_ = std::thread([this, connection] {
    if (connection == nullptr) {
      fault_ = "the display " + display_ + " cannot be opened";
    } else {
      display_connection_ = connection;
      Watch();
      XCloseDisplay(connection);
    }
    done_ = true;
  });
}

ScreenFromMapWatcher::~ScreenFromMapWatcher() {
  // Watch checks stop_ once per pass of its loop, so the join waits for at most the current pass.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string ScreenFromMapWatcher::Result(RunLoop& loop) {
  if (!done_) {
    // Timer 1 polls done_ every 10 ms and quits the loop, so events keep being handled while the
    // watch runs.
    loop.StartTimer(this, 1, 10, [&] {
      if (done_) loop.Quit();
    });
    loop.Run();
    loop.KillTimer(this, 1);
  }
  if (thread_.joinable()) thread_.join();
  return fault_;
}

void ScreenFromMapWatcher::Watch() {
  Display* display = static_cast<Display*>(display_connection_);
  const std::string manager_selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  composited_ = XGetSelectionOwner(display, XInternAtom(display, manager_selection.c_str(), False)) != None;
  std::vector<Color> before;  // the points as the last read before the map found them
  ::Window window = watch_.window;
  std::vector<::Window> made;  // root windows made since the start, not yet known
  // The deadline is only consulted before the first counted read.
  LoadFollowingDeadline deadline(static_cast<uint64_t>(watch_.first_read_ms));
  uint64_t first = 0;
  while (!stop_) {
    // Queued events are drained without blocking; only root window creations are kept.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify) made.push_back(event.xcreatewindow.window);
    }
    // The search runs only while no window is known. kNotYet entries stay for a later pass, and
    // others are erased.
    for (auto it = made.begin(); window == 0 && it != made.end();) {
      const Instance instance = InstanceOf(display, *it, watch_.instance);
      if (instance == Instance::kSame) window = *it;
      it = instance == Instance::kNotYet ? it + 1 : made.erase(it);
    }
    // Under a compositor, until the reads count: the screen read first and
    // found not yet shown after, so it is the screen before.
    std::vector<Color> earlier;
    // Before the first counted read under a compositor, the points are read before the visibility
    // check. If the window then turns out not shown, this read is the latest screen from before
    // the map.
    if (composited_ && first == 0 && !ReadPoints(display, watch_.points, &earlier)) {
      fault_ = "the screen could not be read";
      break;
    }
    // Shown first, read after: the read then sees the screen after the map.
    const bool shown = window != 0 && Viewable(display, window);
    const std::vector<Rect> over = shown ? WindowsOver(display, window) : std::vector<Rect>{};
    const bool late = first == 0 && deadline.Passed();
    // After the first counted read, any pass that finds the window not shown ends the watch with a
    // fault.
    if (!shown && first != 0) {
      fault_ = "it was hidden again " + std::to_string(MonotonicMs() - first) + " ms after it showed";
      break;
    }
    if (!shown || (first == 0 && !over.empty())) {
      if (late) {
        fault_ = window == 0 ? "no window of instance \"" + watch_.instance + "\" was made"
                 : !shown    ? "it did not show within " + std::to_string(watch_.first_read_ms) + " ms"
                             : "other windows still lay over it " + std::to_string(watch_.first_read_ms) +
                                   " ms after the watch began";
        break;
      }
      // The latest read taken while not ready replaces `before`.
      if (composited_) before = std::move(earlier);
      continue;
    }
    ScreenRead read;
    read.covered = over;
    if (!ReadPoints(display, watch_.points, &read.pixels)) {
      fault_ = "the screen could not be read";
      break;
    }
    // Covering windows are gathered both before and after the pixel read, so anything overlapping
    // at either moment is recorded. The same rectangle may appear twice.
    for (const Rect& r : WindowsOver(display, window)) read.covered.push_back(r);
    if (first == 0) {
      // Pixels equal to the last pre-map read mean the compositor has not drawn the window yet.
      // The pass is retried until the deadline passes, which is a fault.
      if (composited_ && read.pixels == before) {
        if (!late) continue;
        fault_ = "the compositing manager drew nothing new within " + std::to_string(watch_.first_read_ms) +
                 " ms of the map";
        break;
      }
      // Times are measured from the first counted read, so that read has ms_after_map 0.
      first = MonotonicMs();
    }
    read.ms_after_map = MonotonicMs() - first;
    reads_.push_back(std::move(read));
    // The whole screen is captured once, right after the first counted read.
    if (reads_.size() == 1) {
      const int screen = DefaultScreen(display);
      first_screen_ = CaptureDisplayArea(display_.c_str(), Rect{0, 0, DisplayWidth(display, screen),
                                                                DisplayHeight(display, screen)});
    }
    // A reads value below 1 is treated as 1.
    if (static_cast<int>(reads_.size()) >= std::max(1, watch_.reads)) break;
  }
  // This is set even when the watch ends with a fault, and stays 0 when no window was found.
  found_ = window;
}

}  // namespace vz
