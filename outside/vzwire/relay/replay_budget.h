#pragma once
// What the relay replays to one credential (meeting, roster id and role): a
// late joiner's screen (the kept caches, blocks and cursor) is the most a
// member can make the relay send by asking, and every join asks for it
// anew. A new connection has no picture, so each replay is whole; what the
// budget bounds is how fast: each credential may be replayed `burst_bytes`
// at once, then one more KiB every `refill_ms_per_kib`. A replay past it
// waits (it is paced, never cut short), so a member joining anew in a loop
// is sent the budget's pace, however often it joins, while an honest member
// that lost its connection gets its whole screen again at once.
//
// The budget belongs to the credential, not to a connection or a session:
// its reconnections and its sessions spend one. Entries are kept only while
// a credential's budget is spent in part (common/rate_limiter.h).
//
// Threads: not thread-safe; the hub's caller.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/rate_limiter.h"

namespace vzrelay {

// The unit the budget counts in: a payload costs its bytes rounded up to it.
constexpr size_t kReplayUnitBytes = 1024;
// Two whole screens of the most a sharing session keeps (its caches' 64 MiB
// budget, with room for the blocks and the cursor): a member's first join
// and one lost connection are replayed at once, whatever the screen.
constexpr size_t kReplayBurstBytes = 144u << 20;
// Then 250 KiB a second (about 15 MiB a minute): a screen of 10 MB comes
// back within a minute of the last, the cache budget's whole 64 MiB within
// about four and a half. A credential joining without end costs the relay
// that, not the 57 MB screen at each join (261 MB a second at five joins a
// second).
constexpr uint64_t kReplayRefillMsPerKiB = 4;

class ReplayBudget {
 public:
  explicit ReplayBudget(size_t burst_bytes = kReplayBurstBytes,
                        uint64_t refill_ms_per_kib = kReplayRefillMsPerKiB);

  // True when `bytes` more may be replayed to `credential` at `now_ms` (a
  // monotonic clock), and they are counted; false, counting nothing, while
  // its budget holds less. A payload larger than the whole burst waits for
  // the whole burst and takes it.
  bool Take(const std::string& credential, size_t bytes, uint64_t now_ms);
  // Every credential comes back whole, as in a new budget.
  void Clear() { units_.Clear(); }

 private:
  const uint32_t burst_units_;
  vz::KeyedRateLimiter<std::string> units_;
};

}  // namespace vzrelay
