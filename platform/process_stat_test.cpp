/*
 * Checks ReadProcessStat against things the test can cause or already knows: its own parent and
 * state, CPU time and resident memory that grow with work done, and forked children that are read
 * before and after being reaped. Each growth test reads the stat twice around some work and
 * compares the two readings instead of expecting fixed values.
 */
#include "platform/process_stat.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/process.h"

namespace vz {
namespace {

TEST(ProcessStat, GivesTheParentOfALiveProcessAndNothingForADeadOne) {
  ProcessStat stat;
  ASSERT_TRUE(ReadProcessStat(ProcessId(), &stat));
  EXPECT_EQ(stat.parent_pid, ParentProcessId());
  EXPECT_NE(stat.state, 'Z');

  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Once waitpid has reaped the child, its /proc entry is gone, so the read fails; ids 0 and -5
  // are refused before any file is read.
  EXPECT_FALSE(ReadProcessStat(child, &stat));
  EXPECT_FALSE(ReadProcessStat(0, &stat));
  EXPECT_FALSE(ReadProcessStat(-5, &stat));
}

TEST(ProcessStat, CpuTimeGrowsWithWorkDone) {
  ProcessStat before;
  ASSERT_TRUE(ReadProcessStat(ProcessId(), &before));
  // Spin until the kernel's accounting moves (one tick is at most 10 ms).
  volatile uint64_t sink = 0;
  ProcessStat after = before;
  // The 2000 rounds bound the spin, so a clock that never moves fails the test instead of hanging
  // it.
  for (int round = 0; round < 2000 && after.cpu_ms == before.cpu_ms; ++round) {
    for (int i = 0; i < 200000; ++i) sink = sink + static_cast<uint64_t>(i);
    ASSERT_TRUE(ReadProcessStat(ProcessId(), &after)) << "round " << round;
  }
  EXPECT_GT(after.cpu_ms, before.cpu_ms);
  // The upper bound catches a wrong scale from ticks to milliseconds.
  EXPECT_LT(after.cpu_ms - before.cpu_ms, 60000u);
}

TEST(ProcessStat, ResidentMemoryGrowsWithPagesTouched) {
  ProcessStat before, after;
  ASSERT_TRUE(ReadProcessStat(ProcessId(), &before));
  constexpr size_t kTouched = 64u << 20;
  std::vector<char> pages(kTouched, 1);
  ASSERT_TRUE(ReadProcessStat(ProcessId(), &after));
  // Filling the 64 MiB vector with 1 touches each page; only half of it (32768 KiB) is expected,
  // which leaves room for pages the process gave back meanwhile.
  EXPECT_GE(after.resident_kib, before.resident_kib + kTouched / 1024 / 2) << int(pages[kTouched - 1]);
}

TEST(ProcessStat, AnEndedUnreapedChildReadsAsZombie) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  // Waits for the end without reaping, so the child stays a zombie.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  ProcessStat stat;
  ASSERT_TRUE(ReadProcessStat(child, &stat));
  EXPECT_EQ(stat.state, 'Z');
  EXPECT_EQ(stat.parent_pid, ProcessId());
  // Reaps the child at last, so the test leaves no zombie behind.
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace
}  // namespace vz
