#include "outside/vzwire/relay/replay_budget.h"

#include <gtest/gtest.h>

namespace vzrelay {
namespace {

// Every KiB a replayed message starts costs a whole unit: a screen of many
// small messages is no cheaper to replay than one message of their bytes.
TEST(ReplayBudgetTest, EveryStartedKiBOfAMessageCostsAWholeUnit) {
  constexpr uint64_t kRefillMsPerKiB = 1000;
  ReplayBudget budget(4 * kReplayUnitBytes, kRefillMsPerKiB);
  const uint64_t now = 5000;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(budget.Take("mallory", 1, now)) << "message " << i;
  EXPECT_FALSE(budget.Take("mallory", 1, now));
  // A unit and a byte: two units.
  EXPECT_TRUE(budget.Take("bob", kReplayUnitBytes + 1, now));
  EXPECT_TRUE(budget.Take("bob", 2 * kReplayUnitBytes, now));
  EXPECT_FALSE(budget.Take("bob", 1, now));
  EXPECT_TRUE(budget.Take("bob", 1, now + kRefillMsPerKiB));
}

}  // namespace
}  // namespace vzrelay
