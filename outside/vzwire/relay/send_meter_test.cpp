#include "outside/vzwire/relay/send_meter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vzrelay {
namespace {

constexpr uint64_t kStart = 100000;

MemberMessageKind KindAt(size_t at) { return static_cast<MemberMessageKind>(at); }

// Every kind of both roles: its message burst passes and the next message
// does not; the credential's other kinds are untouched by it; one refill
// later exactly what it earns passes. Then its bytes: the whole byte burst in
// one message, and after it nothing until one unit has come back, which
// lets one unit's worth through and not a byte more.
TEST(SendMeterTest, EachKindHasItsOwnBudgetOfMessagesAndBytesThatComesBackUnitByUnit) {
  for (const bool presenter : {false, true}) {
    for (size_t at = 0; at < kMemberMessageKindCount; ++at) {
      const MemberMessageKind kind = KindAt(at);
      SCOPED_TRACE(std::string(presenter ? "presenter " : "attendee ") + MemberMessageKindName(kind));
      const SendBudget& budget = SendBudgetOf(presenter, kind);
      // The smallest messages meet the message budget first.
      ASSERT_GE(budget.units.burst, budget.messages.burst);
      SendMeter meter;
      const std::string me = "meeting/roster/role";
      uint64_t now = kStart;
      for (uint32_t i = 0; i < budget.messages.burst; ++i) ASSERT_TRUE(meter.Take(me, presenter, kind, 1, now)) << i;
      EXPECT_FALSE(meter.Take(me, presenter, kind, 1, now));
      for (size_t other = 0; other < kMemberMessageKindCount; ++other) {
        if (other != at) {
          EXPECT_TRUE(meter.Take(me, presenter, KindAt(other), 1, now)) << other;
        }
      }
      EXPECT_TRUE(meter.Take("another member", presenter, kind, 1, now));
      now += budget.messages.refill_ms - 1;
      EXPECT_FALSE(meter.Take(me, presenter, kind, 1, now));
      now += 1;
      for (uint32_t i = 0; i < budget.messages.per_refill; ++i) EXPECT_TRUE(meter.Take(me, presenter, kind, 1, now));
      EXPECT_FALSE(meter.Take(me, presenter, kind, 1, now));

      // Bytes, with messages to spare: the whole byte burst in one message;
      // one refill later, what it earned and not a unit more.
      ASSERT_GE(budget.messages.burst, 3u);
      SendMeter bytes;
      const size_t burst_bytes = size_t{budget.units.burst} * kMeterUnitBytes;
      ASSERT_TRUE(bytes.Take(me, presenter, kind, burst_bytes - kMeterUnitBytes + 1, now));
      now += budget.units.refill_ms;
      const size_t refill_bytes = size_t{budget.units.per_refill} * kMeterUnitBytes;
      EXPECT_FALSE(bytes.Take(me, presenter, kind, refill_bytes + 1, now));
      EXPECT_TRUE(bytes.Take(me, presenter, kind, refill_bytes, now));
    }
  }
}

// A flood spends its own credential's budget only: another meeting's member
// of the same roster id and role, and the same roster id in the other role,
// are whole; and the table keeps only credentials with a budget spent.
TEST(SendMeterTest, AFloodSpendsItsOwnCredentialsBudgetOnly) {
  SendMeter meter;
  const MemberMessageKind kind = MemberMessageKind::kCommandAnnotation;
  const SendBudget& budget = SendBudgetOf(false, kind);
  uint64_t now = kStart;
  uint32_t passed = 0;
  for (int i = 0; i < 100000; ++i) passed += meter.Take("m1/mallory/A", false, kind, 100, now);
  EXPECT_EQ(passed, budget.messages.burst);
  for (uint32_t i = 0; i < budget.messages.burst; ++i) {
    EXPECT_TRUE(meter.Take("m2/mallory/A", false, kind, 100, now)) << i;
    EXPECT_TRUE(meter.Take("m1/mallory/P", true, kind, 100, now)) << i;
  }
  // Thousands of one-off credentials: kept only while spent in part.
  now += 3600 * 1000;
  for (int i = 0; i < 5000; ++i) meter.Take("one-off " + std::to_string(i), false, MemberMessageKind::kText, 1, now + i * 1000);
  EXPECT_LT(meter.Kept(), 300u);
}

// A video member may send the top level with its margin, a key frame's
// bytes at once, and no more.
TEST(SendMeterTest, MediaIsMeteredToWhatAVideoStreamMaySend) {
  const SendBudget& media = SendBudgetOf(false, MemberMessageKind::kMedia);
  const uint64_t bytes_a_second = 1000 * uint64_t{media.units.per_refill} * kMeterUnitBytes / media.units.refill_ms;
  const uint64_t stream = kVideoTopLevelBitsPerSecond * (100 + kVideoRepairMarginPercent) / 100 / 8;
  EXPECT_GE(bytes_a_second, stream * 99 / 100);
  EXPECT_LE(bytes_a_second, stream * 11 / 10);

  SendMeter meter;
  const size_t packet = 1200;
  size_t sent = 0;
  uint64_t now = kStart;
  while (meter.Take("m/cam/A", false, MemberMessageKind::kMedia, packet, now)) sent += packet;
  EXPECT_GE(sent, kVideoKeyFrameBurstSeconds * stream * 9 / 10);  // a key frame passes at once
  // Then a second's worth a second, in packets as they come.
  size_t second = 0;
  for (int ms = 1; ms <= 1000; ++ms) {
    while (meter.Take("m/cam/A", false, MemberMessageKind::kMedia, packet, now + ms)) second += packet;
  }
  EXPECT_GE(second, stream * 9 / 10);
  EXPECT_LE(second, stream * 12 / 10);
}

}  // namespace
}  // namespace vzrelay
