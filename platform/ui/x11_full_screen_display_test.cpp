// Full screen on a real display of two monitors with a desktop panel along
// the top of the right one (a dock that reserves its strip) and another
// program's window on it, which has the keyboard focus, with no window
// manager and under twm (no desktop conventions), openbox, metacity (keeps
// title bars on the screen), fluxbox and jwm (tool bars of their own),
// icewm (input-only windows along the screen's edges) and xfwm4 (composes
// the screen): from the first moment the window shows, its client area is
// the whole monitor it was on, nothing is stacked over it and no frame is
// around it; it takes the keyboard focus and keeps it, the screen shows it
// there, and it stays so for three seconds (what a manager does a moment
// after it mapped it); it stays a window the manager lists (task bars and
// window switching read that list); leaving gives it its place back. A
// window made full screen and normal again before it shows is a normal
// window. On the other monitor, which no output shows (a manager may not
// know it), and on the second of two Xinerama heads, the window covers that
// one, not the primary nor the pointer's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_loop.h"
#include "platform/test_requirement_testlib.h"
#include "platform/ui/display_probe.h"
#include "platform/ui/display_test_env_testlib.h"
#include "platform/ui/input_injector.h"
#include "platform/ui/window.h"
#include "platform/ui/x11_desk_testlib.h"
#include "platform/ui/x11_full_screen_watch_testlib.h"
#include "platform/ui/x11_window_manager_testlib.h"
#include "platform/ui/xvfb_testlib.h"

namespace vz {
namespace {

constexpr Rect kLeftMonitor = X11TestDesk::kLeftMonitor;
constexpr Rect kRightMonitor = X11TestDesk::kRightMonitor;
constexpr Color kColour = 0xFF2E8B57;
constexpr int kDeadlineMs = 30000;
// How long full screen must hold once it shows.
constexpr int kHoldMs = 3000;

class Painted : public WindowDelegate {
 public:
  void OnPaint(Canvas& canvas) override { canvas.FillRect({0, 0, canvas.size().width, canvas.size().height}, kColour); }
  bool OnKey(const KeyEvent& event) override {
    if (event.pressed) keys.push_back(event.keysym);
    return true;
  }
  std::vector<uint32_t> keys;
};

// The share of an area of the screen that shows the window's colour.
double ShownShare(const std::string& display, const Rect& area) {
  std::optional<Image> grab = CaptureDisplayArea(display.c_str(), area);
  if (!grab) return 0;
  int hits = 0;
  for (int y = 0; y < grab->height(); ++y)
    for (int x = 0; x < grab->width(); ++x) hits += (grab->GetPixel(x, y) | 0xFF000000) == kColour ? 1 : 0;
  return static_cast<double>(hits) / (grab->width() * grab->height());
}

// A picture of the screen for a person to look at: only when
// VZ_TEST_PICTURES names a folder.
void KeepPicture(const std::string& display, const std::string& name) {
  const char* folder = std::getenv("VZ_TEST_PICTURES");
  if (folder == nullptr || *folder == 0) return;
  if (std::optional<Image> picture = CaptureDisplayArea(display.c_str(), Rect{0, 0, 1600, 600})) {
    picture->WritePngFile(std::string(folder) + "/" + name + ".png");
  }
}

// A probe window at `bounds`, not shown yet.
std::unique_ptr<Window> MakeProbeWindow(WindowSystem& system, WindowDelegate* delegate, const Rect& bounds) {
  WindowParams params;
  params.bounds = bounds;
  params.title = "full screen probe";
  return system.CreateWindow(params, delegate);
}

// What the display tests watch of `window` made full screen over `monitor`.
FullScreenWatch WatchOver(uint64_t window, const Rect& monitor) {
  FullScreenWatch watch;
  watch.window = window;
  watch.monitor = monitor;
  watch.first_read_ms = kDeadlineMs;
  watch.watch_ms = kHoldMs;
  return watch;
}

// The parameter: the window manager, or "none".
class FullScreenDisplayTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    bool missing = false;
    if (!desk_.Start(GetParam(), kDeadlineMs, &why, &missing)) {
      if (missing) VZ_SKIP_TEST_WITHOUT(NeedsXvfbAndManager(GetParam())) << why;
      FAIL() << why;
    }
    system_ = OpenDisplayWindowSystem(desk_.display().c_str());
    ASSERT_TRUE(system_);
  }
  void TearDown() override { system_.reset(); }
  // A tiling manager (i3) gives a normal window the size and place of its
  // tile: only a full-screen window's are the program's.
  bool Tiles() const { return GetParam() == "i3"; }
  // Shown as a normal window: at its own size, or in its tile, not covering
  // the monitor.
  bool NormalSize(const X11Cover& cover) const {
    return Tiles() ? cover.client != kRightMonitor && cover.client.Width() > 0
                   : cover.client.GetSize() == kPlace.GetSize();
  }

  bool RunUntil(const std::function<bool()>& done) {
    return env_.RunUntil(loop_, [&] {
      system_->Sync();
      return done();
    }, kDeadlineMs);
  }
  std::unique_ptr<Window> MakeWindow(Painted* delegate) { return MakeProbeWindow(*system_, delegate, kPlace); }
  // Whether the window covers a monitor (the right one unless named) now,
  // nothing over it and, when `frameless`, no frame around it; what it saw
  // into `seen`.
  bool CoversNow(Window* window, bool frameless, std::string* seen, const Rect& monitor = kRightMonitor) {
    const X11Cover cover = ReadX11Cover(desk_.display(), window->NativeId());
    double shown = 0;
    bool covers = cover.viewable && cover.client == monitor && (!frameless || cover.frame == cover.client) &&
                  cover.above.empty();
    if (covers) {
      shown = ShownShare(desk_.display(), monitor);
      covers = shown == 1.0 && window->bounds() == monitor;
    }
    if (covers) return true;
    auto text = [](const Rect& r) {
      return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
             std::to_string(r.Height());
    };
    *seen = "client area " + text(cover.client) + " (viewable " + std::to_string(cover.viewable) + "), frame " +
            text(cover.frame) + ", bounds " + text(window->bounds()) + ", shown " + std::to_string(shown) + ", " +
            std::to_string(cover.above.size()) + " above";
    for (const Rect& overlap : cover.overlaps) *seen += "; covers " + text(overlap);
    return false;
  }
  // Waits until the window covers the right monitor (CoversNow), then
  // watches that it keeps covering it for kHoldMs.
  ::testing::AssertionResult CoversTheRightMonitor(Window* window, bool frameless = true) {
    std::string seen;
    if (!RunUntil([&] { return CoversNow(window, frameless, &seen); })) {
      return ::testing::AssertionFailure() << seen;
    }
    if (!env_.HoldsFor(loop_, [&] {
          system_->Sync();
          return CoversNow(window, frameless, &seen);
        }, kHoldMs)) {
      return ::testing::AssertionFailure() << "it stopped covering the monitor: " << seen;
    }
    return ::testing::AssertionSuccess();
  }

  static constexpr Rect kPlace = Rect{900, 150, 1300, 450};
  DisplayTestEnv& env_ = DisplayTestEnv::Get();
  RunLoop& loop_ = RunLoop::ForCurrentThread();
  X11TestDesk desk_;
  std::unique_ptr<WindowSystem> system_;
};

TEST_P(FullScreenDisplayTest, MadeFullScreenBeforeItShowsItCoversItsMonitorAndTakesTheKeysFromItsFirstMoment) {
  ASSERT_TRUE(desk_.FocusPlainWindow(kDeadlineMs)) << "another program's window did not get the focus";
  Painted painted;
  std::unique_ptr<Window> window = MakeWindow(&painted);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->SetFullScreen(true));
  EXPECT_EQ(window->bounds(), kRightMonitor);
  FullScreenWatcher watcher(desk_.display(), WatchOver(window->NativeId(), kRightMonitor));
  window->Show(true);
  EXPECT_EQ(watcher.Result(loop_), "");
  // The screen shows it there, once painted.
  std::string seen;
  EXPECT_TRUE(RunUntil([&] { return CoversNow(window.get(), true, &seen); })) << seen;
  KeepPicture(desk_.display(), "full-screen-" + GetParam());
  // The left monitor keeps what it showed.
  EXPECT_EQ(ShownShare(desk_.display(), kLeftMonitor), 0.0);
  // Still the manager's window: in the list it keeps of them, where it keeps one.
  if (std::optional<std::vector<uint64_t>> managed = ReadX11ClientList(desk_.display())) {
    EXPECT_NE(std::find(managed->begin(), managed->end(), window->NativeId()), managed->end())
        << "not in the manager's _NET_CLIENT_LIST";
  } else {
    EXPECT_TRUE(GetParam() == "none" || GetParam() == "twm") << "the manager keeps no _NET_CLIENT_LIST";
  }

  std::unique_ptr<InputInjector> injector = InputInjector::Open(desk_.display().c_str());
  ASSERT_TRUE(injector);
  injector->MoveTo({1200, 300});
  injector->Tap(keys::kEscape);
  injector->Sync();
  EXPECT_TRUE(RunUntil([&] { return !painted.keys.empty(); }));

  // Back at its place, at its size, on the same monitor.
  ASSERT_TRUE(window->SetFullScreen(false));
  X11Cover cover;
  EXPECT_TRUE(RunUntil([&] {
    cover = ReadX11Cover(desk_.display(), window->NativeId());
    return cover.viewable && NormalSize(cover) && kRightMonitor.Intersect(cover.client) == cover.client &&
           window->bounds() == cover.client;
  })) << cover.client.left << "," << cover.client.top << " " << cover.client.Width() << "x" << cover.client.Height();
  EXPECT_FALSE(window->IsFullScreen());
  // Framed again under a manager (jwm reads the frame hints only when it
  // maps a window: one made full screen before it showed stays unframed).
  if (GetParam() != "none" && GetParam() != "jwm") {
    EXPECT_TRUE(RunUntil([&] {
      cover = ReadX11Cover(desk_.display(), window->NativeId());
      return cover.frame != cover.client;
    })) << "no frame around it";
  }
  KeepPicture(desk_.display(), "full-screen-left-" + GetParam());
}

TEST_P(FullScreenDisplayTest, MadeFullScreenWhileShownItCoversItsMonitor) {
  Painted painted;
  std::unique_ptr<Window> window = MakeWindow(&painted);
  ASSERT_TRUE(window);
  window->Show(true);
  ASSERT_TRUE(RunUntil([&] { return ReadX11Cover(desk_.display(), window->NativeId()).viewable; }));
  ASSERT_TRUE(window->SetFullScreen(true));
  // A manager without the desktop conventions keeps the frame of a window
  // it has (twm's title bar lies above the screen's top).
  EXPECT_TRUE(CoversTheRightMonitor(window.get(), GetParam() != "twm"));
  ASSERT_TRUE(window->SetFullScreen(false));
  X11Cover cover;
  EXPECT_TRUE(RunUntil([&] {
    cover = ReadX11Cover(desk_.display(), window->NativeId());
    return cover.viewable && NormalSize(cover);
  })) << cover.client.left << "," << cover.client.top << " " << cover.client.Width() << "x" << cover.client.Height();
}

// The monitor is the one the window was mostly on, though it is not the
// primary one and the pointer is on the other (managers put a new window
// on either): the screen shows the window there from the moment it shows,
// and never on the other monitor.
TEST_P(FullScreenDisplayTest, MadeFullScreenBeforeItShowsOnTheOtherMonitorItCoversThatOne) {
  std::unique_ptr<InputInjector> injector = InputInjector::Open(desk_.display().c_str());
  ASSERT_TRUE(injector);
  injector->MoveTo({1200, 300});
  injector->Sync();
  Painted painted;
  // 650 columns on the left monitor, 100 on the right
  std::unique_ptr<Window> window = MakeProbeWindow(*system_, &painted, Rect{150, 150, 900, 450});
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->SetFullScreen(true));
  EXPECT_EQ(window->bounds(), kLeftMonitor);
  FullScreenWatcher watcher(desk_.display(), WatchOver(window->NativeId(), kLeftMonitor));
  window->Show(true);
  std::string seen;
  double elsewhere = 0;
  EXPECT_TRUE(RunUntil([&] {
    elsewhere = std::max(elsewhere, ShownShare(desk_.display(), kRightMonitor));
    return CoversNow(window.get(), true, &seen, kLeftMonitor);
  })) << seen;
  EXPECT_EQ(watcher.Result(loop_), "");
  EXPECT_EQ(elsewhere, 0.0) << "the window showed on the right monitor";
  EXPECT_EQ(ShownShare(desk_.display(), kRightMonitor), 0.0);
  KeepPicture(desk_.display(), "full-screen-other-monitor-" + GetParam());
  // It has the keys there, and leaving makes it a normal window again, the
  // manager's (which places it on a monitor it knows: xfwm4 and i3 know
  // only the one the display's output shows).
  injector->Tap(keys::kEscape);
  injector->Sync();
  EXPECT_TRUE(RunUntil([&] { return !painted.keys.empty(); }));
  ASSERT_TRUE(window->SetFullScreen(false));
  X11Cover cover;
  EXPECT_TRUE(RunUntil([&] {
    cover = ReadX11Cover(desk_.display(), window->NativeId());
    return cover.viewable && cover.client != kLeftMonitor && (GetParam() == "none" || cover.frame != cover.client);
  })) << cover.client.left << "," << cover.client.top << " " << cover.client.Width() << "x" << cover.client.Height();
}

// Made full screen and normal again before it shows: it shows as a normal
// window at its place (no full-screen state left for the manager to honour,
// not unmanaged), and can then be made full screen as any other.
TEST_P(FullScreenDisplayTest, FullScreenAndBackBeforeItShowsLeavesANormalWindow) {
  Painted painted;
  std::unique_ptr<Window> window = MakeWindow(&painted);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->SetFullScreen(true));
  ASSERT_TRUE(window->SetFullScreen(false));
  EXPECT_FALSE(window->IsFullScreen());
  EXPECT_EQ(window->bounds(), kPlace);
  window->Show(true);
  X11Cover cover;
  auto normal = [&] {
    cover = ReadX11Cover(desk_.display(), window->NativeId());
    // A manager may place it anew (openbox keeps it off the dock), but at its size.
    return cover.viewable && NormalSize(cover) && cover.client != kRightMonitor;
  };
  ASSERT_TRUE(RunUntil(normal)) << cover.client.left << "," << cover.client.top << " " << cover.client.Width() << "x"
                                << cover.client.Height();
  EXPECT_TRUE(env_.HoldsFor(loop_, [&] {
    system_->Sync();
    return normal();
  }, kHoldMs)) << cover.client.left << "," << cover.client.top << " " << cover.client.Width() << "x"
               << cover.client.Height();
  // Under a manager it is the manager's window, framed (twm, openbox, ...).
  if (GetParam() != "none") {
    EXPECT_NE(cover.frame, cover.client);
  }
  ASSERT_TRUE(window->SetFullScreen(true));
  EXPECT_TRUE(CoversTheRightMonitor(window.get(), GetParam() != "twm"));
}

// A desktop whose heads Xinerama joins (a nested server; RandR tells of the
// first head only, and a manager whose toolkit reads RandR knows no other):
// a window mostly on the second head, the pointer on the first, made full
// screen before it shows covers the second head from the moment it shows
// and never the first.
class FullScreenOnHeadsDisplayTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FullScreenOnHeadsDisplayTest, ItCoversTheHeadItWasMostlyOn) {
  const Rect first = Rect::FromXYWH(0, 0, 1024, 768);
  const Rect second = Rect::FromXYWH(1024, 0, 800, 600);
  XvfbServer server;
  std::string why;
  if (!server.StartWithHeads(&why, {first.GetSize(), second.GetSize()})) {
    if (why.find("not installed") != std::string::npos) {
      VZ_SKIP_TEST_WITHOUT(std::string(kNeedsXvfb) + ", " + NeedsPackage("xserver-xephyr")) << why;
    }
    FAIL() << why;
  }
  std::unique_ptr<X11WindowManager> manager;
  if (GetParam() != "none") {
    manager = X11WindowManager::Start(GetParam(), server.display(), kDeadlineMs, &why);
    if (!manager) {
      if (why.find("not installed") != std::string::npos) VZ_SKIP_TEST_WITHOUT(NeedsXvfbAndManager(GetParam())) << why;
      FAIL() << why;
    }
  }
  ASSERT_TRUE(WarpX11Pointer(server.display(), {300, 300}));
  std::unique_ptr<WindowSystem> system = OpenDisplayWindowSystem(server.display().c_str());
  ASSERT_TRUE(system);
  RunLoop& loop = RunLoop::ForCurrentThread();
  Painted painted;
  // 100 columns on the first head, 500 on the second
  std::unique_ptr<Window> window = MakeProbeWindow(*system, &painted, Rect::FromXYWH(second.left - 100, 100, 600, 400));
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->SetFullScreen(true));
  EXPECT_EQ(window->bounds(), second);
  FullScreenWatcher watcher(server.display(), WatchOver(window->NativeId(), second));
  window->Show(true);
  // A compositor here (xfwm4's, metacity's) knows the first head only and
  // composes nothing onto the second, whatever window lies there: the
  // second head's pixels are judged where none composes the screen.
  const bool composed = system->HasCompositor();
  double shown = 0;
  double elsewhere = 0;
  EXPECT_TRUE(DisplayTestEnv::Get().RunUntil(loop, [&] {
    system->Sync();
    elsewhere = std::max(elsewhere, ShownShare(server.display(), first));
    shown = ShownShare(server.display(), second);
    return composed ? ReadX11Cover(server.display(), window->NativeId()).viewable : shown == 1.0;
  }, kDeadlineMs)) << "shown on " << shown << " of the second head";
  EXPECT_EQ(watcher.Result(loop), "");
  elsewhere = std::max(elsewhere, ShownShare(server.display(), first));  // once a compositor drew it
  EXPECT_EQ(elsewhere, 0.0) << "the window showed on the first head";
  window.reset();
  system.reset();
}

INSTANTIATE_TEST_SUITE_P(Managers, FullScreenOnHeadsDisplayTest,
                         ::testing::Values("none", "twm", "openbox", "metacity", "fluxbox", "icewm", "xfwm4", "jwm", "i3"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Managers, FullScreenDisplayTest,
                         ::testing::Values("none", "twm", "openbox", "metacity", "fluxbox", "icewm", "xfwm4", "jwm", "i3"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace vz
