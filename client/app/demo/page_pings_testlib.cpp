/*
 * Times the page's pings. PagePinger sends one every period from its own thread and notes each
 * send time, while the participant notes when each pong arrives. PingRoundTrips pairs the n-th
 * send with the n-th arrival and sums up the lost pings and the spread of the round trips. The
 * expected order is Start, StopSending, then Figures or FiguresFollowingLoad.
 */
#include "client/app/demo/page_pings_testlib.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/load_following_deadline_testlib.h"

namespace {

constexpr char kPong[] = "APP_RESPONSE_PONG";

}  // namespace

PingFigures PingRoundTrips(const std::vector<uint64_t>& sent, const std::vector<uint64_t>& answered,
                           const SpanMeasure& counted) {
  PingFigures figures;
  figures.sent = sent.size();
  const size_t matched = std::min(sent.size(), answered.size());
  figures.lost = sent.size() - matched;
  std::vector<uint64_t> trips;
  for (size_t i = 0; i < matched; ++i) {
    // An answer timed before its ping gives 0 rather than wrapping the unsigned subtraction.
    trips.push_back(answered[i] >= sent[i] ? answered[i] - sent[i] : 0);
    if (counted) figures.largest_counted_ms = std::max(figures.largest_counted_ms, counted(sent[i], answered[i]));
  }
  // With no pair, min, median and max keep their initial values.
  if (trips.empty()) return figures;
  std::sort(trips.begin(), trips.end());
  figures.min_ms = trips.front();
  // With an even count this takes the upper middle: sends {0,100,200,300} and answers {5,400,410}
  // give sorted trips 5,210,300, median 210 and one lost.
  figures.median_ms = trips[trips.size() / 2];
  figures.max_ms = trips.back();
  return figures;
}

void PagePinger::Start() {
  // Set before the thread sends anything, so no pong is missed; it also clears earlier arrivals.
  participant_->TimeArrivals(kPong);
  const std::string ping = "{\"type\":\"APP_REQUEST_PING\",\"action\":{\"conf_id\":\"" + meet_id_ + "\"}}";
  thread_ = std::thread([this, ping] {
    uint64_t next = vz::MonotonicMs();
    while (!stop_) {
      const uint64_t now = vz::MonotonicMs();
      if (now < next) {
        vz::SleepMs(static_cast<uint32_t>(next - now));
        continue;
      }
      // Noted before the write: a write that waits on a full pipe is part
      // of the round trip.
      sent_.push_back(vz::MonotonicMs());
      participant_->Send(ping);
      // A page's timer that fired late fires next a period on, not at once
      // for each period it missed.
      next = std::max(next + every_ms_, vz::MonotonicMs());
    }
  });
}

void PagePinger::StopSending() {
  stop_ = true;
  // Joined so that `sent_` no longer changes while the figures read it.
  if (thread_.joinable()) thread_.join();
}

PingFigures PagePinger::Figures(uint64_t grace_ms) {
  const uint64_t deadline = vz::MonotonicMs() + grace_ms;
  while (participant_->Arrivals().size() < sent_.size() && vz::MonotonicMs() < deadline) vz::SleepMs(50);
  return PingRoundTrips(sent_, participant_->Arrivals());
}

PingFigures PagePinger::FiguresFollowingLoad(uint64_t grace_ms, const SpanMeasure& counted) {
  vz::LoadFollowingDeadline grace(grace_ms);
  while (participant_->Arrivals().size() < sent_.size() && !grace.Passed()) vz::SleepMs(50);
  return PingRoundTrips(sent_, participant_->Arrivals(), counted);
}
