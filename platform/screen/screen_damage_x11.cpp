// Screen changes from the DAMAGE extension: one damage object on the root
// window that reports every drawing's rectangles as it happens (raw
// rectangles), so a report needs no round trip to learn where drawing
// was; the server's own union of them is emptied now and then without a
// reply. A thread of its own waits on the connection and an eventfd.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/platform_log.h"
#include "platform/screen/damage_hold.h"
#include "platform/screen/damage_rects.h"
#include "platform/screen/screen_damage.h"
#include "platform/ui/xlib_threads.h"

namespace vz {
namespace {

using Clock = std::chrono::steady_clock;

// The server also keeps the union of what was drawn on the damage object;
// emptied this often (a request without a reply, sent while taking events),
// it stays a few rectangles instead of every place drawn since the start.
constexpr Clock::duration kEmptyServerRegion = std::chrono::seconds(1);

bool Meets(const ScreenRect& r, const ScreenRect& a) {
  return r.x < a.x + a.width && a.x < r.x + r.width && r.y < a.y + a.height && a.y < r.y + r.height;
}

class X11ScreenDamageWatch : public ScreenDamageWatch {
 public:
  X11ScreenDamageWatch(Display* display, int event_base, int hold_ms, std::function<void()> on_damage)
      : display_(display), event_base_(event_base), hold_(std::chrono::milliseconds(hold_ms)),
        on_damage_(std::move(on_damage)) {}

  bool Start() {
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
      PlatformLog("screen damage: eventfd failed: %s", strerror(errno));
      return false;
    }
    damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportRawRectangles);
    XSync(display_, False);
    // The server reports the whole root as drawn when the watch is made
    // (queued by now): the screen as it is then is the caller's first read,
    // not drawing to report, and taken in or not as the thread met SetArea.
    while (XPending(display_) > 0) {
      XEvent made;
      XNextEvent(display_, &made);
    }
    emptied_ = Clock::now();
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  ~X11ScreenDamageWatch() override {
    if (thread_.joinable()) {
      stop_.store(true);
      Wake();
      thread_.join();
    }
    if (damage_) XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
    if (wake_fd_ >= 0) close(wake_fd_);
  }

  void SetArea(std::vector<ScreenRect> area) override {
    std::lock_guard<std::mutex> lock(mutex_);
    area_ = std::move(area);
  }

  uint64_t reports() const override { return reports_.load(); }
  uint64_t reports_spared() const override { return spared_.load(); }

  std::vector<ScreenRect> TakeDamage() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ScreenRect> taken;
    taken.swap(drawn_);
    return taken;
  }

 private:
  // Whether every drawing kept was taken (TakeDamage) since it was kept.
  bool Taken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_.empty();
  }

  void Wake() {
    const uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) < 0) PlatformLog("screen damage: wake failed: %s", strerror(errno));
  }

  // Reads every queued event; true when a drawn rectangle met the area.
  bool ReadEvents() {
    bool drawn = false, meets = false;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != event_base_ + XDamageNotify) continue;
      drawn = true;
      // On the root, the rectangle is in screen coordinates.
      const XRectangle& r = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
      const ScreenRect rect{r.x, r.y, r.width, r.height};
      std::lock_guard<std::mutex> lock(mutex_);
      // Every drawn rectangle that meets the area is kept (merged and
      // bounded) for the round that the report asks for.
      for (const ScreenRect& a : area_)
        if (Meets(rect, a)) {
          meets = true;
          AddDamageRect(&drawn_, rect);
          break;
        }
    }
    const Clock::time_point now = Clock::now();
    if (drawn && now - emptied_ >= kEmptyServerRegion) {
      XDamageSubtract(display_, damage_, None, None);
      XFlush(display_);
      emptied_ = now;
    }
    return meets;
  }

  void Run() {
    const int x_fd = ConnectionNumber(display_);
    while (!stop_.load()) {
      if (ReadEvents()) hold_.Drawn();
      const Clock::time_point now = Clock::now();
      if (hold_.Wait(now) >= Clock::duration::zero() && Taken()) {
        // A round took the held drawing already: it reads it, and no round
        // more is asked for.
        hold_.Taken();
        spared_.fetch_add(1);
      }
      if (hold_.TakeDue(now)) {
        reports_.fetch_add(1);
        if (on_damage_) on_damage_();
        continue;
      }
      // A round trip may have queued events that the descriptor no longer shows.
      if (XEventsQueued(display_, QueuedAlready) > 0) continue;
      int timeout = -1;
      const Clock::duration wait = hold_.Wait(now);
      if (wait >= Clock::duration::zero()) {
        // Rounded up, so that the wake finds the report due.
        timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
      }
      pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
        PlatformLog("screen damage: poll failed: %s", strerror(errno));
        return;
      }
      if (fds[1].revents & POLLIN) {
        uint64_t value = 0;
        if (read(wake_fd_, &value, sizeof value) < 0 && errno != EAGAIN)
          PlatformLog("screen damage: wake read failed: %s", strerror(errno));
      }
      if (fds[0].revents & (POLLHUP | POLLERR)) {
        PlatformLog("screen damage: the X connection closed; no more reports");
        return;
      }
    }
  }

  Display* display_;
  int event_base_;
  DamageHold hold_;  // the watch's thread
  std::function<void()> on_damage_;
  Damage damage_ = 0;
  Clock::time_point emptied_{};  // the watch's thread
  int wake_fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> reports_{0};
  std::atomic<uint64_t> spared_{0};
  std::mutex mutex_;
  std::vector<ScreenRect> area_;    // under mutex_
  std::vector<ScreenRect> drawn_;   // under mutex_; at most kMaxDamageRects
};

}  // namespace

std::unique_ptr<ScreenDamageWatch> WatchScreenDamage(const ScreenDamageOptions& options,
                                                     std::function<void()> on_damage) {
  EnsureXlibThreads();
  Display* display = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  if (!display) {
    PlatformLog("screen damage: cannot open display \"%s\"", options.display.c_str());
    return nullptr;
  }
  int event_base = 0, error_base = 0, fixes_event = 0, fixes_error = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base) ||
      !XFixesQueryExtension(display, &fixes_event, &fixes_error)) {
    PlatformLog("screen damage: no DAMAGE extension; capture keeps its own pace");
    XCloseDisplay(display);
    return nullptr;
  }
  int major = 0, minor = 0;
  XDamageQueryVersion(display, &major, &minor);
  XFixesQueryVersion(display, &major, &minor);
  auto watch = std::make_unique<X11ScreenDamageWatch>(display, event_base, options.hold_ms > 0 ? options.hold_ms : 1,
                                                      std::move(on_damage));
  if (!watch->Start()) return nullptr;
  return watch;
}

}  // namespace vz
