#pragma once
// What each credential (meeting, roster id and role) may send through the
// relay, per kind of message (contracts/member_message_kinds.h), in
// messages and in bytes: every message the relay reads from a member is
// metered here before it is kept, parsed further or relayed, and past its
// kind's budget it is dropped (the hub counts it and logs it within a
// budget); the others see nothing of it, and the sender's other kinds are
// untouched.
//
// Budgets are sized from what an honest member of the role sends (the
// table in send_meter.cpp says how each was sized) with headroom, so that an
// honest meeting never meets them. They belong to the credential: its
// reconnections and its sessions spend the same, and each meeting's members
// have their own. Entries are kept only while a credential's budget is
// spent in part (common/rate_limiter.h).
//
// Media is metered to what a video stream may send, whatever size it
// announced: the highest encode level's bit rate, with a margin for repair
// packets and a key frame at once.
//
// Threads: not thread-safe; the hub's caller.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/rate_limiter.h"
#include "contracts/member_message_kinds.h"

namespace vzrelay {

// The unit of a byte budget: a message costs its bytes rounded up to it
// (at most 63 bytes more than it carries, a twentieth of a media packet).
constexpr size_t kMeterUnitBytes = 64;

// One kind's budget for one role: messages, and bytes in kMeterUnitBytes.
struct SendBudget {
  vz::RateLimit messages;
  vz::RateLimit units;
};

// The most a video stream sends: the top encode level's layers together
// (video/engine/send/encode_param_generator.cpp, SVC at 1280x720: 2.734
// Mbit/s), and the margin on it for repair packets (FEC at its highest
// level adds up to half again) and key frames (a key frame is several
// seconds' worth of a level's bytes at once: the burst).
constexpr uint64_t kVideoTopLevelBitsPerSecond = 2734000;
constexpr uint64_t kVideoRepairMarginPercent = 50;
constexpr uint64_t kVideoKeyFrameBurstSeconds = 4;

// The budget of `kind` for a presenter or an attendee.
const SendBudget& SendBudgetOf(bool presenter, MemberMessageKind kind);

class SendMeter {
 public:
  SendMeter();

  // Whether `credential` may send one more message of `kind` of `bytes` at
  // `now_ms` (a monotonic clock): counted against both its budgets when
  // true. False when either holds less: the message is dropped, and what
  // its message budget gave stays taken (a dropped message is one sent). A
  // message larger than the whole byte burst waits for the whole burst.
  bool Take(const std::string& credential, bool presenter, MemberMessageKind kind, size_t bytes, uint64_t now_ms);
  // Every credential comes back whole, as in a new meter.
  void Clear();
  // Credentials kept now (those with a budget spent in part), in all kinds.
  size_t Kept() const;

 private:
  // One row a role and kind.
  struct Meter {
    explicit Meter(const SendBudget& budget) : budget(budget), messages(budget.messages), units(budget.units) {}
    SendBudget budget;
    vz::KeyedRateLimiter<std::string> messages;
    vz::KeyedRateLimiter<std::string> units;
  };
  std::vector<Meter> meters_;
};

}  // namespace vzrelay
