#pragma once
// Test support: what the screen shows from the moment a window maps, as a
// user sees it. A thread of its own, through a connection of its own, reads
// points of the root window (the screen, a compositor's drawing included)
// at every read from the first that finds the window viewable with no other
// shown window stacked over it (a window it was mapped under, gone) on, as
// often as it can, while the program under test goes on (what its display
// shows while it is busy counts too). Under a compositing manager the
// screen is the manager's drawing, which follows the server when the
// manager gets to it: there the reads count from the first of those that
// differs from the screen before.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_loop.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_types.h"

namespace vz {

struct ScreenFromMapWatch {
  // The window to watch, or else the first window made after the watch
  // starts whose WM_CLASS instance is `instance` (made, not yet mapped).
  uint64_t window = 0;
  std::string instance;
  // Root coordinates; each read takes all of them.
  std::vector<Point> points;
  // How long to wait for the window to show, as an idle machine counts it
  // (a loaded one stretches it: LoadFollowingDeadline), and how many reads
  // to take from there (at least one; each as soon as the one before ended).
  int first_read_ms = 60000;
  int reads = 200;
};

struct ScreenRead {
  uint64_t ms_after_map = 0;   // after the first read that found it shown
  std::vector<Color> pixels;   // one a point, 0xFFRRGGBB
  // Where other shown windows lay over the watched one (stacked above it,
  // on the root) just before or after the read: points there show them.
  std::vector<Rect> covered;
};

class ScreenFromMapWatcher {
 public:
  // Starts watching at once: make it before the window is mapped.
  ScreenFromMapWatcher(const std::string& display, const ScreenFromMapWatch& watch);
  ~ScreenFromMapWatcher();
  ScreenFromMapWatcher(const ScreenFromMapWatcher&) = delete;
  ScreenFromMapWatcher& operator=(const ScreenFromMapWatcher&) = delete;

  // Serves `loop` until the reads are taken; "" then, else why none were
  // (the window never showed, the display went).
  std::string Result(RunLoop& loop);
  // After Result: every read that counted, in order; the whole screen
  // read right after the first of them (for a person to look at); the
  // window found.
  const std::vector<ScreenRead>& reads() const { return reads_; }
  const std::optional<Image>& first_screen() const { return first_screen_; }
  bool composited() const { return composited_; }
  uint64_t window() const { return found_; }

 private:
  void Watch();

  const std::string display_;
  const ScreenFromMapWatch watch_;
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  // Written by the thread before done_.
  std::string fault_;
  std::vector<ScreenRead> reads_;
  std::optional<Image> first_screen_;
  bool composited_ = false;
  void* display_connection_ = nullptr;  // the thread's own
  uint64_t found_ = 0;
  std::thread thread_;
};

}  // namespace vz
