#pragma once
// How often one credential (meeting, roster id and role) may join: every
// join of a roster id replaces that member's last connection, and the
// others are told of the change, so a member that connects anew without
// end would keep every other member's program busy. Each credential may
// join `burst` times at once, then once more for every `refill_ms`; a join
// past that is refused (the connection it would replace stays). An honest
// member joins once a session and again only when its connection is lost.
//
// Entries are kept only while a credential has spent some of its budget
// (the shared keyed limiter, common/rate_limiter.h), so the table stays as
// small as the credentials joining right now.
//
// Threads: not thread-safe; the hub's caller.
#include <cstddef>
#include <cstdint>
#include <string>

#include "outside/vzwire/relay/join_request.h"
#include "common/rate_limiter.h"

namespace vzrelay {

// 20 joins at once, then five a second: the transport reconnects once per
// lost connection, and a member uses two sessions.
constexpr uint32_t kJoinBurst = 20;
constexpr uint64_t kJoinRefillMs = 200;

// The credential a join names: meeting, roster id and role, each text after
// its length, so no two credentials read alike.
std::string CredentialOf(const JoinRequest& join);

class JoinBudget {
 public:
  JoinBudget(uint32_t burst = kJoinBurst, uint64_t refill_ms = kJoinRefillMs);

  // True when `credential` may join at `now_ms` (a monotonic clock), and
  // the join is counted; false when it has joined too often of late.
  bool Take(const std::string& credential, uint64_t now_ms);
  // Every credential comes back whole, as in a new budget.
  void Clear() { joins_.Clear(); }
  size_t SizeForTesting() const { return joins_.Size(); }

 private:
  vz::KeyedRateLimiter<std::string> joins_;
};

}  // namespace vzrelay
