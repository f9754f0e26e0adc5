/*
 * Measures a test's wait against a budget that stretches with machine load. Each Passed() call
 * adds the wall time since the previous call. When the load exceeds the cores, that time is first
 * scaled by cores over load. WaitFollowingLoad alternates an attempt with Passed() until one of
 * them succeeds.
 */
#include "platform/load_following_deadline_testlib.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace vz {

double MachineLoad() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : 0;
}

int MachineCores() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<int>(cores) : 1;
}

LoadFollowingDeadline::LoadFollowingDeadline(uint64_t budget_ms)
    : LoadFollowingDeadline(budget_ms, SystemClock(), MachineLoad, MachineCores()) {}

LoadFollowingDeadline::LoadFollowingDeadline(uint64_t budget_ms, const Clock& clock, std::function<double()> load,
                                             int cores)
    : clock_(clock),
      load_(std::move(load)),
      cores_(std::max(1, cores)),
      budget_ms_(static_cast<double>(budget_ms)),
      start_ms_(clock.NowMs()),
      last_ms_(start_ms_) {}

bool LoadFollowingDeadline::Passed() {
  const uint64_t now = clock_.NowMs();
  const double load = load_();
  // With 8 cores and load 32 the share is 0.25, so 1000 ms of wall time counts as 250 ms; a load
  // of 0 (unknown) counts the time in full.
  const double share = load > cores_ ? cores_ / load : 1.0;
  counted_ms_ += static_cast<double>(now - last_ms_) * share;
  last_ms_ = now;
  return counted_ms_ >= budget_ms_;
}

bool WaitFollowingLoad(uint64_t budget_ms, int poll_ms, const std::function<bool(int)>& attempt) {
  LoadFollowingDeadline limit(budget_ms);
  for (;;) {
    if (attempt(poll_ms)) return true;
    if (limit.Passed()) return false;
  }
}

}  // namespace vz
