#pragma once
// The application's log lines on their way to the page (MEET_APP_LOG). What
// VelzarHub logs for the page can follow what a member of the meeting sends
// it, line for line, and every line handed on costs the page a message and
// the host a line of its own log. So they go on within a budget: up to
// kPageLogBurst lines at once, then one more every kPageLogRefillMs (an
// honest meeting logs a few a second at its start and fewer after); the
// lines past it are not handed on, only counted, and the next line handed on
// is preceded by one that says how many were not.
//
// Threads: not thread-safe; the host calls it under its application lock.
#include <cstdint>
#include <string>

#include "common/log_budget.h"

namespace vzbridge {

inline constexpr uint32_t kPageLogBurst = 50;
inline constexpr uint64_t kPageLogRefillMs = 200;

class PageLogBudget {
 public:
  // For one line of the application's log arriving at `now_ms` (a monotonic
  // clock): false when it is not handed on (counted); true when it is, and
  // `summary` then holds "" or, when lines were not handed on before it, the
  // text of a line to hand on first.
  bool Admit(uint64_t now_ms, std::string* summary);

 private:
  vz::LogBudget budget_{kPageLogBurst, kPageLogRefillMs};
};

}  // namespace vzbridge
