#pragma once
// Test support: a wait's time limit that follows the machine. Each stretch
// of waiting counts in the share of a core a runnable task then gets: whole
// while the machine's load is within its cores, the cores over the load
// past that. A step given 30 s on an idle machine may so take 240 s beside
// eight busy loops per core, and a fault still ends it: it only stretches
// as far as the machine is slowed. Not thread-safe; asked by one waiter.
#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace vz {

// The machine's load (the run queue over the last minute); 0 when unknown.
double MachineLoad();
// The cores the machine runs tasks on (at least 1).
int MachineCores();

class LoadFollowingDeadline {
 public:
  // `budget_ms` as an idle machine counts it, on the system clock and load.
  explicit LoadFollowingDeadline(uint64_t budget_ms);
  // With the clock, the load's reader and the cores given.
  LoadFollowingDeadline(uint64_t budget_ms, const Clock& clock, std::function<double()> load, int cores);

  // Counts the time since the last call (or since made) at the load read
  // now; true once the budget is spent. Asked at every poll of the wait.
  bool Passed();
  // The wall time since made.
  uint64_t elapsed_ms() const { return clock_.NowMs() - start_ms_; }
  // The time counted up to the last Passed(): the wall time it spans, each
  // stretch in the share of a core the load then gave a task.
  double counted_ms() const { return counted_ms_; }

 private:
  const Clock& clock_;
  std::function<double()> load_;
  const double cores_;
  const double budget_ms_;
  const uint64_t start_ms_;
  uint64_t last_ms_;
  double counted_ms_ = 0;
};

// Repeats `attempt(poll_ms)`, a wait of at most poll_ms for something, until
// it holds or a LoadFollowingDeadline of `budget_ms` has passed; one attempt
// always runs. True when an attempt held.
bool WaitFollowingLoad(uint64_t budget_ms, int poll_ms, const std::function<bool(int)>& attempt);

}  // namespace vz
