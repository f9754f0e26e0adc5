/*
 * Rate-limits, on transport threads, the commands a presenter receives from its attendees, keyed
 * by kind and sender roster id. Pointer commands are held one per member in pointers_, and a newer
 * one replaces the held one without drawing a token. pointers_posted_ marks that a post is pending
 * until the engine thread calls TakePointers. OnSent tracks who holds control, which changes how a
 * member's input is classified and which room bound applies to it. Budget checks the room flag
 * before any token, and LogDrop counts every drop but logs only within each kind's log budget.
 */
#include "sharing/transport/ds_presenter_intake.h"

#include "common/budgeted_log.h"
#include "common/log_text.h"
#include "common/trace_client.h"
#include "platform/text.h"

namespace {

constexpr size_t kRosterIdUnits = 127;  // a record's id, less its terminator

// Stops at the first terminator or after kRosterIdUnits units, so an unterminated id gives 127
// units instead of running past the field. For example, u"m1\0..." gives u"m1".
std::u16string RosterIdOf(const char16_t* id) {
  size_t n = 0;
  while (n < kRosterIdUnits && id[n] != u'\0') ++n;
  return std::u16string(id, n);
}

}  // namespace

// Uses the same bounded read as the intake itself, so the attendee side keys its budgets by the
// same id.
std::u16string CDsPresenterIntake::SenderOf(const DSCommandRecord& command) {
  return RosterIdOf(command.SrcRosterId);
}

CDsPresenterIntake::CDsPresenterIntake(vz::Clock& clock)
    : clock_(clock), dropped_(kDsAttendeeKinds.size(), 0) {
  budgets_.reserve(kDsAttendeeKinds.size());
  drop_logs_.reserve(kDsAttendeeKinds.size());
  for (const DsAttendeeKindRow& row : kDsAttendeeKinds) {
    budgets_.emplace_back(row.budget);
    drop_logs_.emplace_back(vz::kBudgetedLogBurst, vz::kBudgetedLogRefillMs);
  }
}

// The time and sender id are read before taking the lock; a null command is dropped without being
// counted.
CDsPresenterIntake::Verdict CDsPresenterIntake::TakeCommand(DsCommandPtr& command, bool room, bool holder_room) {
  if (!command) return Verdict::kDropped;
  const uint64_t now = clock_.NowMs();
  const std::u16string member = RosterIdOf(command->SrcRosterId);
  std::lock_guard<std::mutex> lock(lock_);
  // An empty holder_ matches nobody, not even a command whose roster id is empty.
  const DsAttendeeKind kind = DsAttendeeKindOf(*command, !holder_.empty() && member == holder_);
  if (kind == DsAttendeeKind::kPointer) {
    // Replacing the waiting one adds nothing for the engine's thread to do,
    // and takes nothing of the budget, which the waiting one took.
    auto waiting = pointers_.find(member);
    if (waiting != pointers_.end()) {
      waiting->second = std::move(command);
      return Verdict::kMergedAgain;
    }
    // Only a member with no waiting pointer reaches here. A missing room or token frees the
    // command.
    if (!Budget(kind, member, room, now)) {
      command.reset();
      return Verdict::kDropped;
    }
    pointers_.emplace(member, std::move(command));
    // Only the first pointer after TakePointers returns kMergedFirst, so one post carries every
    // member's latest pointer.
    if (pointers_posted_) return Verdict::kMergedBehind;
    pointers_posted_ = true;
    return Verdict::kMergedFirst;
  }
  // The holder's input has room of its own: its budget bounds it, and a
  // button or key release dropped would stay held on this desktop (others
  // flooding within their budgets can keep the engine's thread behind).
  const bool holders = kind == DsAttendeeKind::kRemoteInput || kind == DsAttendeeKind::kRemoteHeldClick;
  if (!Budget(kind, member, holders ? holder_room : room, now)) {
    command.reset();
    return Verdict::kDropped;
  }
  return Verdict::kPass;
}

bool CDsPresenterIntake::TakeUnsigned(DsAttendeeKind kind, bool room) {
  const uint64_t now = clock_.NowMs();
  std::lock_guard<std::mutex> lock(lock_);
  return Budget(kind, std::u16string(), room, now);
}

std::vector<DsCommandPtr> CDsPresenterIntake::TakePointers() {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<DsCommandPtr> taken;
  taken.reserve(pointers_.size());
  // Map order, so the pointers come out sorted by roster id. Clearing the map and resetting the
  // flag lets the next pointer ask for a new post.
  for (auto& [member, command] : pointers_) taken.push_back(std::move(command));
  pointers_.clear();
  pointers_posted_ = false;
  return taken;
}

void CDsPresenterIntake::OnSent(const DSCommandRecord& command) {
  const std::u16string addressee = RosterIdOf(command.DstRosterId);
  std::lock_guard<std::mutex> lock(lock_);
  if (command.Type == DSCommandGiveControl) {
    // A grant replaces any earlier holder. A stop clears control only when it is addressed to the
    // current holder.
    holder_ = addressee;
  } else if (command.Type == DSCommandStopControl && addressee == holder_) {
    holder_.clear();
  }
}

bool CDsPresenterIntake::Budget(DsAttendeeKind kind, const std::u16string& member, bool room, uint64_t now_ms) {
  const size_t at = static_cast<size_t>(kind);
  // Room is checked first, so a command dropped for a busy engine thread takes no token from its
  // budget.
  if (!room) {
    LogDrop(kind, member, "the presenter's engine thread is behind", now_ms);
    return false;
  }
  if (budgets_[at].Take(member, now_ms)) return true;
  LogDrop(kind, member, "past its budget", now_ms);
  return false;
}

void CDsPresenterIntake::LogDrop(DsAttendeeKind kind, const std::u16string& member, const char* why,
                                 uint64_t now_ms) {
  const size_t at = static_cast<size_t>(kind);
  // The counter includes drops whose log lines the log budget suppresses.
  ++dropped_[at];
  vz::LogBudget& log = drop_logs_[at];
  if (!log.Take(now_ms)) return;
  const DsAttendeeKindRow& row = kDsAttendeeKinds[at];
  // Kinds that are not per member name no sender in the line.
  VZ_LOG("%s from %s dropped: %s (%u at once, one more every %llu ms; %llu dropped so far)%s", row.name,
         row.per_member ? ("member " + vz::LogText(vz::Utf16ToUtf8(member))).c_str() : "a member",
         why, row.budget.burst, static_cast<unsigned long long>(row.budget.refill_ms),
         static_cast<unsigned long long>(dropped_[at]), log.LeftOutNote().c_str());
}
