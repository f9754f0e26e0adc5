/*
 * Tests CCaptureScreens on a 2000×1000 screen double split into two 1000×1000 monitors, at x 0 and
 * x 1000, filled with one grey. ShareWindow installs the window list, refreshes the monitor set
 * and shares one window; it must run before InitScreen. Settings requests full compares, so a
 * round finds every change whether or not damage was reported. The cases cover a grabber built
 * only on the monitor a window meets, a setup with nothing shared, covered pixels sent in the
 * header colour, and a shared window that is minimised, restored or closed.
 */
#include "capture/monitors/capture_screens.h"

#include <gtest/gtest.h>

#include "capture/monitors/capture_testlib.h"
#include "common/log_capture_testlib.h"

namespace {

using capture_test::Monitor;
using capture_test::RecordingSender;
using capture_test::Window;

// The same process id is given to the monitor set and to the region controller.
constexpr int32_t kOwnPid = 4242;

class CaptureScreensTest : public ::testing::Test {
 protected:
  CaptureScreensTest() : screen_(2000, 1000), monitors_(kOwnPid), regions_(kOwnPid), screens_(monitors_, regions_) {
    screen_.SetMonitors({Monitor({0, 0, 1000, 1000}, "A", true), Monitor({1000, 0, 1000, 1000}, "B")});
    screen_.Fill({0, 0, 2000, 1000}, 0xFF202020);
    monitors_.Reset(&screen_);
  }
  void ShareWindow(std::vector<vz::ScreenWindow> windows, VzWindowHandle window) {
    windows_ = std::move(windows);
    screen_.SetWindows(windows_);
    monitors_.RefreshWindows(screen_);
    ASSERT_EQ(monitors_.ShareWindow(window, 1, &screen_), 1);
  }
  CaptureRoundSettings Settings() {
    CaptureRoundSettings settings;
    settings.full_compare = true;
    settings.capture_mode = 2;
    return settings;
  }

  vz::ScreenDouble screen_;
  CMultiMonitor monitors_;
  CSharingRgnController regions_;
  CCaptureScreens screens_;
  std::vector<vz::ScreenWindow> windows_;
  RecordingSender sender_;
  // No window counts as the test's own.
  IsOwnWindowFn is_own_ = [](VzWindowHandle) { return false; };
};

TEST_F(CaptureScreensTest, ASharedWindowGetsAGrabberOnTheMonitorsItMeetsOnly) {
  // Window bounds are x, y, width, height, so this window spans x 1100–1500 and y 100–400, on the
  // second monitor only.
  ShareWindow({Window(0x10, {1100, 100, 400, 300}, 5)}, 0x10);
  int width = 0, height = 0;
  ASSERT_TRUE(screens_.InitScreen(screen_, is_own_, &width, &height));
  // The reported size is that of the monitor holding the grabber, not of the window.
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 1000);
  MonitorInfo captured[17];
  ASSERT_EQ(monitors_.CapturedMonitors(captured, 17), 1);
  EXPECT_EQ(captured[0].MonitorId, 2);
  const VzRect box = monitors_.SharedBox();
  EXPECT_EQ(box.left, 1100);
  EXPECT_EQ(box.bottom, 400);

  // The full refresh sends the window's area only.
  EXPECT_TRUE(screens_.DumpAllScreens(0xff0084ff, sender_));
  ASSERT_EQ(sender_.sent_.size(), 1u);
  // The box is in monitor coordinates: 1100 − 1000 = 100 and 1500 − 1000 = 500.
  EXPECT_EQ(sender_.sent_[0].box.left, 100);
  EXPECT_EQ(sender_.sent_[0].box.right, 500);
  screens_.EndScreen();
  // EndScreen leaves no captured monitor.
  EXPECT_EQ(monitors_.CapturedMonitors(captured, 17), 0);
}

TEST_F(CaptureScreensTest, NothingSharedOnAnyMonitorBuildsNoGrabberAndSendsNothing) {
  std::vector<vz::ScreenWindow> windows{Window(0x10, {100, 100, 400, 300}, 5)};
  // A minimised shared window gives an empty shared area, so no monitor qualifies.
  windows[0].minimized = true;
  ShareWindow(windows, 0x10);
  vz::LogLineCapture log;
  EXPECT_FALSE(screens_.InitScreen(screen_, is_own_, nullptr, nullptr));
  EXPECT_TRUE(log.Has("nMaxScreenCX: 0 nMaxScreenCY=0"));
  EXPECT_TRUE(monitors_.grabbers().empty());
  // With no grabbers and no change in the regions, the round reports no change rather than a
  // visual change.
  EXPECT_EQ(screens_.CheckSharedScreenData(screen_, is_own_, Settings(), sender_), CaptureRoundResult::kNoChange);
  EXPECT_FALSE(screens_.DumpAllScreens(0xff0084ff, sender_));
  EXPECT_TRUE(sender_.sent_.empty());
}

TEST_F(CaptureScreensTest, ARoundSendsTheCoveredPartInTheHeaderColour) {
  // The second window covers the first from (300, 300) to (500, 400), so that part of the shared
  // area is covered.
  ShareWindow({Window(0x10, {100, 100, 400, 300}, 5), Window(0x20, {300, 300, 400, 400}, 6)}, 0x10);
  ASSERT_TRUE(screens_.InitScreen(screen_, is_own_, nullptr, nullptr));
  screens_.DumpAllScreens(0xff0084ff, sender_);
  sender_.sent_.clear();

  // The fill spans x 250–450 and y 250–350; its pixels at x and y of 300 or more lie under the
  // other window.
  screen_.Fill({250, 250, 200, 100}, 0xFF00C000);  // half visible, half under the other window
  ASSERT_EQ(screens_.CheckSharedScreenData(screen_, is_own_, Settings(), sender_), CaptureRoundResult::kChanged);
  ASSERT_EQ(sender_.sent_.size(), 1u);
  const RecordingSender::Sent& sent = sender_.sent_[0];
  auto at = [&](int x, int y) { return sent.At(x - sent.box.left, y - sent.box.top); };
  EXPECT_EQ(at(299, 299), 0xFF00C000u);
  EXPECT_EQ(at(300, 299), 0xFF00C000u);
  EXPECT_EQ(at(299, 300), 0xFF00C000u);
  // Covered pixels come back as the header-colour value, not the green that was drawn.
  EXPECT_EQ(at(300, 300), 0x00FF8400u);
  EXPECT_EQ(at(449, 349), 0x00FF8400u);
  // Nothing has changed since the last round.
  EXPECT_EQ(screens_.CheckSharedScreenData(screen_, is_own_, Settings(), sender_), CaptureRoundResult::kNoChange);

  // Moving the covering window changes the covered region, so the round stops at the visual-change
  // test and sends nothing more.
  windows_[1].bounds.x = 600;  // the other window moves away
  screen_.SetWindows(windows_);
  EXPECT_EQ(screens_.CheckSharedScreenData(screen_, is_own_, Settings(), sender_), CaptureRoundResult::kVisualChange);
  EXPECT_EQ(sender_.sent_.size(), 1u);
}

TEST_F(CaptureScreensTest, ASharedWindowMinimisedOrClosedLeavesItsMonitorNamedWithNothingShared) {
  ShareWindow({Window(0x10, {1100, 100, 400, 300}, 5)}, 0x10);
  MonitorInfo named[17];
  // Ending and rebuilding is what a visual change leads to.
  auto rebuild = [&] {  // what a visual change leads to
    screens_.EndScreen();
    return screens_.InitScreen(screen_, is_own_, nullptr, nullptr);
  };
  ASSERT_TRUE(rebuild());
  ASSERT_EQ(monitors_.SharingInfoMonitors(named, 17), 1);
  EXPECT_FALSE(monitors_.SharedWindowMoved(screen_));

  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "minimised");
    std::vector<vz::ScreenWindow> now = windows_;
    if (closed) now.clear();
    else now[0].minimized = true;
    screen_.SetWindows(now);
    // The indicators learn it (the window has no rectangle), once.
    EXPECT_TRUE(monitors_.SharedWindowMoved(screen_));
    // The change is reported only once.
    EXPECT_FALSE(monitors_.SharedWindowMoved(screen_));
    EXPECT_EQ(monitors_.SharedApplications()[0].Rect.right, 0);
    EXPECT_EQ(screens_.CheckSharedScreenData(screen_, is_own_, Settings(), sender_), CaptureRoundResult::kVisualChange);
    // Nothing is shared any more, so the rebuild builds no grabber and fails.
    EXPECT_FALSE(rebuild());
    EXPECT_TRUE(monitors_.SharedRegion().IsEmpty());
    EXPECT_EQ(monitors_.SharedBox().right, 0);
    // The monitor stays named (shown all outside the shared area), not dropped.
    ASSERT_EQ(monitors_.SharingInfoMonitors(named, 17), 1);
    EXPECT_EQ(named[0].MonitorId, 2);
    // A closed window cannot be restored, so the loop ends here.
    if (closed) break;
    screen_.SetWindows(windows_);  // restored
    EXPECT_TRUE(monitors_.SharedWindowMoved(screen_));
    EXPECT_EQ(monitors_.SharedApplications()[0].Rect.left, 1100);
    EXPECT_TRUE(rebuild());
  }
  // A new choice forgets the monitors named for the old one.
  EXPECT_EQ(monitors_.ShareWindow(0x99, 1, &screen_), 0);
  EXPECT_EQ(monitors_.SharingInfoMonitors(named, 17), 0);
}

}  // namespace
