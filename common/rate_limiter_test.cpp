#include "common/rate_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace vz {
namespace {

TEST(RateLimiterTest, ABurstThenOneEachRefillNeverMoreAndAClockGoingBackEarnsNothing) {
  RateLimiter limiter(RateLimit{3, 1000});
  uint64_t now = 50000;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take(now)) << i;
  EXPECT_FALSE(limiter.Take(now + 999));
  EXPECT_FALSE(limiter.Whole(now + 2999));
  EXPECT_TRUE(limiter.Whole(now + 3000));
  EXPECT_TRUE(limiter.Take(now + 1000));
  EXPECT_FALSE(limiter.Ready(now + 1999));
  EXPECT_TRUE(limiter.Ready(now + 2000));
  // A long idle spell earns the burst, not more.
  now += 1000000;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take(now)) << i;
  EXPECT_FALSE(limiter.Take(now));
  // Back in time: nothing is earned, and the refill restarts from there.
  EXPECT_FALSE(limiter.Take(now - 500000));
  EXPECT_FALSE(limiter.Whole(now - 500000 + 2999));
  EXPECT_TRUE(limiter.Take(now - 500000 + 1000));
}

// A budget of bytes takes a payload's units at once: all of them or none,
// so a payload the budget cannot cover yet leaves what is there for later.
TEST(RateLimiterTest, ManyTokensAreTakenWholeOrNotAtAll) {
  RateLimiter limiter(RateLimit{10, 100});
  const uint64_t now = 7000;
  EXPECT_TRUE(limiter.Take(now, 7));
  EXPECT_FALSE(limiter.Take(now, 4));
  EXPECT_TRUE(limiter.Take(now, 3));  // the failed take took nothing
  EXPECT_FALSE(limiter.Take(now + 399, 4));
  EXPECT_TRUE(limiter.Take(now + 400, 4));
  EXPECT_FALSE(limiter.Take(now + 1000000, 11));  // never more than the burst
  EXPECT_TRUE(limiter.Take(now + 1000000, 10));
}

// More than a token a millisecond: each refill earns its tokens together,
// never past the burst, and a key comes back whole no sooner than earned.
TEST(RateLimiterTest, ARefillMayEarnSeveralTokens) {
  RateLimiter limiter(RateLimit{100, 1, 8});
  const uint64_t now = 5000;
  EXPECT_TRUE(limiter.Take(now, 100));
  EXPECT_FALSE(limiter.Take(now, 1));
  EXPECT_FALSE(limiter.Whole(now + 12));
  EXPECT_TRUE(limiter.Whole(now + 13));
  EXPECT_TRUE(limiter.Take(now + 1, 8));
  EXPECT_FALSE(limiter.Take(now + 1, 1));
  EXPECT_FALSE(limiter.Take(now + 3, 17));
  EXPECT_TRUE(limiter.Take(now + 3, 16));
  EXPECT_FALSE(limiter.Take(now + 1000000, 101));
  EXPECT_TRUE(limiter.Take(now + 1000000, 100));
}

TEST(RateLimiterTest, AKeyIsKeptUntilItsWholeBurstWouldHaveRefilledAndKeysAreApart) {
  KeyedRateLimiter<std::string> limiter(RateLimit{4, 1000});
  uint64_t now = 10000;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(limiter.Take("mallory", now)) << i;
  EXPECT_FALSE(limiter.Take("mallory", now));
  EXPECT_TRUE(limiter.Take("bob", now));  // another key's budget is its own
  // One refill later, sweeps of the table (many keys acting once each) must
  // not forget mallory: it has earned one token, not a fresh burst.
  now += 1000;
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(limiter.Take("one-off " + std::to_string(i), now));
  EXPECT_TRUE(limiter.Take("mallory", now));
  EXPECT_FALSE(limiter.Take("mallory", now)) << "a sweep forgot a key whose budget was spent";
  // Keys whose budget is whole again are forgotten: the table stays as small
  // as the keys acting of late. 5,000 keys acting once each, one every
  // 10 ms: about a refill's worth (100) is spent in part at any time, so
  // once the sweeps forgot the 1,000 above, the table keeps about that.
  now += 10000;
  constexpr int kLater = 5000;
  constexpr uint64_t kEveryMs = 10;
  constexpr size_t kActingOfLate = 1000 / kEveryMs;
  size_t largest = 0;
  for (int i = 0; i < kLater; ++i) {
    EXPECT_TRUE(limiter.Take("later " + std::to_string(i), now + static_cast<uint64_t>(i) * kEveryMs));
    if (i >= kLater / 2) largest = std::max(largest, limiter.Size());
  }
  EXPECT_LE(largest, 4 * kActingOfLate + 64);
  EXPECT_GE(limiter.Size(), kActingOfLate);
}

}  // namespace
}  // namespace vz
