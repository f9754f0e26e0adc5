#include "sharing/transport/ds_attendee_intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/budgeted_log.h"
#include "common/log_capture_testlib.h"
#include "sharing/protocol/ds_message_reader.h"

namespace {

using Kind = DsReceivedEvent::Kind;

// An event of `kind` as the reception gives it, a command from `sender`.
DsReceivedEvent EventOf(DsPeerKind kind, const std::u16string& sender) {
  auto command = [&](int32_t type, int32_t annotation) {
    DsReceivedEvent event(Kind::kCommand);
    event.command.reset(new DSCommandRecord());
    event.command->Type = type;
    event.command->AnnotationType = annotation;
    std::copy(sender.begin(), sender.end(), event.command->SrcRosterId);
    return event;
  };
  switch (kind) {
    case DsPeerKind::kSharingInfo: return DsReceivedEvent(Kind::kSharingInfo);
    case DsPeerKind::kCaches: return DsReceivedEvent(Kind::kCaches);
    case DsPeerKind::kBlocks: return DsReceivedEvent(Kind::kBlocks);
    case DsPeerKind::kCursor: return DsReceivedEvent(Kind::kMouseInfo);
    case DsPeerKind::kCacheAnswer: return DsReceivedEvent(Kind::kRequestCaches);
    case DsPeerKind::kWebMessage: return DsReceivedEvent(Kind::kWebBinary);
    case DsPeerKind::kPointer: return command(DSCommandAnnotation, DSAnnotationPointer);
    case DsPeerKind::kEraser: return command(DSCommandAnnotation, DSAnnotationErase);
    case DsPeerKind::kAnnotation: return command(DSCommandAnnotation, DSAnnotationStroke);
    case DsPeerKind::kControlRequest: return command(DSCommandRequestControl, 0);
    case DsPeerKind::kControl: return command(DSCommandGiveControl, 0);
    case DsPeerKind::kUnusedCommand: return command(DSCommandUnusedSecond, 0);
    case DsPeerKind::kCommandLog: return command(DSCommandLog, 0);
    case DsPeerKind::kText: break;
  }
  return DsReceivedEvent(Kind::kStatus);
}

bool Take(CDsAttendeeIntake& intake, DsPeerKind kind, const std::u16string& sender = u"m1") {
  if (kind == DsPeerKind::kText) return intake.TakeUnsigned(kind);
  return intake.Take(EventOf(kind, sender));
}

// Each kind, row by row: its burst passes and no more; a token comes back
// after its refill and not a millisecond before; the other kinds and (for
// commands) another sender keep their whole budgets; the drops are logged
// within a budget of their own. The presenter's records are not dropped
// while time moves: the reading waits one refill for each.
TEST(DsAttendeeIntakeTest, EachKindKeepsItsOwnBudgetPerSender) {
  for (const DsPeerKindRow& row : kDsPeerKinds) {
    SCOPED_TRACE(row.name);
    vz::FakeClock clock(1000);
    bool time_moves = false;
    std::vector<uint32_t> waits;
    CDsAttendeeIntake intake(clock, [&](uint32_t ms) {
      waits.push_back(ms);
      if (time_moves) clock.AdvanceMs(ms);
    });
    vz::LogLineCapture log_lines;
    for (uint32_t i = 0; i < row.budget.burst; ++i) ASSERT_TRUE(Take(intake, row.kind));
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(Take(intake, row.kind));
    EXPECT_EQ(intake.Dropped(row.kind), 1000u);
    EXPECT_LE(log_lines.Count("past its budget", vz::kFileLines), vz::kBudgetedLogBurst);
    ASSERT_EQ(waits.size(), row.paced ? 1000u : 0u);
    if (row.paced) {
      EXPECT_EQ(waits.back(), row.budget.refill_ms);
      time_moves = true;
      for (int i = 0; i < 10; ++i) EXPECT_TRUE(Take(intake, row.kind));
      EXPECT_EQ(waits.size(), 1010u);
      EXPECT_EQ(intake.Dropped(row.kind), 1000u);
      time_moves = false;
    }
    for (const DsPeerKindRow& other : kDsPeerKinds) {
      if (other.kind != row.kind) {
        EXPECT_TRUE(Take(intake, other.kind)) << other.name;
      }
    }
    if (row.per_sender) {
      EXPECT_TRUE(Take(intake, row.kind, u"m2"));
    }
    clock.AdvanceMs(row.budget.refill_ms - 1);
    EXPECT_FALSE(Take(intake, row.kind));
    clock.AdvanceMs(1);
    EXPECT_TRUE(Take(intake, row.kind));
    EXPECT_FALSE(Take(intake, row.kind));
  }
}

// The records carry no sender: every roster id a command could claim leaves
// the presenter's budget as it was, and the server's own events always pass.
TEST(DsAttendeeIntakeTest, RecordsAreThePresentersAndServerEventsAlwaysPass) {
  vz::FakeClock clock(1000);
  CDsAttendeeIntake intake(clock, [](uint32_t) {});  // time stands still
  const uint32_t burst = DsPeerKindRowOf(DsPeerKind::kSharingInfo).budget.burst;
  for (uint32_t i = 0; i < burst; ++i) {
    ASSERT_TRUE(Take(intake, DsPeerKind::kSharingInfo, u"m" + std::u16string(1, static_cast<char16_t>(u'a' + i))));
  }
  EXPECT_FALSE(Take(intake, DsPeerKind::kSharingInfo, u"someone else"));
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(intake.Take(DsReceivedEvent(Kind::kStatus)));
    ASSERT_TRUE(intake.Take(DsReceivedEvent(Kind::kError)));
  }
}

}  // namespace
