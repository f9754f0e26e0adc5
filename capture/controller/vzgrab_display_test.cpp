// libvzgrab.so loaded by name, as the sharing engine loads it, capturing the
// screen of a private X server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "capture/controller/capture_testlib.h"
#include "contracts/vz_grab_provider.h"
#include "platform/load_following_deadline_testlib.h"
#include "platform/module_loader.h"
#include "platform/platform_log_sink_testlib.h"
#include "platform/screen/display_changes.h"
#include "platform/scoped_environment_testlib.h"
#include "platform/screen/x11_test_windows_testlib.h"
#include "platform/test_requirement_testlib.h"
#include "platform/ui/display_probe.h"
#include "platform/ui/window.h"
#include "platform/ui/x11_root_paint_testlib.h"
#include "platform/ui/xvfb_testlib.h"

namespace {

using capture_test::RecordingSink;
using capture_test::ServeUntil;

// Fixture sharing one private X server across the whole suite; each test points DISPLAY at it and
// gets the library's create and release entry points, and every test is skipped with the reason
// kept in why_ when the server did not start.
class VzGrabDisplayTest : public ::testing::Test {
 protected:
  // Runs once for the suite; on failure server_ is left null so that SetUp skips, and why_ keeps
  // the reason.
  static void SetUpTestSuite() {
    server_ = new vz::XvfbServer;
    if (!server_->Start(&why_)) {
      delete server_;
      server_ = nullptr;
    }
  }
  // Ends the server after the last test; deleting null, when it never started, does nothing.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Runs before each test: skips without a server, sets DISPLAY for this test alone and loads the
  // module on first use.
  void SetUp() override {
    if (server_ == nullptr) VZ_SKIP_TEST_WITHOUT(vz::kNeedsXvfb) << why_;
    // The scoped variable restores DISPLAY when the fixture is destroyed after the test.
    display_ = std::make_unique<vz::ScopedEnvironmentVariable>("DISPLAY", server_->display().c_str());
    // module_ is static, so the load happens once per process and later tests reuse the handle.
    if (module_ == nullptr) {
      vz::ModuleLoad load = vz::LoadModule("vzgrab");
      ASSERT_NE(load.module, nullptr) << load.error.reason;
      module_ = load.module;  // never unloaded, as the engine never unloads it
    }
    // The entry points are looked up by ordinal: ordinal 1 is cast to the create function, ordinal
    // 2 to the release function.
    create_ = reinterpret_cast<DSCreateCaptureFn>(vz::GetModuleOrdinal(module_, 1));
    release_ = reinterpret_cast<DSReleaseCaptureFn>(vz::GetModuleOrdinal(module_, 2));
    // A fatal failure in SetUp keeps gtest from running the test body.
    ASSERT_NE(create_, nullptr);
    ASSERT_NE(release_, nullptr);
  }

  // Starts capture of the first monitor and serves until its whole picture
  // arrived.
  IVzGrabProvider* StartOnFirstMonitor() {
    // The recording sink receives the provider's sharing infos and screen boxes; a null provider
    // is handed back for the caller's ASSERT.
    IVzGrabProvider* provider = create_(&sink_);
    if (provider == nullptr) return nullptr;
    // EXPECT rather than ASSERT lets the function go on, so the caller still gets the provider to
    // release.
    EXPECT_EQ(provider->StartCapture(nullptr, 2), 1);
    MonitorList* list = provider->GetMonitorList();
    EXPECT_GE(list->Count, 1);
    EXPECT_EQ(provider->ShareMonitor(&list->Monitors[0], 1), 1);
    // Each pass asks for a round at once instead of waiting for the time-out, and serving the loop
    // lets the hand-over deliver boxes to the sink; the first box counts as the whole picture.
    EXPECT_TRUE(ServeUntil(loop_, [&] {
      provider->CaptureNow();
      return !sink_.screens.empty();
    }));
    return provider;
  }

  // Static so that the server and its reason outlive single tests; they are defined outside the
  // class below.
  static vz::XvfbServer* server_;
  static std::string why_;
  // Loop on which the sink's records arrive; the tests serve it with ServeUntil or RunUntilIdle.
  vz::RunLoop loop_{vz::SystemClock()};
  std::unique_ptr<vz::ScopedEnvironmentVariable> display_;
  static vz::ModuleHandle module_;
  DSCreateCaptureFn create_ = nullptr;
  DSReleaseCaptureFn release_ = nullptr;
  RecordingSink sink_;
};

vz::XvfbServer* VzGrabDisplayTest::server_ = nullptr;
std::string VzGrabDisplayTest::why_;
vz::ModuleHandle VzGrabDisplayTest::module_ = nullptr;

// The root is blacked first so that, after the first whole picture, the only change is the green
// rectangle.
TEST_F(VzGrabDisplayTest, ARectangleDrawnOnTheRootArrivesAsOneBoxWithItsPixels) {
  ASSERT_TRUE(vz::FillRootRectangle(server_->display(), 0, 0, 1280, 1024, 0x000000));
  IVzGrabProvider* provider = StartOnFirstMonitor();
  ASSERT_NE(provider, nullptr);
  ASSERT_FALSE(sink_.infos.empty());
  // The first box covers the whole 1280 by 1024 monitor.
  EXPECT_EQ(sink_.infos[0]->Monitors[0].Rect.right, 1280);
  EXPECT_EQ(sink_.screens[0].dirty.right, 1280);
  EXPECT_EQ(sink_.screens[0].dirty.bottom, 1024);

  // Boxes already recorded; the next one is the change made by the fill below.
  const size_t before = sink_.screens.size();
  ASSERT_TRUE(vz::FillRootRectangle(server_->display(), 100, 200, 40, 30, 0x00FF00));
  ASSERT_TRUE(ServeUntil(loop_, [&] {
    provider->CaptureNow();
    return sink_.screens.size() > before;
  }));
  const capture_test::ScreenEvent& change = sink_.screens[before];
  // The box may be grown round the change, so only containment of the 40 by 30 rectangle is
  // checked.
  EXPECT_LE(change.dirty.left, 100);
  EXPECT_LE(change.dirty.top, 200);
  EXPECT_GE(change.dirty.right, 140);
  EXPECT_GE(change.dirty.bottom, 230);
  // Pixels are packed row by row across the box width, four bytes each; for x 100, y 200 in a box
  // starting at (96,192) with width 64 the offset is ((200-192)*64+(100-96))*4 = 2064.
  const int width = change.dirty.right - change.dirty.left;
  int wrong = 0;
  for (int y = 200; y < 230; ++y) {
    for (int x = 100; x < 140; ++x) {
      const size_t at = (static_cast<size_t>(y - change.dirty.top) * width + (x - change.dirty.left)) * 4;
      // Green 0x00FF00 arrives as bytes 0x00, 0xFF, 0x00 in B, G, R order; the fourth byte is not
      // checked.
      if (change.pixels[at] != 0x00 || change.pixels[at + 1] != 0xFF || change.pixels[at + 2] != 0x00) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // The sink records whether any callback arrived off the loop's thread.
  EXPECT_FALSE(sink_.wrong_thread);
  EXPECT_EQ(release_(provider), 1);
}

TEST_F(VzGrabDisplayTest, ASharedWindowArrivesWithItsCoveredPartInTheHeaderColour) {
  auto windows = vz::X11TestWindows::Open(server_->display());
  ASSERT_NE(windows, nullptr);
  // Window at (100,100), 300 by 200, so its box is expected at (100,100)-(400,300).
  const uint64_t shared = windows->Create(100, 100, 300, 200, 0x2080C0, 4242);
  const uint64_t other = windows->Create(300, 250, 200, 200, 0xC04020, 4343);
  windows->PublishStacking({shared, other});

  IVzGrabProvider* provider = create_(&sink_);
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(provider->StartCapture(nullptr, 2), 1);
  ApplicationList* list = provider->GetWindowList();
  ApplicationInfo* record = nullptr;
  // Finds the record whose handle matches the created window; the last match wins.
  for (int i = 0; i < list->Count; ++i) {
    if (list->Applications[i].Window == static_cast<VzWindowHandle>(shared)) record = &list->Applications[i];
  }
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(provider->ShareWindow(record, 1), 1);
  ASSERT_TRUE(ServeUntil(loop_, [&] {
    provider->CaptureNow();
    return !sink_.screens.empty();
  }));
  ASSERT_FALSE(sink_.infos.empty());
  // Window sharing reports IsDesktopSharing 0 and one application.
  EXPECT_EQ(sink_.infos.back()->IsDesktopSharing, 0);
  EXPECT_EQ(sink_.infos.back()->ApplicationCount, 1);
  const capture_test::ScreenEvent& box = sink_.screens[0];
  EXPECT_EQ(box.dirty.left, 100);
  EXPECT_EQ(box.dirty.top, 100);
  EXPECT_EQ(box.dirty.right, 400);
  EXPECT_EQ(box.dirty.bottom, 300);
  const int width = box.dirty.right - box.dirty.left;
  auto at = [&](int x, int y) {  // screen coordinates; B, G, R of the sent pixel
    const size_t i = (static_cast<size_t>(y - box.dirty.top) * width + (x - box.dirty.left)) * 4;
    return static_cast<uint32_t>(box.pixels[i] | box.pixels[i + 1] << 8 | box.pixels[i + 2] << 16);
  };
  // Uncovered points keep the window colour; (300,249) lies just above the other window's top
  // edge.
  EXPECT_EQ(at(100, 100), 0x2080C0u);
  EXPECT_EQ(at(300, 249), 0x2080C0u);
  // From (300,250) the other window lies over the shared one, and the covered pixels arrive in the
  // header colour rather than that window's colour.
  EXPECT_EQ(at(300, 250), 0xFF8400u);  // covered: the header colour 0x0084FF as B, G, R
  EXPECT_EQ(at(399, 299), 0xFF8400u);
  EXPECT_EQ(release_(provider), 1);
}

// What an attendee rebuilds of monitor 1 from the records, as the sharing
// engine does: a sharing info keeps the frame of a monitor it names and
// greys it outside the shared rectangle (drops it when it names none); a
// box is drawn where it says.
struct AttendeeFrame {
  static constexpr uint32_t kGrey = 0x606060;
  // shown follows MonitorCount alone; with an empty SharedRect no pixel lies inside it, so the
  // whole frame turns grey.
  void Info(const SharingInfo& info) {
    shown = info.MonitorCount > 0;
    const VzRect& r = info.SharedRect;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (!(x >= r.left && x < r.right && y >= r.top && y < r.bottom)) pixels[y * kWidth + x] = kGrey;
  }
  // The B, G, R bytes are combined into 0xRRGGBB values so that they compare directly with kBlue
  // and kGrey.
  void Box(const capture_test::ScreenEvent& box) {
    const int width = box.dirty.right - box.dirty.left;
    for (int y = box.dirty.top; y < box.dirty.bottom; ++y)
      for (int x = box.dirty.left; x < box.dirty.right; ++x) {
        const uint8_t* p = &box.pixels[(static_cast<size_t>(y - box.dirty.top) * width + (x - box.dirty.left)) * 4];
        pixels[y * kWidth + x] = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
      }
  }
  uint32_t At(int x, int y) const { return pixels[y * kWidth + x]; }
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 1024;
  bool shown = false;
  // Starts all grey, as a frame where nothing has arrived yet.
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, kGrey);
};

TEST_F(VzGrabDisplayTest, ASharedWindowMinimisedOrClosedIsShownGreyAndItsBorderGoes) {
  ASSERT_TRUE(vz::FillRootRectangle(server_->display(), 0, 0, 1280, 1024, 0x000000));
  // The border frames are real windows of this thread's window system.
  std::unique_ptr<vz::WindowSystem> system = vz::OpenDisplayWindowSystem(server_->display().c_str());
  // The border frames need a window system current on this thread; SetCurrent(nullptr) at the end
  // undoes it.
  ASSERT_TRUE(system);
  vz::WindowSystem::SetCurrent(system.get());
  // Collects the platform log so that the test can check no X error was logged.
  vz::CapturedPlatformLog log;
  auto windows = vz::X11TestWindows::Open(server_->display());
  ASSERT_NE(windows, nullptr);
  constexpr uint32_t kBlue = 0x2080C0;
  const uint64_t shared = windows->Create(100, 100, 300, 200, kBlue, 4242);
  windows->PublishStacking({shared});
  AttendeeFrame attendee;
  // Each record is replayed into the attendee frame as it arrives, so the frame holds the latest
  // state.
  sink_.on_info = [&] { attendee.Info(*sink_.infos.back()); };
  sink_.on_screen = [&] { attendee.Box(sink_.screens.back()); };
  // Sync flushes the window system's requests before listing, so a border just mapped or unmapped
  // is seen.
  auto border_shown = [&] {
    system->Sync();
    for (const vz::DisplayWindowInfo& w : vz::ListDisplayWindows(server_->display().c_str()))
      if (w.title == "VELZAR_INDICATORFRAME" && w.viewable) return true;
    return false;
  };

  IVzGrabProvider* provider = create_(&sink_);
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(provider->StartCapture(nullptr, 2), 1);
  ApplicationList* list = provider->GetWindowList();
  ApplicationInfo* record = nullptr;
  for (int i = 0; i < list->Count; ++i)
    if (list->Applications[i].Window == static_cast<VzWindowHandle>(shared)) record = &list->Applications[i];
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(provider->ShareWindow(record, 1), 1);
  // The window counts as shown when its centre is blue, a point just outside its top-left corner
  // is grey and the border is viewable, all at once.
  auto shows_window = [&] {
    provider->CaptureNow();
    return attendee.shown && attendee.At(250, 200) == kBlue && attendee.At(99, 99) == AttendeeFrame::kGrey &&
           border_shown();
  };
  ASSERT_TRUE(ServeUntil(loop_, shows_window));
  // Nothing of the window, a grey monitor kept, and no border.
  auto shows_nothing = [&] {
    provider->CaptureNow();
    // The monitor is still shown, but the window's centre is grey and no border is viewable.
    return attendee.shown && attendee.At(250, 200) == AttendeeFrame::kGrey && !border_shown();
  };

  windows->Minimize(shared);  // a manager keeps it in its list, hidden
  EXPECT_TRUE(ServeUntil(loop_, shows_nothing));
  // An empty SharedRect with one monitor is what greys the whole monitor in Info.
  EXPECT_EQ(sink_.infos.back()->SharedRect.right, 0);
  EXPECT_EQ(sink_.infos.back()->MonitorCount, 1);
  // Restoring must bring back the picture and the border without sharing again.
  windows->Restore(shared);
  EXPECT_TRUE(ServeUntil(loop_, shows_window));

  windows->Destroy(shared);
  // The stacking is emptied so that the list no longer names the destroyed window.
  windows->PublishStacking({});
  EXPECT_TRUE(ServeUntil(loop_, shows_nothing));
  const SharingInfo& last = *sink_.infos.back();
  EXPECT_EQ(last.MonitorCount, 1);
  EXPECT_EQ(last.SharedRect.right, 0);
  // The record of the window that went still says what was shared (the
  // sharing window decides from it whether anything is).
  EXPECT_EQ(last.ApplicationCount, 1);
  // Asking to stack below a window that is gone is no error of the connection.
  EXPECT_FALSE(log.Has({"X error"}));
  EXPECT_EQ(release_(provider), 1);
  vz::WindowSystem::SetCurrent(nullptr);
}

// StopCapture must not wait for a hand-over that the test never serves.
TEST_F(VzGrabDisplayTest, StopCaptureReturnsPromptlyWhileAHandOverWaits) {
  IVzGrabProvider* provider = StartOnFirstMonitor();
  ASSERT_NE(provider, nullptr);
  const size_t before = sink_.screens.size();
  ASSERT_TRUE(vz::FillRootRectangle(server_->display(), 500, 500, 64, 64, 0xFF0000));
  provider->CaptureNow();
  // The loop is not served: the round's hand-over waits for it.
  vz::LoadFollowingDeadline stop_limit(30000);
  EXPECT_EQ(provider->StopCapture(), 1);
  // Waiting for the hand-over would never end; a loaded machine may still
  // take a while, which the limit follows.
  EXPECT_FALSE(stop_limit.Passed());
  // Serving the loop after the stop delivers nothing, so the box count stays at its value from
  // before the fill.
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.screens.size(), before);
  EXPECT_EQ(release_(provider), 1);
}

// Watches the server for display changes without the library.
TEST_F(VzGrabDisplayTest, AModeSetOfTheServerIsReportedAsADisplayChange) {
  int changes = 0;
  auto watch = vz::WatchDisplayChanges(loop_, server_->display(), [&changes] { ++changes; });
  ASSERT_NE(watch, nullptr);
  // Serving before any mode set shows that starting the watch reports nothing.
  loop_.RunUntilIdle();
  EXPECT_EQ(changes, 0);
  // A smaller mode on the monitor, then back.
  if (!vz::SetScreenSize(server_->display(), 1024, 768)) {
    VZ_SKIP_TEST_WITHOUT(vz::kNeedsScreenResize) << "the X server keeps its mode";
  }
  EXPECT_TRUE(ServeUntil(loop_, [&] { return changes > 0; }));
  // The restore must add at least one change beyond this count.
  const int after_first = changes;
  ASSERT_TRUE(vz::SetScreenSize(server_->display(), 1280, 1024));
  EXPECT_TRUE(ServeUntil(loop_, [&] { return changes > after_first; }));
}

TEST_F(VzGrabDisplayTest, AModeChangeRebuildsTheCaptureWithTheNewMonitorSize) {
  IVzGrabProvider* provider = StartOnFirstMonitor();
  ASSERT_NE(provider, nullptr);
  // Only records after these counts are looked at.
  const size_t infos = sink_.infos.size();
  const size_t screens = sink_.screens.size();
  if (!vz::SetScreenSize(server_->display(), 1024, 768)) {
    VZ_SKIP_TEST_WITHOUT(vz::kNeedsScreenResize) << "the X server keeps its mode";
  }
  // Rounds go on until a sharing info names a monitor 1024 wide.
  EXPECT_TRUE(ServeUntil(loop_, [&] {
    provider->CaptureNow();
    return sink_.infos.size() > infos && sink_.infos.back()->Monitors[0].Rect.right == 1024;
  }));
  // The refresh that follows the rebuild sends the whole new monitor (it may
  // have arrived with the sharing info already).
  EXPECT_TRUE(ServeUntil(loop_, [&] {
    provider->CaptureNow();
    // Only boxes after the mode set are searched, for one from x 0 to x 1024.
    for (size_t i = screens; i < sink_.screens.size(); ++i) {
      if (sink_.screens[i].dirty.right == 1024 && sink_.screens[i].dirty.left == 0) return true;
    }
    return false;
  }));
  // Back to 1280 by 1024, the size the other tests expect.
  EXPECT_TRUE(vz::SetScreenSize(server_->display(), 1280, 1024));
  EXPECT_TRUE(ServeUntil(loop_, [&] {
    provider->CaptureNow();
    return sink_.infos.back()->Monitors[0].Rect.right == 1280;
  }));
  EXPECT_EQ(release_(provider), 1);
}

// While one provider exists, a second create returns null; release returns 0 for null and 1 for
// the live provider.
TEST_F(VzGrabDisplayTest, TheLibraryRefusesASecondInstance) {
  IVzGrabProvider* provider = create_(&sink_);
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(create_(&sink_), nullptr);
  EXPECT_EQ(release_(nullptr), 0);
  EXPECT_EQ(release_(provider), 1);
}

}  // namespace
