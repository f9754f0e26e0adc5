#include "common/rate_limiter.h"

#include <algorithm>

namespace vz {

RateLimiter::RateLimiter(RateLimit limit)
    : limit_{std::max<uint32_t>(limit.burst, 1), std::max<uint64_t>(limit.refill_ms, 1),
             std::max<uint32_t>(limit.per_refill, 1)},
      tokens_(limit_.burst) {}

void RateLimiter::Refill(uint64_t now_ms) {
  // A whole bucket earns nothing more; a clock that went back restarts.
  if (tokens_ >= limit_.burst || now_ms < refilled_ms_) {
    refilled_ms_ = now_ms;
    return;
  }
  const uint64_t periods = (now_ms - refilled_ms_) / limit_.refill_ms;
  if (periods == 0) return;
  const uint64_t earned = std::min<uint64_t>(periods, limit_.burst) * limit_.per_refill;
  tokens_ = static_cast<uint32_t>(std::min<uint64_t>(limit_.burst, tokens_ + earned));
  refilled_ms_ = tokens_ >= limit_.burst ? now_ms : refilled_ms_ + periods * limit_.refill_ms;
}

bool RateLimiter::Take(uint64_t now_ms) { return Take(now_ms, 1); }

bool RateLimiter::Take(uint64_t now_ms, uint32_t count) {
  Refill(now_ms);
  if (tokens_ < count) return false;
  tokens_ -= count;
  return true;
}

bool RateLimiter::Ready(uint64_t now_ms) {
  Refill(now_ms);
  return tokens_ > 0;
}

bool RateLimiter::Whole(uint64_t now_ms) const {
  if (tokens_ >= limit_.burst) return true;
  if (now_ms < refilled_ms_) return false;
  const uint64_t owed = limit_.burst - tokens_;
  const uint64_t periods_owed = (owed + limit_.per_refill - 1) / limit_.per_refill;
  return (now_ms - refilled_ms_) / limit_.refill_ms >= periods_owed;
}

}  // namespace vz
