#pragma once
// The web page's pings of one participant's programs (APP_REQUEST_PING,
// answered by VelzarHub's UI thread through vzbridge), sent at a steady
// pace by a thread of their own, and their round trips. The answers name
// no ping: they come back in the order the pings went, so the n-th answer
// is the n-th ping's.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/app/demo/meeting_participant.h"

struct PingFigures {
  size_t sent = 0;
  size_t lost = 0;  // sent, never answered
  uint64_t min_ms = 0, median_ms = 0, max_ms = 0;
  uint64_t largest_counted_ms = 0;  // the longest round trip as the caller's `counted` measures it
};

// Measures the stretch of wall time [from, to] (vz::MonotonicMs) in ms.
using SpanMeasure = std::function<uint64_t(uint64_t from, uint64_t to)>;

// Round trips of pings sent at `sent` answered at `answered` (both
// vz::MonotonicMs, in order); answers past the pings are ignored. With
// `counted`, each trip is measured by it too.
PingFigures PingRoundTrips(const std::vector<uint64_t>& sent, const std::vector<uint64_t>& answered,
                           const SpanMeasure& counted = nullptr);

class PagePinger {
 public:
  PagePinger(MeetingParticipant* participant, std::string meet_id, uint64_t every_ms)
      : participant_(participant), meet_id_(std::move(meet_id)), every_ms_(every_ms) {}
  ~PagePinger() { StopSending(); }

  void Start();
  void StopSending();
  // After StopSending: waits up to `grace_ms` for the answers still due.
  PingFigures Figures(uint64_t grace_ms);
  // The same, the wait a LoadFollowingDeadline of `grace_ms`, and each trip
  // measured by `counted` too.
  PingFigures FiguresFollowingLoad(uint64_t grace_ms, const SpanMeasure& counted);

 private:
  MeetingParticipant* participant_;
  std::string meet_id_;
  uint64_t every_ms_;
  std::vector<uint64_t> sent_;  // the thread's until Stop joins it
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
