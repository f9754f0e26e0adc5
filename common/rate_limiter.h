#pragma once
// The one token bucket behind every budget of what another party can make a
// program do as often as it likes: log lines, key frames asked for, joins, a
// member's commands. A limiter holds up to `burst` tokens, starts whole, and
// earns one more every `refill_ms` (or `per_refill` more) until it is whole
// again; each allowed action takes one.
//
// Time is a monotonic millisecond clock given by the caller. A clock that
// goes back earns nothing and restarts the refill from the earlier time, so a
// jump back never hands out a fresh burst.
//
// Threads: not thread-safe; the owner serializes the calls.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace vz {

struct RateLimit {
  uint32_t burst = 1;      // tokens at once (at least one)
  uint64_t refill_ms = 1;  // one more token earned every refill_ms (at least 1)
  // Tokens earned each refill_ms (at least one): for budgets of more than
  // one token a millisecond (a budget of bytes in small units).
  uint32_t per_refill = 1;
};

class RateLimiter {
 public:
  explicit RateLimiter(RateLimit limit);

  // Takes a token at `now_ms`; false, and nothing taken, when none is left.
  bool Take(uint64_t now_ms);
  // Takes `count` tokens at once (a budget of bytes, a token a unit of them);
  // false, and nothing taken, while fewer are there. A count above the burst
  // is never there: the caller asks for at most the burst.
  bool Take(uint64_t now_ms, uint32_t count);
  // Whether a token is there at `now_ms`, without taking it.
  bool Ready(uint64_t now_ms);
  // Whether the whole burst is there at `now_ms`: nothing that was spent is
  // still owed, so forgetting this limiter would hand out nothing extra.
  bool Whole(uint64_t now_ms) const;

 private:
  void Refill(uint64_t now_ms);

  RateLimit limit_;
  uint32_t tokens_;
  uint64_t refilled_ms_ = 0;  // the next token is earned refill_ms after this
};

// One limiter per key (a member's credential, a roster id). A key is kept only
// while its budget is spent in part, so the table stays as small as the keys
// acting right now; a forgotten key comes back whole, which it would be anyway.
template <typename Key>
class KeyedRateLimiter {
 public:
  explicit KeyedRateLimiter(RateLimit limit) : limit_(limit) {}

  // Takes `count` tokens of `key` at `now_ms` (RateLimiter::Take); false
  // when its budget has fewer.
  bool Take(const Key& key, uint64_t now_ms, uint32_t count = 1) {
    if (limiters_.size() > prune_above_) Prune(now_ms);
    auto found = limiters_.find(key);
    if (found == limiters_.end()) found = limiters_.emplace(key, RateLimiter(limit_)).first;
    return found->second.Take(now_ms, count);
  }
  // Keys kept now.
  size_t Size() const { return limiters_.size(); }
  // Forgets every key: each comes back whole, as in a new limiter.
  void Clear() {
    limiters_.clear();
    prune_above_ = kFirstSweepAbove;
  }

 private:
  void Prune(uint64_t now_ms) {
    for (auto it = limiters_.begin(); it != limiters_.end();) {
      it = it->second.Whole(now_ms) ? limiters_.erase(it) : std::next(it);
    }
    // Amortised: the next sweep waits until the table has doubled.
    prune_above_ = std::max<size_t>(kFirstSweepAbove, 2 * limiters_.size());
  }

  static constexpr size_t kFirstSweepAbove = 64;
  const RateLimit limit_;
  std::map<Key, RateLimiter> limiters_;
  size_t prune_above_ = kFirstSweepAbove;
};

}  // namespace vz
