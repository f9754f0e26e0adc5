#include "client/app/demo/span_watch_testlib.h"

#include <algorithm>

#include "client/controller/frame_dump_reader.h"
#include "platform/clock.h"

ScreenTicker::ScreenTicker(DesktopPicture& desktop) : desktop_(desktop) {
  thread_ = std::thread([this] {
    while (!stop_) {
      desktop_.ShowTime(vz::MonotonicMs());
      desktop_.Step();
      vz::SleepMs(kTickMs);
    }
  });
}

ScreenTicker::~ScreenTicker() {
  stop_ = true;
  thread_.join();
}

FrameWatch::FrameWatch(std::string path) : path_(std::move(path)) {
  thread_ = std::thread([this] {
    uint32_t last = 0;
    while (!stop_) {
      FrameDumpHeader header{};
      if (ReadFrameDumpHeader(path_, &header) && header.sequence != last) {
        last = header.sequence;
        std::lock_guard<std::mutex> hold(lock_);
        written_ms_.push_back(header.written_us / 1000);
      }
      vz::SleepMs(kPollMs);
    }
  });
}

FrameWatch::~FrameWatch() {
  stop_ = true;
  thread_.join();
}

void FrameWatch::Figures(uint64_t from, uint64_t to, SpanFigures* figures) {
  std::lock_guard<std::mutex> hold(lock_);
  uint64_t previous = from, frames = 0, gap = 0;
  for (const uint64_t at : written_ms_) {
    if (at < from || at > to) continue;
    ++frames;
    gap = std::max(gap, at - previous);
    previous = at;
  }
  figures->largest_gap_ms = std::max(gap, to - previous);
  figures->frames_per_second =
      static_cast<double>(frames) * 1000.0 / static_cast<double>(std::max<uint64_t>(to - from, 1));
}

bool FrameWatch::FrameSince(uint64_t from) {
  std::lock_guard<std::mutex> hold(lock_);
  return !written_ms_.empty() && written_ms_.back() >= from;
}
