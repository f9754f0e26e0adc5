#pragma once
// What a span of a measured sharing meeting shows: the presenter's desktop
// kept changing as a user's does, and when the attendee rebuilt each frame.
// Each runs a thread of its own from construction to destruction.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/app/demo/desktop_picture.h"
#include "client/app/demo/kind_rows_testlib.h"

// The desktop's clock ticks and its window moves every kTickMs.
class ScreenTicker {
 public:
  static constexpr uint32_t kTickMs = 33;

  explicit ScreenTicker(DesktopPicture& desktop);
  ~ScreenTicker();

 private:
  DesktopPicture& desktop_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// When the attendee wrote each frame it rebuilt: its frame dump's header
// (VZ_SHARE_FRAME_DUMP, written at most every 20 ms) looked at every
// kPollMs, times in ms of the monotonic clock. At each look the machine's
// load is read as well, so that any stretch of the watch's time can be
// measured as a load-following wait counts it (vz::LoadFollowingDeadline).
// Any thread may ask.
class FrameWatch {
 public:
  static constexpr uint32_t kPollMs = 5;

  explicit FrameWatch(std::string path);
  ~FrameWatch();

  // The frame rate and the largest gap between frames in [from, to], the
  // window's ends counting as frames, in wall time and counted at the load.
  void Figures(uint64_t from, uint64_t to, SpanFigures* figures);
  // True when a frame was written at `from` or later.
  bool FrameSince(uint64_t from);
  // The stretch [from, to] of wall time as a LoadFollowingDeadline counts it
  // (at most its wall time; stretches before the watch began count whole).
  uint64_t CountedMs(uint64_t from, uint64_t to);

 private:
  uint64_t CountedAtLocked(uint64_t wall_ms) const;

  const std::string path_;
  std::mutex lock_;
  std::vector<uint64_t> written_ms_;
  // At each look: the wall time and the time counted since the watch began.
  std::vector<std::pair<uint64_t, double>> counted_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
