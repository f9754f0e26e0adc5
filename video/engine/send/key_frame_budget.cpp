#include "video/engine/send/key_frame_budget.h"

KeyFrameBudget::KeyFrameBudget(uint32_t burst, uint32_t gap_ms, uint32_t refill_ms)
    : gap_ms_(gap_ms), key_frames_(vz::RateLimit{burst, refill_ms}) {}

uint64_t KeyFrameBudget::Unwrap(uint32_t now_ms) {
  // Differences of the wrapping clock; one read before the last (a request
  // that raced the picture's stamp) counts as no time passed.
  if (clock_started_) {
    const uint32_t step = now_ms - clock_last_ms_;
    if (step < (1u << 31)) {
      clock_elapsed_ms_ += step;
      clock_last_ms_ = now_ms;
    }
  } else {
    clock_started_ = true;
    clock_last_ms_ = now_ms;
  }
  return clock_elapsed_ms_;
}

bool KeyFrameBudget::Ready(uint32_t now_ms) {
  return key_frames_.Ready(Unwrap(now_ms)) && (!spent_ || now_ms - last_ms_ >= gap_ms_);
}

void KeyFrameBudget::Spend(uint32_t now_ms) {
  key_frames_.Take(Unwrap(now_ms));
  spent_ = true;
  last_ms_ = now_ms;
}
