#pragma once
// What an attendee's connection lets through of what its peers send (the
// presenter's records and commands, other attendees' commands), on the
// transport's thread, before anything is posted to the engine's thread: so
// that a peer's flood costs this attendee its reading and nothing more, and
// never the answers, allocations and log lines the engine and the UI would
// make of each message.
//
// - Every kind of ds_peer_kinds.h has its budget per sender (the session's
//   for the presenter's records, which carry no sender); what is past it is
//   dropped, with a log line within a budget of its own for each kind.
// - The presenter's records (the `paced` kinds) are not dropped: past their
//   budget the calling (transport's) thread waits one refill of it, so the
//   reading follows the budget and vzrelay holds the presenter to it. Only a
//   clock that did not move meanwhile (a test's) drops one.
// - The server's own events (join answers, errors) always pass.
//
// Budgets belong to a sender's roster id as vzrelay stamps it, and are kept
// for the session, across the sender's reconnections.
//
// Threads: any (the transport's threads); one lock guards the state.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/log_budget.h"
#include "common/rate_limiter.h"
#include "platform/clock.h"
#include "sharing/protocol/ds_peer_kinds.h"
#include "sharing/protocol/ds_reception.h"

class CDsAttendeeIntake {
 public:
  // How the transport's thread waits for a paced kind's budget, in ms.
  using Wait = std::function<void(uint32_t ms)>;
  // The longest one wait lasts (the transport's thread also pings).
  static constexpr uint64_t kLongestWaitMs = 500;

  // `wait` empty: vz::SleepMs.
  explicit CDsAttendeeIntake(vz::Clock& clock, Wait wait = {});

  // True when `event` may be posted to the engine's thread (for a paced
  // kind, after waiting for its budget); false when it is past its kind's
  // budget (counted and logged; the caller frees it).
  bool Take(const DsReceivedEvent& event);
  // A kind with no sender (a text payload): true when it may pass.
  bool TakeUnsigned(DsPeerKind kind);
  // Dropped so far of `kind`.
  uint64_t Dropped(DsPeerKind kind);

 private:
  // Takes a token of the kind's budget (waiting for a paced kind's), or
  // counts and logs a drop.
  bool Budget(DsPeerKind kind, const std::u16string& sender);
  // Under lock_: a line about `kind` past its budget, within its own budget.
  void LogPast(DsPeerKind kind, const std::u16string& sender, const char* what, uint64_t now_ms);

  vz::Clock& clock_;
  const Wait wait_;
  std::mutex lock_;
  std::vector<vz::KeyedRateLimiter<std::u16string>> budgets_;  // by kind
  std::vector<vz::LogBudget> drop_logs_;                        // by kind
  std::vector<uint64_t> dropped_;                               // by kind
};
