#pragma once
// A budget of log lines for what another party can make a program write as
// often as it likes (a relay's refused joins, a member's packets in a video
// engine), so that a flood of them never wraps the log over what came
// before: up to `burst` lines at once, then one more for every `refill_ms`.
// A line past the budget is left out and counted; the next line written
// says how many were left out before it. The lines are a RateLimiter's
// tokens (common/rate_limiter.h).
//
// Threads: not thread-safe; its owner serializes the calls.
#include <cstdint>
#include <string>

#include "common/rate_limiter.h"

namespace vz {

class LogBudget {
 public:
  LogBudget(uint32_t burst, uint64_t refill_ms);

  // True when a line may be written at `now_ms` (a monotonic clock); the
  // lines left out since the last one written are then in LeftOut() until
  // the next call.
  bool Take(uint64_t now_ms);
  uint64_t LeftOut() const { return reported_; }
  // "" or, when lines were left out before this one, the text to end it
  // with: " (N more like it left out of the log before this one)".
  std::string LeftOutNote() const;

 private:
  RateLimiter lines_;
  uint64_t left_out_ = 0;     // since the last line written
  uint64_t reported_ = 0;     // left out before the last line written
};

}  // namespace vz
