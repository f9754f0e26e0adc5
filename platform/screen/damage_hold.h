#pragma once
// When a drawing report goes out: the first drawing after a quiet spell at
// once, drawing within `hold` of the last report when that hold ends (never
// dropped), so that a burst of small drawings makes one report instead of one
// each. How often the screen is then read is the caller's to pace.
//
// Threading: none of its own (the damage watch's thread).
#include <chrono>

namespace vz {

class DamageHold {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DamageHold(Clock::duration hold) : hold_(hold) {}

  // Drawing that meets the watched area was heard.
  void Drawn() { pending_ = true; }
  // True when a report is due at `now`; the caller reports, and the hold
  // starts again from `now`.
  bool TakeDue(Clock::time_point now) {
    if (!pending_ || (reported_ && now - last_ < hold_)) return false;
    pending_ = false;
    reported_ = true;
    last_ = now;
    return true;
  }
  // The pending drawing was taken by the reader before its report went out:
  // nothing is due any more. The hold keeps its start.
  void Taken() { pending_ = false; }
  // How long until a pending report is due (zero when due now); negative when
  // nothing is pending.
  Clock::duration Wait(Clock::time_point now) const {
    if (!pending_) return Clock::duration(-1);
    if (!reported_ || now - last_ >= hold_) return Clock::duration::zero();
    return last_ + hold_ - now;
  }

 private:
  Clock::duration hold_;
  bool pending_ = false;
  bool reported_ = false;
  Clock::time_point last_{};
};

}  // namespace vz
