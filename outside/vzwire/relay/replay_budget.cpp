/*
 * Charges each replay to its credential in KiB units through a keyed rate limiter, clamping every
 * cost to the burst.
 */
#include "outside/vzwire/relay/replay_budget.h"

#include <algorithm>

namespace vzrelay {
namespace {

uint32_t Units(size_t bytes) {
  return static_cast<uint32_t>(std::min<size_t>((bytes + kReplayUnitBytes - 1) / kReplayUnitBytes, UINT32_MAX));
}

}  // namespace

ReplayBudget::ReplayBudget(size_t burst_bytes, uint64_t refill_ms_per_kib)
    : burst_units_(std::max<uint32_t>(Units(burst_bytes), 1)),
      units_(vz::RateLimit{burst_units_, std::max<uint64_t>(refill_ms_per_kib, 1)}) {}

bool ReplayBudget::Take(const std::string& credential, size_t bytes, uint64_t now_ms) {
  // Clamping to the burst lets an oversized payload pass once the whole burst has come back,
  // rather than never.
  return units_.Take(credential, now_ms, std::min(Units(bytes), burst_units_));
}

}  // namespace vzrelay
