/*
 * Keeps the monitor list, the window list and the sharing marks behind one lock, and derives from
 * them the regions the capture thread asks for. RefreshMonitors rebuilds the monitor records from
 * the screen source and carries shared marks over by device name. ShareMonitor and ShareWindow
 * clear every mark, set one and recompute the monitor region. The shared and covered regions are
 * not computed here: SetRegions stores them and the point and box queries read them back. The
 * grabbers' records feed CapturedMonitors and SharingInfoMonitors, which remembers them so a
 * shared window without a grabber still names its last monitors.
 */
#include "capture/monitors/multi_monitor.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "capture/monitors/shared_monitor.h"
#include "common/scoped_lock.h"
#include "common/trace_client.h"
#include "platform/text.h"

namespace {

// Half-open sizes: {10, 20, 110, 70} gives 100 by 50; an inverted rectangle gives a negative
// value.
int Width(const VzRect& r) { return r.right - r.left; }
int Height(const VzRect& r) { return r.bottom - r.top; }

// Only ASCII capitals are folded; every other unit must match exactly.
char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Compares at most 128 units, the DeviceName size used in RefreshMonitors; a terminator reached
// together means equal, so u"Screen" and u"SCREEN" match, and 128 equal units without a terminator
// also count as equal.
bool SameDeviceName(const char16_t* a, const char16_t* b) {
  for (size_t i = 0; i < 128; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

// For example {0, 0, 1920, 1080} becomes "{0, 0, 1920, 1080}(1920, 1080)"; six ints of any value
// with the punctuation fit in 96 bytes.
std::string FormatRect(const VzRect* rect) {
  if (!rect) return "(null)";
  char text[96];
  std::snprintf(text, sizeof(text), "{%d, %d, %d, %d}(%d, %d)", rect->left, rect->top, rect->right, rect->bottom,
                Width(*rect), Height(*rect));
  return text;
}

CMultiMonitor::CMultiMonitor(int32_t own_process_id) : own_process_id_(own_process_id) {}

CMultiMonitor::~CMultiMonitor() = default;

// RefreshMonitors takes the lock on its own, so it runs only after the guarded block has ended.
void CMultiMonitor::Reset(vz::ScreenSource* source) {
  VZ_LOG("Monitor reset members");
  {
    // The grabbers belong to the capture thread, which may be scanning with
    // them; the screen set-up frees them (EndScreen), never a reset.
    CScopedLock guard(lock_);
    // Zeroing both lists drops every shared mark, so the refresh that follows has nothing to carry
    // over and nothing is shared.
    std::memset(&monitor_list_, 0, sizeof(monitor_list_));
    std::memset(&window_list_, 0, sizeof(window_list_));
    shared_box_ = {};
    shared_region_.Clear();
    covered_region_.Clear();
    monitor_region_.Clear();
    sharing_kind_ = kSharingNothing;
    named_monitors_.clear();
  }
  if (source) RefreshMonitors(*source);
}

MonitorList* CMultiMonitor::RefreshMonitors(vz::ScreenSource& source) {
  VZ_LOG("RefreshMonitors");
  std::vector<vz::ScreenMonitor> found = source.Monitors();
  if (found.empty()) {
    // A server without monitor information is one monitor: the whole screen.
    vz::ScreenMonitor whole;
    whole.bounds = source.Bounds();
    whole.name = "screen";
    whole.primary = true;
    // An empty screen leaves the list empty, with Count 0.
    if (!whole.bounds.empty()) found.push_back(whole);
  }
  auto fresh = std::make_unique<MonitorList>();
  std::memset(fresh.get(), 0, sizeof(MonitorList));
  for (const vz::ScreenMonitor& monitor : found) {
    // The first monitor past kMaxMonitors (16) ends the loop; it and any after it are dropped.
    if (fresh->Count >= kMaxMonitors) {
      VZ_LOG_ERROR("The monitor numbers in the system is out of MAX caps");
      break;
    }
    MonitorInfo& info = fresh->Monitors[fresh->Count];
    info.StateFlags = kMonitorStateAttached | (monitor.primary ? kMonitorStatePrimary : 0);
    info.Rect = {monitor.bounds.x, monitor.bounds.y, monitor.bounds.x + monitor.bounds.width,
                 monitor.bounds.y + monitor.bounds.height};
    // X11 has no per-process scaling: the window manager's rectangle is the
    // device rectangle.
    info.LogicalRect = info.Rect;
    info.DpiScale = 1.0f;
    info.BitsPerPixel = 32;
    vz::CopyUtf16(info.DeviceName, 128, vz::Utf8ToUtf16(monitor.name));
    // The id is the 1-based position in the source's order, not a stable key, which is why shared
    // marks are carried by device name.
    info.MonitorId = fresh->Count + 1;
    ++fresh->Count;
    VZ_LOG("monitor %s %s, DPI %.02f", FormatRect(&info.Rect).c_str(), FormatRect(&info.LogicalRect).c_str(),
           static_cast<double>(info.DpiScale));
  }
  // The lock is held only for the merge and the copy, so the source read above never blocks the
  // capture thread.
  CScopedLock guard(lock_);
  // A new monitor is marked shared when any old shared monitor has the same device name; with
  // duplicate names every match is marked.
  for (int i = 0; i < fresh->Count; ++i) {
    for (int j = 0; j < monitor_list_.Count; ++j) {
      if ((monitor_list_.Monitors[j].StateFlags & kMonitorStateShared) &&
          SameDeviceName(monitor_list_.Monitors[j].DeviceName, fresh->Monitors[i].DeviceName)) {
        fresh->Monitors[i].StateFlags |= kMonitorStateShared;
      }
    }
  }
  // The returned pointer is always the same member, so holders of it see the new contents.
  monitor_list_ = *fresh;
  // Must follow the copy, since the region is derived from the list and its marks.
  RecomputeMonitorRegion();
  VZ_LOG("RefreshMonitors get monitors count [%d]", monitor_list_.Count);
  return &monitor_list_;
}

// Caller holds the lock. While a monitor is shared only marked monitors count; otherwise all do.
// Two 1920x1080 monitors side by side with the second shared give {1920, 0, 3840, 1080}.
void CMultiMonitor::RecomputeMonitorRegion() {
  monitor_region_.Clear();
  for (int i = 0; i < monitor_list_.Count; ++i) {
    const MonitorInfo& info = monitor_list_.Monitors[i];
    if (sharing_kind_ == kSharingMonitor && !(info.StateFlags & kMonitorStateShared)) continue;
    monitor_region_.Union(CScreenRegion(info.Rect));
  }
}

// Also forgets named_monitors_, so any new choice drops what SharingInfoMonitors remembered.
void CMultiMonitor::ClearMarks() {
  named_monitors_.clear();
  for (int i = 0; i < monitor_list_.Count; ++i) monitor_list_.Monitors[i].StateFlags &= ~kMonitorStateShared;
  for (int i = 0; i < window_list_.Count; ++i) window_list_.Applications[i].Shared = 0;
}

// The kind is set and the marks cleared before the lookup, so an unknown id or share 0 leaves
// nothing shared and an empty monitor region.
int32_t CMultiMonitor::ShareMonitor(int32_t monitor_id, int32_t share) {
  VZ_LOG("Monitor [%d] share [%d]", monitor_id, share);
  CScopedLock guard(lock_);
  sharing_kind_ = kSharingMonitor;
  ClearMarks();
  MonitorInfo* found = nullptr;
  for (int i = 0; i < monitor_list_.Count; ++i)
    if (monitor_list_.Monitors[i].MonitorId == monitor_id) found = &monitor_list_.Monitors[i];
  if (!found) {
    VZ_LOG_ERROR("monitor [%d] not found [%d]", monitor_id, share);
    RecomputeMonitorRegion();
    return 0;
  }
  if (!share) {
    VZ_LOG_ERROR("monitor [%d] status no changed", monitor_id);
    RecomputeMonitorRegion();
    return 0;
  }
  found->StateFlags |= kMonitorStateShared;
  RecomputeMonitorRegion();
  return 1;
}

// With no monitor marked, the region recomputed below covers every monitor. A null source or share
// 0 skips the window read, so the record keeps the rectangle of the last window-list refresh.
int32_t CMultiMonitor::ShareWindow(VzWindowHandle window, int32_t share, vz::ScreenSource* source) {
  VZ_LOG("window handle [0x%08X] share [%d]", window, share);
  // Read before taking the lock: a window-list read may be slow.
  const std::vector<vz::ScreenWindow> windows = share && source ? source->Windows() : std::vector<vz::ScreenWindow>();
  CScopedLock guard(lock_);
  sharing_kind_ = kSharingWindow;
  ClearMarks();
  RecomputeMonitorRegion();
  ApplicationInfo* found = nullptr;
  for (int i = 0; i < window_list_.Count; ++i)
    if (window_list_.Applications[i].Window == window) found = &window_list_.Applications[i];
  if (!found) {
    VZ_LOG_ERROR("window handle [0x%08X] not found [%d]", window, share);
    return 0;
  }
  if (!share) {
    VZ_LOG_ERROR("window handle [0x%08X] status no changed", window);
    return 0;
  }
  found->Shared = 1;
  // A window missing from the read keeps its old rectangle here, unlike SharedWindowMoved, which
  // empties it.
  for (const vz::ScreenWindow& w : windows) {
    if (w.id == window)
      found->Rect = {w.bounds.x, w.bounds.y, w.bounds.x + w.bounds.width, w.bounds.y + w.bounds.height};
  }
  return 1;
}

// The first locked pass skips the slow window read while a monitor is shared or no window is; the
// read runs unlocked and the lock is taken again to compare.
bool CMultiMonitor::SharedWindowMoved(vz::ScreenSource& source) {
  {
    CScopedLock guard(lock_);
    if (sharing_kind_ == kSharingMonitor) return false;
    bool any = false;
    for (int i = 0; i < window_list_.Count; ++i) any = any || window_list_.Applications[i].Shared;
    if (!any) return false;
  }
  const std::vector<vz::ScreenWindow> windows = source.Windows();
  CScopedLock guard(lock_);
  bool moved = false;
  // Marks may have changed while unlocked, so Shared is checked again per record.
  for (int i = 0; i < window_list_.Count; ++i) {
    ApplicationInfo& app = window_list_.Applications[i];
    if (!app.Shared) continue;
    // Not listed any more: closed, or its program ended.
    VzRect now{};
    for (const vz::ScreenWindow& w : windows) {
      if (w.id != app.Window || w.minimized) continue;
      now = {w.bounds.x, w.bounds.y, w.bounds.x + w.bounds.width, w.bounds.y + w.bounds.height};
    }
    // Any change of position or size, such as a 10-pixel drag, is stored and reported.
    if (std::memcmp(&now, &app.Rect, sizeof(now)) != 0) {
      app.Rect = now;
      moved = true;
    }
  }
  return moved;
}

// Any shared monitor makes every window shared; otherwise the handle must match a record marked
// Shared.
bool CMultiMonitor::IsSharedWindow(VzWindowHandle window, int32_t pid) {
  // An unknown process (pid 0, or none found) says nothing about the window:
  // counting it as shared would send the pixels of a window nobody chose to
  // share. The window chosen itself is shared whether it names a process or
  // not.
  (void)pid;
  CScopedLock guard(lock_);
  for (int i = 0; i < monitor_list_.Count; ++i)
    if (monitor_list_.Monitors[i].StateFlags & kMonitorStateShared) return true;
  for (int i = 0; i < window_list_.Count; ++i)
    if (window_list_.Applications[i].Window == window && window_list_.Applications[i].Shared) return true;
  return false;
}

std::vector<ApplicationInfo> CMultiMonitor::SharedApplications() {
  CScopedLock guard(lock_);
  std::vector<ApplicationInfo> shared;
  // At most kMaxSharedApplications (16) copies, readable without the lock.
  for (int i = 0; i < window_list_.Count && static_cast<int>(shared.size()) < kMaxSharedApplications; ++i)
    if (window_list_.Applications[i].Shared) shared.push_back(window_list_.Applications[i]);
  return shared;
}

int32_t CMultiMonitor::sharing_kind_for_testing() {
  CScopedLock guard(lock_);
  return sharing_kind_;
}

bool CMultiMonitor::SharesMonitors() {
  CScopedLock guard(lock_);
  for (int i = 0; i < monitor_list_.Count; ++i)
    if (monitor_list_.Monitors[i].StateFlags & kMonitorStateShared) return true;
  return false;
}

// Returned by value: each caller gets a snapshot taken under the lock.
CScreenRegion CMultiMonitor::MonitorRegion() {
  CScopedLock guard(lock_);
  return monitor_region_;
}

CScreenRegion CMultiMonitor::SharedRegion() {
  CScopedLock guard(lock_);
  return shared_region_;
}

CScreenRegion CMultiMonitor::CoveredRegion() {
  CScopedLock guard(lock_);
  return covered_region_;
}

VzRect CMultiMonitor::SharedBox() {
  CScopedLock guard(lock_);
  return shared_box_;
}

void CMultiMonitor::SetRegions(const CScreenRegion& full, const CScreenRegion& covered) {
  CScopedLock guard(lock_);
  shared_region_ = full;
  covered_region_ = covered;
  // The bounding box of the full region, so it can span covered or unshared gaps between its
  // rectangles.
  shared_box_ = shared_region_.Box();
}

void CMultiMonitor::ResetRegions() {
  CScopedLock guard(lock_);
  shared_region_.Clear();
  covered_region_.Clear();
  shared_box_ = {};
}

bool CMultiMonitor::MonitorAt(int x, int y, MonitorInfo* out) {
  CScopedLock guard(lock_);
  for (int i = 0; i < monitor_list_.Count; ++i) {
    const VzRect& r = monitor_list_.Monitors[i].Rect;
    // Half-open: with monitors {0, 0, 1920, 1080} and {1920, 0, 3840, 1080}, x = 1920 lies on the
    // second; with overlaps the first in list order wins.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      if (out) *out = monitor_list_.Monitors[i];
      return true;
    }
  }
  return false;
}

bool CMultiMonitor::IsPointShared(int x, int y) {
  CScopedLock guard(lock_);
  return shared_region_.Contains(x, y) && !covered_region_.Contains(x, y);
}

std::vector<MonitorInfo> CMultiMonitor::Monitors() {
  CScopedLock guard(lock_);
  return std::vector<MonitorInfo>(monitor_list_.Monitors, monitor_list_.Monitors + monitor_list_.Count);
}

// Reads the grabbers, not the list, so it reports what is being captured, up to the capacity or
// 16.
int CMultiMonitor::CapturedMonitors(MonitorInfo* out, int capacity) {
  CScopedLock guard(lock_);
  int count = 0;
  for (const auto& grabber : grabbers_) {
    if (count >= capacity || count >= kMaxMonitors) break;
    out[count++] = grabber->monitor();
  }
  return count;
}

// With grabbers, fills from them and remembers the same records. With none, returns 0 unless a
// window is shared, and then the remembered ones still listed with the same id and rectangle.
int CMultiMonitor::SharingInfoMonitors(MonitorInfo* out, int capacity) {
  CScopedLock guard(lock_);
  const int limit = capacity < kMaxMonitors ? capacity : kMaxMonitors;
  int count = 0;
  if (!grabbers_.empty()) {
    named_monitors_.clear();
    for (const auto& grabber : grabbers_) {
      if (count >= limit) break;
      out[count++] = grabber->monitor();
      named_monitors_.push_back(grabber->monitor());
    }
    return count;
  }
  if (sharing_kind_ != kSharingWindow) return 0;
  for (const MonitorInfo& named : named_monitors_) {
    for (int i = 0; i < monitor_list_.Count && count < limit; ++i) {
      const MonitorInfo& now = monitor_list_.Monitors[i];
      // A remembered id 2 at {1920, 0, 3840, 1080} is returned only while the list holds id 2 at
      // exactly that rectangle; a resize or reorder drops it.
      if (now.MonitorId == named.MonitorId && std::memcmp(&now.Rect, &named.Rect, sizeof(VzRect)) == 0)
        out[count++] = now;
    }
  }
  return count;
}
