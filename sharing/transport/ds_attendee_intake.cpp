/*
 * Decides, on a transport thread, whether each event an attendee receives from its peers may go on
 * to the engine's thread. Take maps the event to its peer kind and, for commands, to the sender's
 * roster id, and Budget draws a token from that kind's keyed limiter. Paced kinds wait once
 * outside the lock and retry before dropping. Each drop is counted per kind and logged through
 * that kind's own log budget. All four vectors are indexed by the kind's value, so kDsPeerKinds
 * must list rows in enum order.
 */
#include "sharing/transport/ds_attendee_intake.h"

#include <algorithm>
#include <utility>

#include "common/budgeted_log.h"
#include "common/log_text.h"
#include "common/trace_client.h"
#include "platform/text.h"
#include "sharing/transport/ds_presenter_intake.h"

// An empty `wait` falls back to vz::SleepMs; every vector gets one entry per row of kDsPeerKinds.
CDsAttendeeIntake::CDsAttendeeIntake(vz::Clock& clock, Wait wait)
    : clock_(clock), wait_(wait ? std::move(wait) : Wait(&vz::SleepMs)), dropped_(kDsPeerKinds.size(), 0) {
  budgets_.reserve(kDsPeerKinds.size());
  drop_logs_.reserve(kDsPeerKinds.size());
  for (const DsPeerKindRow& row : kDsPeerKinds) {
    budgets_.emplace_back(row.budget);
    drop_logs_.emplace_back(vz::kBudgetedLogBurst, vz::kBudgetedLogRefillMs);
  }
}

bool CDsAttendeeIntake::Take(const DsReceivedEvent& event) {
  using Kind = DsReceivedEvent::Kind;
  DsPeerKind kind = DsPeerKind::kSharingInfo;
  std::u16string sender;
  switch (event.kind) {
    case Kind::kStatus:
    case Kind::kError: return true;  // the server's, never a peer's
    case Kind::kSharingInfo: kind = DsPeerKind::kSharingInfo; break;
    case Kind::kCaches: kind = DsPeerKind::kCaches; break;
    case Kind::kMouseInfo: kind = DsPeerKind::kCursor; break;
    case Kind::kBlocks: kind = DsPeerKind::kBlocks; break;
    case Kind::kRequestCaches: kind = DsPeerKind::kCacheAnswer; break;
    case Kind::kWebBinary: kind = DsPeerKind::kWebMessage; break;
    case Kind::kCommand:
      // A command event without its record is refused without being counted or logged.
      if (!event.command) return false;
      kind = DsPeerKindOf(*event.command);
      // Only commands carry a sender; records keep the empty id, so each record kind has a single
      // budget however many peers there are.
      sender = CDsPresenterIntake::SenderOf(*event.command);
      break;
  }
  return Budget(kind, sender);
}

bool CDsAttendeeIntake::TakeUnsigned(DsPeerKind kind) { return Budget(kind, std::u16string()); }

uint64_t CDsAttendeeIntake::Dropped(DsPeerKind kind) {
  std::lock_guard<std::mutex> lock(lock_);
  return dropped_[static_cast<size_t>(kind)];
}

bool CDsAttendeeIntake::Budget(DsPeerKind kind, const std::u16string& sender) {
  const size_t at = static_cast<size_t>(kind);
  const DsPeerKindRow& row = kDsPeerKinds[at];
  std::unique_lock<std::mutex> lock(lock_);
  if (budgets_[at].Take(sender, clock_.NowMs())) return true;
  if (row.paced) {
    LogPast(kind, sender, "the reading waits for it", clock_.NowMs());
    // The lock is released for the wait so other transport threads and Dropped are not held up.
    // The wait is min(refill_ms, kLongestWaitMs): a 2000 ms refill waits 500 ms, so the retry may
    // still find no token.
    lock.unlock();
    wait_(static_cast<uint32_t>(std::min(row.budget.refill_ms, kLongestWaitMs)));
    lock.lock();
    if (budgets_[at].Take(sender, clock_.NowMs())) return true;
  }
  // Counted before LogPast so the line reports this drop in its total.
  ++dropped_[at];
  LogPast(kind, sender, "dropped", clock_.NowMs());
  return false;
}

void CDsAttendeeIntake::LogPast(DsPeerKind kind, const std::u16string& sender, const char* what, uint64_t now_ms) {
  const size_t at = static_cast<size_t>(kind);
  vz::LogBudget& log = drop_logs_[at];
  // When the kind's log budget is spent the line is skipped, though the drop is still counted.
  if (!log.Take(now_ms)) return;
  const DsPeerKindRow& row = kDsPeerKinds[at];
  VZ_LOG("%s from %s past its budget: %s (%u at once, one more every %llu ms; %llu dropped so far)%s", row.name,
         row.per_sender ? ("member " + vz::LogText(vz::Utf16ToUtf8(sender))).c_str() : "the presenter", what,
         row.budget.burst, static_cast<unsigned long long>(row.budget.refill_ms),
         static_cast<unsigned long long>(dropped_[at]), log.LeftOutNote().c_str());
}
