// The damage watch against the test program's private X server.
// gtest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/load_following_deadline_testlib.h"
#include "platform/screen/screen_damage.h"
#include "platform/test_requirement_testlib.h"
#include "platform/ui/display_test_env_testlib.h"
#include "platform/ui/xvfb_testlib.h"

#include <X11/Xlib.h>

namespace vz {
namespace {

void Draw(Display* display, int x, int y, int w, int h, unsigned long rgb) {
  Window root = DefaultRootWindow(display);
  GC gc = XCreateGC(display, root, 0, nullptr);
  XSetSubwindowMode(display, gc, IncludeInferiors);
  XSetForeground(display, gc, rgb);
  XFillRectangle(display, root, gc, x, y, w, h);
  XFreeGC(display, gc);
  XSync(display, False);
}

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ScreenDamageWatchTest, DrawingInTheAreaReportsAndASecondReportWaitsForTheHold) {
  DisplayTestEnv& env = DisplayTestEnv::Get();
  if (!env.available()) VZ_SKIP_TEST_WITHOUT(vz::kNeedsXvfb) << env.why();
  Display* client = XOpenDisplay(env.display().c_str());
  ASSERT_NE(client, nullptr);
  std::atomic<int> calls{0};
  // A hold no test run reaches: the second report must stay held.
  auto watch = WatchScreenDamage({env.display(), 600000}, [&calls] { calls.fetch_add(1); });
  ASSERT_NE(watch, nullptr);
  watch->SetArea({{100, 100, 50, 50}});
  Draw(client, 110, 110, 10, 10, 0x00FF00);
  EXPECT_TRUE(WaitFor([&] { return calls.load() == 1; }));
  Draw(client, 120, 120, 10, 10, 0xFF0000);
  Draw(client, 0, 0, 10, 10, 0x0000FF);
  // Ends at once although a report is held back.
  vz::LoadFollowingDeadline limit(30000);
  const uint64_t reports = watch->reports();
  watch.reset();
  EXPECT_FALSE(limit.Passed());
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(reports, 1u);
  XCloseDisplay(client);
}

// On a server of the test's own (the shared one repaints its root where
// the windows of programs that went were, whenever the server gets to it):
// a client that draws, and a watch over the area 200,200 300x300 that
// counts its calls.
class ScreenDamageOwnServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!server_.Start(&why)) VZ_SKIP_TEST_WITHOUT(vz::kNeedsXvfb) << why;
    client = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override {
    if (client != nullptr) XCloseDisplay(client);
  }
  std::unique_ptr<ScreenDamageWatch> Watch(int hold_ms) {
    auto watch = WatchScreenDamage({server_.display(), hold_ms}, [this] { calls.fetch_add(1); });
    if (watch) watch->SetArea({{200, 200, 300, 300}});
    return watch;
  }

  XvfbServer server_;
  Display* client = nullptr;
  std::atomic<int> calls{0};
};

// The report hands over where the drawing met the area, and only that:
// not drawing elsewhere, nor the whole screen the server reports drawn when
// the watch is made; a second take finds nothing.
TEST_F(ScreenDamageOwnServerTest, TheDrawnRectanglesInTheAreaAreHandedOverOnce) {
  auto watch = Watch(1);
  ASSERT_NE(watch, nullptr);
  Draw(client, 0, 0, 10, 10, 0x0000FF);
  Draw(client, 410, 300, 20, 30, 0x00FF00);
  ASSERT_TRUE(WaitFor([&] { return calls.load() >= 1; }));
  std::vector<ScreenRect> taken = watch->TakeDamage();
  ASSERT_FALSE(taken.empty());
  auto text = [](const std::vector<ScreenRect>& rects) {
    std::string all;
    for (const ScreenRect& r : rects)
      all += " " + std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
             std::to_string(r.y);
    return all;
  };
  EXPECT_EQ(taken, std::vector<ScreenRect>({{410, 300, 20, 30}})) << "taken:" << text(taken);
  const std::vector<ScreenRect> again = watch->TakeDamage();
  EXPECT_TRUE(again.empty()) << "taken again:" << text(again);
}

// Drawing that a round took (TakeDamage) while its report was held makes no
// report: the round that took it reads it, and the caller would be woken for
// a round with nothing to take. Tried again when this thread took it too
// late, after the report went out.
TEST_F(ScreenDamageOwnServerTest, DrawingTakenWhileItsReportIsHeldMakesNoReport) {
  auto watch = Watch(1000);
  ASSERT_NE(watch, nullptr);
  Draw(client, 210, 210, 10, 10, 0x00FF00);
  ASSERT_TRUE(WaitFor([&] { return calls.load() == 1; }));
  watch->TakeDamage();
  bool spared = false;
  for (int attempt = 0; attempt < 5 && !spared; ++attempt) {
    const int calls_before = calls.load();
    const uint64_t spared_before = watch->reports_spared();
    Draw(client, 220 + attempt, 220, 10, 10, 0xFF0000);
    ASSERT_TRUE(WaitFor([&] { return !watch->TakeDamage().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return watch->reports_spared() > spared_before || calls.load() > calls_before; }));
    spared = calls.load() == calls_before;
  }
  EXPECT_TRUE(spared) << "every drawing taken while held was reported as well";
  EXPECT_EQ(watch->reports(), static_cast<uint64_t>(calls.load()));
}

}  // namespace
}  // namespace vz
