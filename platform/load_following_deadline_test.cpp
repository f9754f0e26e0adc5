#include "platform/load_following_deadline_testlib.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

// Polls every 100 ms until the deadline passes; the wall time it took.
uint64_t WaitOut(LoadFollowingDeadline& deadline, FakeClock& clock) {
  const uint64_t start = clock.NowMs();
  while (!deadline.Passed() && clock.NowMs() - start < 1000000) clock.AdvanceMs(100);
  return clock.NowMs() - start;
}

TEST(LoadFollowingDeadline, StretchesOnlyAsFarAsTheLoadExceedsTheCores) {
  FakeClock clock(5000);
  double load = 0;
  LoadFollowingDeadline idle(30000, clock, [&] { return load; }, 8);
  EXPECT_EQ(WaitOut(idle, clock), 30000u);
  // Busy up to its cores, a machine gives a waiter a whole core.
  load = 8;
  LoadFollowingDeadline full(30000, clock, [&] { return load; }, 8);
  EXPECT_EQ(WaitOut(full, clock), 30000u);
  // At load 64 on eight cores, an eighth.
  load = 64;
  LoadFollowingDeadline loaded(30000, clock, [&] { return load; }, 8);
  EXPECT_EQ(WaitOut(loaded, clock), 240000u);
  EXPECT_EQ(loaded.elapsed_ms(), 240000u);
}

TEST(LoadFollowingDeadline, ALoadThatFallsMidWaitCountsFromThen) {
  FakeClock clock;
  double load = 32;
  LoadFollowingDeadline deadline(10000, clock, [&] { return load; }, 8);
  // 20 s at a quarter: 5 s counted.
  clock.AdvanceMs(20000);
  EXPECT_FALSE(deadline.Passed());
  load = 1;
  clock.AdvanceMs(4900);
  EXPECT_FALSE(deadline.Passed());
  clock.AdvanceMs(100);
  EXPECT_TRUE(deadline.Passed());
}

}  // namespace
}  // namespace vz
