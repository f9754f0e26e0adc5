#pragma once
// What a span of a measured sharing meeting shows: the presenter's desktop
// kept changing as a user's does, and when the attendee rebuilt each frame.
// Each runs a thread of its own from construction to destruction.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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
// kPollMs, times in ms of the monotonic clock. Any thread may ask.
class FrameWatch {
 public:
  static constexpr uint32_t kPollMs = 5;

  explicit FrameWatch(std::string path);
  ~FrameWatch();

  // The frame rate and the largest gap between frames in [from, to], the
  // window's ends counting as frames.
  void Figures(uint64_t from, uint64_t to, SpanFigures* figures);
  // True when a frame was written at `from` or later.
  bool FrameSince(uint64_t from);

 private:
  const std::string path_;
  std::mutex lock_;
  std::vector<uint64_t> written_ms_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
