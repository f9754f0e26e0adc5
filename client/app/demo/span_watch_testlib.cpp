/*
 * Runs two background threads for a measured sharing meeting: one keeps a DesktopPicture changing
 * every kTickMs, the other polls a frame dump's header every kPollMs. At every look the poller
 * records the wall time paired with a load-following deadline's counted time, and it records the
 * write time of each new frame. Queries take the mutex and read those two time-ordered vectors;
 * CountedAtLocked turns a wall instant into counted time, and CountedMs and Figures take
 * differences of it. Each destructor raises stop_ and joins, so its thread ends within one sleep.
 */
#include "client/app/demo/span_watch_testlib.h"

#include <algorithm>

#include "client/controller/frame_dump_reader.h"
#include "platform/clock.h"
#include "platform/load_following_deadline_testlib.h"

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
    // Never passes: only its count of the time is read.
    vz::LoadFollowingDeadline load(UINT64_MAX);
    while (!stop_) {
      FrameDumpHeader header{};
      // A new frame needs a readable header whose sequence differs from the last one seen; last
      // starts at 0, so a sequence of 0 is never counted.
      const bool frame = ReadFrameDumpHeader(path_, &header) && header.sequence != last;
      load.Passed();
      {
        std::lock_guard<std::mutex> hold(lock_);
        counted_.emplace_back(vz::MonotonicMs(), load.counted_ms());
        if (frame) {
          last = header.sequence;
          written_ms_.push_back(header.written_us / 1000);
        }
      }
      vz::SleepMs(kPollMs);
    }
  });
}

uint64_t FrameWatch::CountedAtLocked(uint64_t wall_ms) const {
  // Before the first look: counted whole, up to it.
  if (counted_.empty()) return wall_ms;
  // The -1.0 sorts before any counted time at the same ms, so this finds the first look at or
  // after wall_ms.
  const auto after = std::lower_bound(counted_.begin(), counted_.end(), std::make_pair(wall_ms, -1.0));
  if (after == counted_.begin()) {
    const uint64_t first = counted_.front().first;
    return wall_ms <= first ? 0 : wall_ms - first;
  }
  const auto& [before_ms, before_counted] = *(after - 1);
  if (after == counted_.end()) {
    // Past the last look: at the share of that look's stretch.
    return static_cast<uint64_t>(before_counted) + (wall_ms - before_ms);
  }
  const auto& [after_ms, after_counted] = *after;
  // Linear between the two neighbouring looks: looks (100, 40.0) and (110, 45.0) give share 0.5
  // and 42 at wall time 104.
  const double share = after_ms > before_ms ? (after_counted - before_counted) / static_cast<double>(after_ms - before_ms) : 1.0;
  return static_cast<uint64_t>(before_counted + share * static_cast<double>(wall_ms - before_ms));
}

uint64_t FrameWatch::CountedMs(uint64_t from, uint64_t to) {
  if (to <= from) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  const uint64_t counted_from = CountedAtLocked(from), counted_to = CountedAtLocked(to);
  // Clamped to the wall length, and a counted time that does not rise gives 0.
  return std::min(to - from, counted_to > counted_from ? counted_to - counted_from : 0);
}

FrameWatch::~FrameWatch() {
  stop_ = true;
  thread_.join();
}

void FrameWatch::Figures(uint64_t from, uint64_t to, SpanFigures* figures) {
  std::lock_guard<std::mutex> hold(lock_);
  uint64_t previous = from, frames = 0, gap = 0, counted_gap = 0;
  const auto counted = [this](uint64_t a, uint64_t b) {
    const uint64_t counted_a = CountedAtLocked(a), counted_b = CountedAtLocked(b);
    return std::min(b - a, counted_b > counted_a ? counted_b - counted_a : 0);
  };
  // From 0 to 1000 with frames at 300 and 700, the gaps are 300, 400 and 300, so the largest gap
  // is 400 and the rate is 2 frames per second.
  for (const uint64_t at : written_ms_) {
    if (at < from || at > to) continue;
    ++frames;
    gap = std::max(gap, at - previous);
    counted_gap = std::max(counted_gap, counted(previous, at));
    previous = at;
  }
  figures->largest_gap_ms = std::max(gap, to - previous);
  figures->largest_gap_counted_ms = std::max(counted_gap, counted(previous, to));
  figures->frames_per_second =
      static_cast<double>(frames) * 1000.0 / static_cast<double>(std::max<uint64_t>(to - from, 1));
}

bool FrameWatch::FrameSince(uint64_t from) {
  std::lock_guard<std::mutex> hold(lock_);
  // written_ms_ is appended in poll order, so only its last entry needs checking.
  return !written_ms_.empty() && written_ms_.back() >= from;
}
