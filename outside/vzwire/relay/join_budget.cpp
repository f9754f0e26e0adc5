/*
 * Keys a shared rate limiter by credential, so each meeting, roster id and role spends its own
 * join budget.
 */
#include "outside/vzwire/relay/join_budget.h"

namespace vzrelay {

std::string CredentialOf(const JoinRequest& join) {
  // Example: meeting "m1", roster "r", presenter gives "2:m11:rpresenter".
  return std::to_string(join.meet_id.size()) + ":" + join.meet_id + std::to_string(join.roster_id.size()) + ":" +
         join.roster_id + (join.presenter ? "presenter" : "attendee");
}

JoinBudget::JoinBudget(uint32_t burst, uint64_t refill_ms) : joins_(vz::RateLimit{burst, refill_ms}) {}

bool JoinBudget::Take(const std::string& credential, uint64_t now_ms) { return joins_.Take(credential, now_ms); }

}  // namespace vzrelay
