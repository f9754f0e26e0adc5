#pragma once
// What the presenter's connection lets through of what its attendees send,
// on the transport's thread, before anything is posted to the engine's (the
// UI's) thread: so that a member's flood costs the presenter its reading and
// nothing more, and never holds up the screen the transport's thread sends.
//
// - Every kind of ds_attendee_kinds.h has its budget per member (per session
//   for the kinds that carry no sender); what is past it is dropped, with a
//   log line within a budget of its own for each kind.
// - A member's pointer events are merged: while one waits for the engine's
//   thread, a newer one replaces it (TakePointers hands the latest of each),
//   taking nothing more of the budget; the budget bounds how often one
//   reaches the engine's thread.
// - Remote input, and control answers, from a member that does not hold
//   control are passed on at most once a second a member (the UI answers
//   that one with a stop) and dropped otherwise. Who holds control is what
//   this presenter last told: its grant and its stop go out through the same
//   connection (OnSent).
// - While the engine's thread is behind with this member's commands (`room`
//   false: past its share of the waiting space, ds_waiting_shares.h), they
//   are dropped rather than waited for; a pointer still replaces its
//   member's waiting one. The input of the member holding control has room
//   of its own (`holder_room`, a larger bound), so that others' commands
//   never crowd it out: a release dropped would stay held.
//
// Budgets belong to a member's roster id as vzrelay stamps it, and are kept
// for the session, across the member's reconnections.
//
// Threads: the Take calls on the transport's threads; OnSent and
// TakePointers on the engine's thread. One lock guards the state.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/log_budget.h"
#include "common/rate_limiter.h"
#include "platform/clock.h"
#include "sharing/protocol/ds_attendee_kinds.h"
#include "sharing/protocol/ds_record_owners.h"

class CDsPresenterIntake {
 public:
  enum class Verdict {
    kPass,          // post it to the engine's thread
    kMergedFirst,   // kept as its member's waiting pointer: post one WMTP_POINTERS
    kMergedBehind,  // kept as its member's waiting pointer; a post is already on its way
    kMergedAgain,   // replaced its member's waiting pointer
    kDropped,       // freed here
  };

  explicit CDsPresenterIntake(vz::Clock& clock);

  // A member's command. On kMerged* the intake has taken `command`.
  Verdict TakeCommand(DsCommandPtr& command, bool room, bool holder_room);
  // A request or record of a kind with no sender: true when it may pass.
  bool TakeUnsigned(DsAttendeeKind kind, bool room);

  // The waiting pointers, the latest of each member, in member order.
  std::vector<DsCommandPtr> TakePointers();
  // A command this presenter sends: a grant moves control to its addressee,
  // a stop to the holder takes it back.
  void OnSent(const DSCommandRecord& command);

  // The sender's roster id as vzrelay stamped it.
  static std::u16string SenderOf(const DSCommandRecord& command);

 private:
  // Under lock_: takes a token of the kind's budget, or counts and logs a drop.
  bool Budget(DsAttendeeKind kind, const std::u16string& member, bool room, uint64_t now_ms);
  void LogDrop(DsAttendeeKind kind, const std::u16string& member, const char* why, uint64_t now_ms);

  vz::Clock& clock_;
  std::mutex lock_;
  std::vector<vz::KeyedRateLimiter<std::u16string>> budgets_;  // by kind
  std::vector<vz::LogBudget> drop_logs_;                        // by kind
  std::vector<uint64_t> dropped_;                               // by kind
  std::map<std::u16string, DsCommandPtr> pointers_;             // waiting, by member
  bool pointers_posted_ = false;
  std::u16string holder_;  // empty: nobody holds control
};
