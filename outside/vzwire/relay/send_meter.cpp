#include "outside/vzwire/relay/send_meter.h"

#include <algorithm>

namespace vzrelay {
namespace {

constexpr uint64_t kMsASecond = 1000;
constexpr uint32_t kUnitsAKiB = 1024 / kMeterUnitBytes;

// `burst` tokens at once and `per_second` a second: one every so many
// milliseconds, or several each millisecond.
constexpr vz::RateLimit Limit(uint32_t burst, uint32_t per_second) {
  return per_second <= kMsASecond ? vz::RateLimit{burst, kMsASecond / per_second, 1}
                                  : vz::RateLimit{burst, 1, static_cast<uint32_t>(per_second / kMsASecond)};
}

// A budget of `per_second` messages with a burst of `burst`, and of
// `kib_per_second` KiB with a burst of `kib_burst`.
constexpr SendBudget Budget(uint32_t burst, uint32_t per_second, uint32_t kib_burst, uint32_t kib_per_second) {
  return {Limit(burst, per_second), Limit(kib_burst * kUnitsAKiB, kib_per_second * kUnitsAKiB)};
}

// Media of an announced stream: the top level with its repair margin, and
// a key frame's burst.
constexpr uint32_t kVideoKiBPerSecond =
    static_cast<uint32_t>(kVideoTopLevelBitsPerSecond * (100 + kVideoRepairMarginPercent) / 100 / 8 / 1024);
// Packets: up to 1,200 bytes each, and a layer's small ones besides.
constexpr uint32_t kVideoPacketsPerSecond = 1000;

// What an honest member sends of each kind, and its budget: each is a
// multiple of the most an honest main job's member sent in one second of
// its meeting (counted per credential and kind, scripts/run.sh with and
// without --video), or of what a person's hand or a page can make it send,
// whichever is more. The presenter's records are never near theirs: a
// screen of moving windows at 60 changes a second sent 1,000-odd messages
// and a few MiB a second at most, a quarter of the budget.
constexpr std::array<SendBudget, kMemberMessageKindCount> kAttendee{{
    Budget(10, 2, 16, 4),          // control answer: a release or a refusal now and then
    Budget(5, 1, 16, 4),           // control request: a person asking
    Budget(5, 1, 16, 4),           // unused command
    Budget(240, 120, 512, 256),    // annotation: pointer moves at the display's rate, strokes whole
    Budget(10, 1, 64, 16),         // command log
    Budget(500, 250, 512, 128),    // remote input: moves at the display's rate, clicks, keys
    Budget(4, 1, 64, 16),          // records: never the attendee's own (dropped at the relay)
    Budget(64, 16, 64, 16),        // session request: JOIN, START, LEAVE after each of the joins the join
                                   // budget admits (20 at once, 5 a second), keep-alives
    Budget(10, 5, 16, 4),          // key-frame request
    Budget(20, 10, 1024, 512),     // cache request: once a second while caches are missing
    Budget(3, 1, 256, 128),        // cache request passed on: the presenter's share (5 a second) split
    Budget(4, 1, 16, 4),           // undefined message
    Budget(10, 2, 64, 16),         // text payload
    Budget(100, 50, 512, 128),     // command record: a video member's signalling
    Budget(10, 2, 1024, 256),      // binary payload in a video session
    Budget(2 * kVideoPacketsPerSecond, kVideoPacketsPerSecond, kVideoKeyFrameBurstSeconds * kVideoKiBPerSecond,
           kVideoKiBPerSecond),   // media of an announced stream
    Budget(200, 100, 256, 64),     // media feedback: reports and requests, several a frame at most
}};
// The presenter sends the screen: its records, and answers to requests.
constexpr std::array<SendBudget, kMemberMessageKindCount> kPresenter{{
    Budget(50, 20, 64, 16),        // control answer: grants, stops, pauses, refusals to requests
    Budget(5, 1, 16, 4),           // control request
    Budget(5, 1, 16, 4),           // unused command
    Budget(240, 120, 512, 256),    // annotation
    Budget(10, 1, 64, 16),         // command log
    Budget(500, 250, 512, 128),    // remote input (a presenter has none to send; as an attendee's)
    Budget(8000, 4000, 64 << 10, 16 << 10),  // records: the screen, its caches one by one at a full change
    Budget(64, 16, 64, 16),        // session request
    Budget(10, 5, 16, 4),          // key-frame request
    Budget(20, 10, 1024, 512),     // cache request
    Budget(3, 1, 256, 128),        // cache request passed on
    Budget(4, 1, 16, 4),           // undefined message
    Budget(10, 2, 64, 16),         // text payload
    Budget(100, 50, 512, 128),     // command record
    Budget(10, 2, 1024, 256),      // binary payload
    Budget(2 * kVideoPacketsPerSecond, kVideoPacketsPerSecond, kVideoKeyFrameBurstSeconds * kVideoKiBPerSecond,
           kVideoKiBPerSecond),   // media
    Budget(200, 100, 256, 64),     // media feedback
}};

// What `bytes` cost of a budget: its units, at least one, at most its burst.
uint32_t Units(const SendBudget& budget, size_t bytes) {
  const size_t units = std::max<size_t>((bytes + kMeterUnitBytes - 1) / kMeterUnitBytes, 1);
  return static_cast<uint32_t>(std::min<size_t>(units, budget.units.burst));
}

}  // namespace

const SendBudget& SendBudgetOf(bool presenter, MemberMessageKind kind) {
  return (presenter ? kPresenter : kAttendee)[static_cast<size_t>(kind)];
}

SendMeter::SendMeter() {
  meters_.reserve(2 * kMemberMessageKindCount);
  for (const bool presenter : {false, true}) {
    for (size_t kind = 0; kind < kMemberMessageKindCount; ++kind) {
      meters_.emplace_back(SendBudgetOf(presenter, static_cast<MemberMessageKind>(kind)));
    }
  }
}

bool SendMeter::Take(const std::string& credential, bool presenter, MemberMessageKind kind, size_t bytes,
                     uint64_t now_ms) {
  Meter& meter = meters_[(presenter ? kMemberMessageKindCount : 0) + static_cast<size_t>(kind)];
  return meter.messages.Take(credential, now_ms) && meter.units.Take(credential, now_ms, Units(meter.budget, bytes));
}

void SendMeter::Clear() {
  for (Meter& meter : meters_) {
    meter.messages.Clear();
    meter.units.Clear();
  }
}

size_t SendMeter::Kept() const {
  size_t kept = 0;
  for (const Meter& meter : meters_) kept += meter.messages.Size() + meter.units.Size();
  return kept;
}

}  // namespace vzrelay
