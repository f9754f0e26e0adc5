// The damage watch's hold, on a made-up clock: how long drawing waits to be
// reported, and how many reports a burst makes.
#include "platform/screen/damage_hold.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/screen/screen_damage.h"

namespace vz {
namespace {

using std::chrono::milliseconds;

// A 60 Hz display frame, and the most that drawing may wait for its report
// with the watch's default hold: a quarter of that frame.
constexpr milliseconds kDisplayFrame{16};
constexpr milliseconds kMostWait = kDisplayFrame / 4;

// A drawing every millisecond for one display frame (a burst of small
// drawings), then a quiet spell, then one drawing: each is reported within a
// quarter of a frame, the burst makes a few reports rather than one each, and
// the drawing after the quiet spell goes out at once.
TEST(DamageHoldTest, WithTheDefaultHoldDrawingIsReportedInsideAFrameAndABurstMakesFewReports) {
  DamageHold hold(milliseconds(ScreenDamageOptions{}.hold_ms));
  const DamageHold::Clock::time_point start{};
  int reports = 0;
  milliseconds longest_wait{0};
  milliseconds drawn_at{-1};  // the oldest drawing not yet reported
  for (milliseconds t{0}; t <= kDisplayFrame + kMostWait; ++t) {
    if (t <= kDisplayFrame) {
      hold.Drawn();
      if (drawn_at < milliseconds(0)) drawn_at = t;
    }
    if (hold.TakeDue(start + t)) {
      ++reports;
      longest_wait = std::max(longest_wait, t - drawn_at);
      drawn_at = milliseconds(-1);
    }
  }
  EXPECT_LT(drawn_at, milliseconds(0)) << "a drawing of the burst was never reported";
  EXPECT_LE(longest_wait, kMostWait);
  EXPECT_GE(reports, 2);
  EXPECT_LE(reports, 1 + kDisplayFrame.count() / 2) << "nearly a report per drawing";
  EXPECT_LT(hold.Wait(start + kDisplayFrame * 2), DamageHold::Clock::duration::zero()) << "nothing is pending";

  const DamageHold::Clock::time_point later = start + kDisplayFrame * 3;
  hold.Drawn();
  EXPECT_EQ(hold.Wait(later), DamageHold::Clock::duration::zero());
  EXPECT_TRUE(hold.TakeDue(later));
}

}  // namespace
}  // namespace vz
