// The video panel on a private X server: it opens at its place with its
// title and tool bar on the screen, the full-screen button (clicked through
// XTest) takes the views into a window over the whole screen, and Escape
// brings them back; closing the panel releases every renderer. Inside
// another program's window it fills it, follows its size and closes when it
// goes; under a window manager it shows its icon, keeps its minimum size and
// gives up its renderers while minimised. With real renderers drawing the
// test camera's pattern, the controls over the video (buttons, name labels,
// toolbar) show above it, bare and under a window manager and a compositor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <cstdlib>

#include "outside/vzres/vzres.h"
#include "contracts/test_pattern.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/test_requirement_testlib.h"
#include "platform/text.h"
#include "platform/run_loop.h"
#include "platform/ui/display_probe.h"
#include "platform/ui/display_test_env_testlib.h"
#include "platform/ui/input_injector.h"
#include "platform/ui/window.h"
#include "platform/ui/x11_desk_testlib.h"
#include "platform/ui/x11_foreign_window_testlib.h"
#include "platform/ui/x11_full_screen_watch_testlib.h"
#include "platform/ui/x11_screen_from_map_testlib.h"
#include "platform/ui/x11_window_manager_testlib.h"
#include "platform/ui/x11_window_grab.h"
#include "platform/ui/xvfb_testlib.h"
#include "uikit/gdiplus_bitmap.h"
#include "video/devices/render/render_fakes_testlib.h"
#include "video/devices/render/view_window_port.h"
#include "video/devices/render/win_video_renderer.h"
#include "video/devices/ui/panel_helpers.h"
#include "video/devices/ui/panel_testlib.h"
#include "video/devices/ui/video_main_panel_window.h"

namespace vzpanel {
namespace {

using testing::Participant;

// Real renderers (the software draw) in the containers' windows, fed the
// test camera's pattern as a camera would.
class PatternRenderService : public IVideoRenderService {
 public:
  // `program_draws`: the draws the program itself picks (the GPU draw
  // first) rather than the software draw alone.
  explicit PatternRenderService(bool program_draws = false) : program_draws_(program_draws) {}
  ~PatternRenderService() override {
    for (auto& [face, renderer] : live) renderer->Release();
  }
  int32_t CreateVideoRenderer(IVideoRenderer** out, void* owner) override {
    *out = nullptr;
    if (owner == nullptr) return 3;
    VideoDrawFactory software;
    software.create_first_choice = [](IVideoWindowPort*, IDrawHost*) -> IVideoDraw* { return nullptr; };
    auto* renderer = new CWinVideoRenderer(program_draws_ ? VideoDrawFactory{} : software);
    renderer->AddRef();
    if (!renderer->Init(std::make_unique<ViewWindowPort>(static_cast<vz::Window*>(owner)),
                        program_draws_ ? CWinVideoRenderer::kRenderTypeGpu : CWinVideoRenderer::kRenderTypeSoftware)) {
      renderer->Release();
      return 3;
    }
    *out = renderer;
    live[renderer] = renderer;
    return 0;
  }
  int32_t DestroyVideoRenderer(IVideoRenderer* renderer) override {
    auto found = live.find(renderer);
    if (found == live.end()) return 1;
    found->second->Release();
    live.erase(found);
    return 0;
  }
  int32_t SetBKColorInRenderer(IVideoRenderer*, uint32_t) override { return 0; }
  int32_t ClearRendererStream(IVideoRenderer*) override { return 0; }
  int32_t RedrawRenderer(IVideoRenderer*) override { return 0; }
  int32_t OnRendererDisplayChange(IVideoRenderer*) override { return 0; }
  int32_t OnRendererPositionChange(IVideoRenderer* renderer) override {
    auto found = live.find(renderer);
    return found != live.end() ? found->second->OnWindowPositionChange() : 1;
  }
  // One frame of the pattern to every renderer.
  void DeliverFrame() {
    constexpr int kWidth = 640, kHeight = 360;
    std::vector<uint8_t> frame(kWidth * kHeight * 3 / 2);
    if (quadrants) {
      FillQuadrants(frame.data(), kWidth, kHeight);
    } else {
      FillTestPattern(frame.data(), kWidth, kHeight, counter_++);
    }
    for (auto& [face, renderer] : live) {
      auto* sample = new TestSample(VideoFormat{2, kWidth, kHeight, 30.0f, 0}, frame);
      sample->AddRef();
      renderer->DeliverSample(sample);
      sample->Release();
    }
  }
  std::map<IVideoRenderer*, CWinVideoRenderer*> live;
  // Frames of four flat quarters (kQuadrantYuv: top left, top right,
  // bottom left, bottom right) instead of the camera's pattern: a picture
  // whose every point's colour is known wherever and however it is scaled.
  bool quadrants = false;
  static constexpr uint8_t kQuadrantYuv[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};

 private:
  static void FillQuadrants(uint8_t* i420, int width, int height) {
    uint8_t* u = i420 + width * height;
    uint8_t* v = u + (width / 2) * (height / 2);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* yuv = kQuadrantYuv[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
        i420[y * width + x] = yuv[0];
        if ((x | y) % 2 == 0) {
          u[(y / 2) * (width / 2) + x / 2] = yuv[1];
          v[(y / 2) * (width / 2) + x / 2] = yuv[2];
        }
      }
  }
  const bool program_draws_;
  uint32_t counter_ = 1;
};

// A compositor on the test's display, ended on every path.
class Compositor {
 public:
  explicit Compositor(const std::string& display, std::string* error)
      : pid_(vz::SpawnProcess("/usr/bin/xcompmgr", {"xcompmgr", "-d", display}, error)) {}
  ~Compositor() {
    if (pid_ <= 0) return;
    vz::KillProcess(pid_);
    vz::WaitForProcess(pid_, 30000, nullptr);
  }
  bool started() const { return pid_ > 0; }

 private:
  int pid_;
};

class PanelDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.available()) VZ_SKIP_TEST_WITHOUT(vz::kNeedsXvfb) << env_.why();
    ASSERT_TRUE(vzres::LoadResourceLibrary("vzres"));
    system_ = vz::OpenDisplayWindowSystem(env_.display().c_str());
    ASSERT_TRUE(system_);
  }
  void TearDown() override { vzres::UnloadResourceLibrary(); }
  bool Settle(const std::function<bool()>& done) {
    return env_.RunUntil(loop_, [&] {
      system_->Sync();
      return done();
    });
  }
  bool Viewable(vz::Window* window) {
    for (const vz::DisplayWindowInfo& info : vz::ListDisplayWindows(env_.display().c_str())) {
      if (info.id == window->NativeId()) return info.viewable;
    }
    return false;
  }

  vz::DisplayTestEnv& env_ = vz::DisplayTestEnv::Get();
  vz::RunLoop& loop_ = vz::RunLoop::ForCurrentThread();
  std::unique_ptr<vz::WindowSystem> system_;
  testing::FakeRenderService render_;
  testing::FakeClient client_;
};

// Where a window lies in its top-level window.
vz::Rect InTopLevel(vz::Window* window) {
  const vz::Point origin = window->ToScreen({0, 0});
  const vz::Point top = window->TopLevel()->ToScreen({0, 0});
  return vz::Rect::FromXYWH(origin.x - top.x, origin.y - top.y, window->bounds().Width(), window->bounds().Height());
}

// The share of `area` in the grab whose pixels are `colour`.
double ShareOf(const vz::Image& grab, const vz::Rect& area, vz::Color colour) {
  int hits = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) hits += (grab.GetPixel(x, y) | 0xFF000000) == colour ? 1 : 0;
  return area.IsEmpty() ? 0 : static_cast<double>(hits) / (area.Width() * area.Height());
}

// The share of the image's opaque pixels that the grab shows at `at`.
double ImageShown(const vz::Image& grab, const vz::Image& image, vz::Point at) {
  int opaque = 0, hits = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const vz::Color pixel = image.GetPixel(x, y);
      if ((pixel >> 24) != 0xFF) continue;
      ++opaque;
      hits += (grab.GetPixel(at.x + x, at.y + y) | 0xFF000000) == pixel ? 1 : 0;
    }
  return opaque == 0 ? 0 : static_cast<double>(hits) / opaque;
}

// The number of distinct colours in an area: the pattern's gradient gives
// many, a flat fill one.
size_t ColoursIn(const vz::Image& grab, const vz::Rect& area) {
  std::set<vz::Color> colours;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) colours.insert(grab.GetPixel(x, y) | 0xFF000000);
  return colours.size();
}

// A picture of what a test sees, for a person to look at: only when
// VZ_TEST_PICTURES names a folder.
void KeepPicture(const std::string& display, const vz::Rect& area, const char* name) {
  const char* folder = std::getenv("VZ_TEST_PICTURES");
  if (folder == nullptr || *folder == 0) return;
  if (std::optional<vz::Image> picture = vz::CaptureDisplayArea(display.c_str(), area)) {
    picture->WritePngFile(std::string(folder) + "/" + name);
  }
}

TEST_F(PanelDisplayTest, ControlsOverTheVideoShowAboveItBareUnderAManagerAndUnderACompositor) {
  CGdiPlusBitmapResource fullscreen_image;
  ASSERT_TRUE(fullscreen_image.Load(vzres::IDB_VIDEO_FULLSCREEN));

  std::unique_ptr<vz::X11WindowManager> twm;
  std::unique_ptr<Compositor> compositor;
  for (const std::string round : {"bare", "twm", "twm+xcompmgr"}) {
    SCOPED_TRACE(round);
    std::string why;
    if (round == "twm") {
      twm = vz::X11WindowManager::Start("twm", env_.display(), 30000, &why);
      if (!twm) VZ_SKIP_TEST_WITHOUT(vz::NeedsPackage("twm")) << why;
    } else if (round == "twm+xcompmgr") {
      if (::access("/usr/bin/xcompmgr", X_OK) != 0) {
        VZ_SKIP_TEST_WITHOUT(vz::kNeedsXcompmgr) << "xcompmgr is not installed";
      }
      compositor = std::make_unique<Compositor>(env_.display(), &why);
      ASSERT_TRUE(compositor->started()) << why;
    }
    PatternRenderService render;
    vz::FakeClock clock(1000);  // the overlay controls stay shown
    auto panel = std::make_unique<VideoMainPanelWindow>(nullptr, &render, &client_, u"me", system_.get(), clock);
    ASSERT_TRUE(panel->createVideoWindow(0, 0));
    std::vector<VideoRosterInfo> people = {Participant("me"), Participant("p1"), Participant("p2")};
    // A long name: the label takes half the view's width.
    vz::CopyUtf16(people[1].head.Name, 128, u"Participant with a rather long name");
    for (size_t i = 0; i < people.size(); ++i) panel->mainView()->addVideoRoster(&people[i], i + 1 == people.size());
    panel->setTitle(u"Meeting 123 45 678");
    // A spotlight on p1: the large view shows the spotlight mark and, the
    // participant having changed, the name label.
    panel->mainView()->setSpotlightRoster(&people[1]);
    panel->refresh();
    // Under a manager the panel may be placed and sized anew: wait until it
    // is shown and its renderers are made.
    ASSERT_TRUE(env_.RunUntil(loop_, [&] {
      system_->Sync();
      // (A managed window is listed under its frame: the grab tells it is shown.)
      return vz::GrabX11Window(env_.display(), panel->window()->NativeId()).has_value() && render.live.size() >= 2;
    }, 60000));

    CVzMainScreenView& view = *panel->mainScreenViewForTesting();
    ASSERT_TRUE(view.model().fullscreenButtonShown());
    CVzActiveVideoView& large = view.activeViewForTesting();
    ASSERT_TRUE(large.labelForTesting().window() && large.labelForTesting().window()->IsVisible());
    ASSERT_TRUE(large.buttonForTesting().window() && large.buttonForTesting().window()->IsVisible());
    const vz::Rect video = InTopLevel(large.container().window());
    const vz::Rect label = InTopLevel(large.labelForTesting().window());
    const vz::Rect button = InTopLevel(large.buttonForTesting().window());
    const vz::Rect toolbar = InTopLevel(panel->panelToolbar()->window());
    // The label lies above the tool bar, which would hide it.
    ASSERT_LE(label.bottom, toolbar.top);
    const vz::Rect main = InTopLevel(view.window());
    const vz::Rect fs = view.model().layout().fullscreen_button.Offset(main.left, main.top);
    // The strip lies over the large view: its first tile's name line.
    ASSERT_FALSE(view.model().strip().shownItems().empty());
    const vz::Rect strip = view.model().layout().strip.Offset(main.left, main.top);
    const vz::Rect tile = view.model().strip().shownItems()[0]->rect.Offset(strip.left, strip.top);
    const vz::Rect tile_label{tile.left + 1, tile.bottom - kTileLabelHeight, tile.right - 1, tile.bottom};

    // Frames keep coming, as from a camera, while the picture settles.
    std::optional<vz::Image> grab;
    double fs_shown = 0, label_shown = 0, button_shown = 0, toolbar_shown = 0, tile_label_shown = 0;
    size_t video_colours = 0;
    const vz::Rect open_video = vz::Rect::FromXYWH(video.left + video.Width() / 3, video.top + video.Height() / 3,
                                                   video.Width() / 3, 8);
    const bool settled = env_.RunUntil(loop_, [&] {
      render.DeliverFrame();
      system_->Sync();
      grab = vz::GrabX11Window(env_.display(), panel->window()->NativeId());
      if (!grab || grab->width() < main.right || grab->height() < main.bottom) return false;
      fs_shown = ImageShown(*grab, *fullscreen_image.bitmap(), {fs.left, fs.top});
      // The label's own background (the panel's) around its text.
      label_shown = ShareOf(*grab, label, kPanelBackground);
      button_shown = ShareOf(*grab, button, 0xFF2D2D2D);
      tile_label_shown = ShareOf(*grab, tile_label, kPanelBackground);
      toolbar_shown = ShareOf(*grab, {toolbar.left, toolbar.top, toolbar.left + 8, toolbar.bottom}, 0xFF151515);
      video_colours = ColoursIn(*grab, open_video);
      return fs_shown > 0.95 && label_shown > 0.3 && button_shown > 0.2 && toolbar_shown > 0.95 &&
             tile_label_shown > 0.5 && video_colours > 20;
    }, 60000);
    {
      const vz::Point origin = panel->window()->ToScreen({0, 0});
      const vz::Rect area = vz::Rect::FromXYWH(origin.x, origin.y, main.right, main.bottom);
      const std::string name = round == "twm+xcompmgr" ? "twm-xcompmgr" : round;
      KeepPicture(env_.display(), area, ("panel-controls-" + name + ".png").c_str());
    }
    EXPECT_TRUE(settled) << "full-screen button " << fs_shown << ", label " << label_shown << ", spotlight mark "
                         << button_shown << ", tile name " << tile_label_shown << ", toolbar "
                         << toolbar_shown << ", colours of the video " << video_colours;

    // The overlay hides while no frame comes (a stalled stream): the held
    // picture is drawn again where the full-screen button was.
    clock.AdvanceMs(kOverlayIdleMs + 1);
    view.model().onIdleTick(std::nullopt);
    view.Sync();
    ASSERT_FALSE(view.model().fullscreenButtonShown());
    size_t fs_colours = 0;
    EXPECT_TRUE(env_.RunUntil(loop_, [&] {
      system_->Sync();
      grab = vz::GrabX11Window(env_.display(), panel->window()->NativeId());
      if (!grab) return false;
      fs_shown = ImageShown(*grab, *fullscreen_image.bitmap(), {fs.left, fs.top});
      fs_colours = ColoursIn(*grab, fs);
      return fs_shown < 0.2 && fs_colours > 10;
    }, 60000)) << "where the full-screen button was: its image " << fs_shown << ", colours " << fs_colours;

    panel.reset();
    EXPECT_TRUE(render.live.empty());
  }
}

// The join's waiting animation and the hint over a blocked participant are
// windows over the video: with real renderers drawing, both are seen.
TEST_F(PanelDisplayTest, TheWaitingAnimationAndThePausedHintShowAboveTheVideo) {
  std::vector<vz::Image> frames;
  for (int i = 0; i < kWaitingFrameCount; ++i) {
    CGdiPlusBitmapResource frame;
    ASSERT_TRUE(frame.Load(WaitingFrameImage(i))) << "frame " << i;
    frames.push_back(*frame.bitmap());
  }
  PatternRenderService render;
  vz::FakeClock clock(1000);
  auto panel = std::make_unique<VideoMainPanelWindow>(nullptr, &render, &client_, u"me", system_.get(), clock);
  ASSERT_TRUE(panel->createVideoWindow(0, 0));
  const std::vector<VideoRosterInfo> people = {Participant("me"), Participant("p1"), Participant("p2")};
  for (size_t i = 0; i < people.size(); ++i) panel->mainView()->addVideoRoster(&people[i], i + 1 == people.size());
  panel->mainView()->showProgressingAnimation(true);
  panel->refresh();
  CVzMainScreenView& view = *panel->mainScreenViewForTesting();
  CVzActiveVideoView& large = view.activeViewForTesting();
  const VideoRosterInfo shown = panel->mainView()->activeView().record();
  panel->mainView()->setRosterVideoBlocked(&shown, true);
  panel->refresh();
  ASSERT_TRUE(env_.RunUntil(loop_, [&] {
    system_->Sync();
    return vz::GrabX11Window(env_.display(), panel->window()->NativeId()).has_value() && render.live.size() >= 3;
  }, 60000));

  // The animation is centred in the main view at its own size, the hint in
  // the large view's video.
  const vz::Rect main = InTopLevel(view.window());
  const vz::Rect spinner = vz::Rect::FromXYWH(main.left + (main.Width() - frames[0].width()) / 2,
                                              main.top + (main.Height() - frames[0].height()) / 2,
                                              frames[0].width(), frames[0].height());
  const vz::Rect video = InTopLevel(large.container().window());
  const std::string hint_text = vz::Utf16ToUtf8(vzres::LoadResString(vzres::IDS_VIDEO_HINT));
  const vz::Rect hint =
      PlaceHintLabel(video.GetSize(), hint_text, vz::DefaultTextMeasurer()).rect.Offset(video.left, video.top);
  ASSERT_TRUE(video.Contains({spinner.left, spinner.top}));
  double spinner_shown = 0, hint_shown = 0;
  size_t video_colours = 0;
  const bool seen = env_.RunUntil(loop_, [&] {
    render.DeliverFrame();
    system_->Sync();
    std::optional<vz::Image> grab = vz::GrabX11Window(env_.display(), panel->window()->NativeId());
    if (!grab || grab->width() < video.right || grab->height() < video.bottom) return false;
    spinner_shown = 0;
    for (const vz::Image& frame : frames) {
      spinner_shown = std::max(spinner_shown, ImageShown(*grab, frame, {spinner.left, spinner.top}));
    }
    hint_shown = ShareOf(*grab, hint, kHintBackground);
    video_colours = ColoursIn(*grab, vz::Rect::FromXYWH(video.left + 20, video.top + 40, video.Width() / 4, 8));
    return spinner_shown > 0.9 && hint_shown > 0.5 && video_colours > 20;
  }, 60000);
  EXPECT_TRUE(seen) << "animation " << spinner_shown << ", hint " << hint_shown << ", colours of the video "
                    << video_colours;

  // Both go when the model says so, and the video shows where they were.
  panel->mainView()->showProgressingAnimation(false);
  panel->mainView()->setRosterVideoBlocked(&shown, false);
  panel->refresh();
  EXPECT_EQ(view.progressAnimationForTesting().window(), nullptr);
  EXPECT_EQ(large.container().hintWindowForTesting(), nullptr);
  panel.reset();
  EXPECT_TRUE(render.live.empty());
}

// The pixels of `area` in two grabs that differ.
int PixelsDiffering(const vz::Image& a, const vz::Image& b, const vz::Rect& area) {
  int differ = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) differ += (a.GetPixel(x, y) | 0xFF000000) != (b.GetPixel(x, y) | 0xFF000000);
  return differ;
}

// Full screen and back again show the video from their first moment on the
// screen though no new picture comes (a stalled camera, a decoder behind on
// a loaded machine): the window maps with the last picture, the same pixels
// its renderer draws of it once the window is shown.
TEST_F(PanelDisplayTest, FullScreenAndBackShowTheLastPictureFromTheirFirstMoment) {
  PatternRenderService render;
  vz::FakeClock clock(1000);
  auto panel = std::make_unique<VideoMainPanelWindow>(nullptr, &render, &client_, u"me", system_.get(), clock);
  ASSERT_TRUE(panel->createVideoWindow(0, 0));
  const std::vector<VideoRosterInfo> people = {Participant("me"), Participant("p1"), Participant("p2")};
  for (size_t i = 0; i < people.size(); ++i) panel->mainView()->addVideoRoster(&people[i], i + 1 == people.size());
  panel->refresh();
  // Away from the overlay's controls and the strip: the middle of the video.
  auto middle_of_video = [&] {
    const vz::Rect video = InTopLevel(panel->mainScreenViewForTesting()->activeViewForTesting().container().window());
    return vz::Rect::FromXYWH(video.left + video.Width() / 3, video.top + video.Height() / 4, video.Width() / 3,
                              video.Height() / 4);
  };
  std::optional<vz::Image> grab;
  ASSERT_TRUE(env_.RunUntil(loop_, [&] {
    render.DeliverFrame();
    system_->Sync();
    grab = vz::GrabX11Window(env_.display(), panel->window()->NativeId());
    const vz::Rect area = middle_of_video();
    return grab && grab->width() >= area.right && grab->height() >= area.bottom && ColoursIn(*grab, area) > 20;
  }, 60000)) << "the panel never showed the video";

  // No frame comes from here on.
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full screen" : "back");
    panel->toggleFullScreen();
    ASSERT_EQ(panel->isFullScreen(), full);
    vz::Window* shown = full ? panel->fullScreenWindow() : panel->window();
    // As the server shows it once it has mapped it, before this program
    // served any event (each draw it asks for then comes after).
    system_->Sync();
    ASSERT_TRUE(Viewable(shown));
    const vz::Rect area = middle_of_video();
    std::optional<vz::Image> first = vz::GrabX11Window(env_.display(), shown->NativeId());
    ASSERT_TRUE(first && first->width() >= area.right && first->height() >= area.bottom);
    const vz::Point origin = shown->ToScreen({0, 0});
    KeepPicture(env_.display(), vz::Rect::FromXYWH(origin.x, origin.y, first->width(), first->height()),
                full ? "panel-full-screen-first.png" : "panel-back-first.png");
    // The same picture drawn anew once the window is shown and painted
    // (its tool bar on the screen).
    ASSERT_TRUE(Settle([&] {
      const vz::Point at = panel->panelToolbar()->window()->ToScreen({2, 2});
      std::optional<vz::Image> pixel = vz::CaptureDisplayArea(env_.display().c_str(), vz::Rect::FromXYWH(at.x, at.y, 1, 1));
      return pixel && pixel->GetPixel(0, 0) == 0xFF151515u;
    }));
    IVideoRenderer* renderer = panel->mainView()->activeView().container().renderer;
    ASSERT_NE(renderer, nullptr);
    renderer->Redraw();
    std::optional<vz::Image> drawn = vz::GrabX11Window(env_.display(), shown->NativeId());
    ASSERT_TRUE(drawn && drawn->size() == first->size());
    EXPECT_GT(ColoursIn(*first, area), 20u) << "the first picture is flat";
    EXPECT_EQ(PixelsDiffering(*first, *drawn, area), 0) << "of " << area.Width() * area.Height();
  }
  panel.reset();
  EXPECT_TRUE(render.live.empty());
}

TEST_F(PanelDisplayTest, OpensWithItsToolbarAndEscapeLeavesFullScreen) {
  auto panel = std::make_unique<VideoMainPanelWindow>(nullptr, &render_, &client_, u"me", system_.get(),
                                                      vz::SystemClock());
  ASSERT_TRUE(panel->createVideoWindow(0, 0));
  const std::vector<VideoRosterInfo> people = {Participant("me"), Participant("p1"), Participant("p2")};
  for (size_t i = 0; i < people.size(); ++i) panel->mainView()->addVideoRoster(&people[i], i + 1 == people.size());
  panel->setTitle(u"Meeting 123 45 678");
  panel->refresh();
  ASSERT_TRUE(Settle([&] { return Viewable(panel->window()); }));

  // The tool bar's background shows at its place on the screen.
  const vz::Rect toolbar = panel->panelToolbar()->window()->bounds();
  const vz::Point toolbar_on_screen = panel->window()->ToScreen({toolbar.left + 2, toolbar.top + 2});
  std::optional<vz::Image> screen;
  ASSERT_TRUE(Settle([&] {
    screen = vz::CaptureDisplayArea(env_.display().c_str(),
                                    vz::Rect::FromXYWH(toolbar_on_screen.x, toolbar_on_screen.y, 1, 1));
    return screen && screen->GetPixel(0, 0) == 0xFF151515u;
  })) << (screen ? screen->GetPixel(0, 0) : 0u);
  bool titled = false;
  for (const vz::DisplayWindowInfo& info : vz::ListDisplayWindows(env_.display().c_str())) {
    titled |= info.id == panel->window()->NativeId() && info.title == "Meeting 123 45 678";
  }
  EXPECT_TRUE(titled);

  // The full-screen button, clicked as a user would.
  std::unique_ptr<vz::InputInjector> injector = vz::InputInjector::Open(env_.display().c_str());
  ASSERT_TRUE(injector);
  const vz::Rect button = panel->mainView()->layout().fullscreen_button;
  injector->Click(panel->window()->ToScreen({button.left + button.Width() / 2, button.top + button.Height() / 2}));
  injector->Sync();
  ASSERT_TRUE(Settle([&] { return panel->isFullScreen() && Viewable(panel->fullScreenWindow()); }));
  EXPECT_EQ(panel->mainView()->fullscreenButtonImage(), vzres::IDB_VIDEO_FULLSCREEN_LEAVE);

  injector->Tap(vz::keys::kEscape);
  injector->Sync();
  ASSERT_TRUE(Settle([&] { return !panel->isFullScreen() && Viewable(panel->window()); }));
  EXPECT_EQ(panel->mainView()->fullscreenButtonImage(), vzres::IDB_VIDEO_FULLSCREEN);

  panel.reset();
  EXPECT_TRUE(render_.live.empty());
  EXPECT_TRUE(client_.subscriptions.empty());
}

// The full-screen button on a desk of two monitors, a desktop panel along
// the top of the right one (a dock that reserves its strip) and another
// program's window on it, which has the focus when the button is clicked,
// with no window manager and under twm, openbox, metacity (which keeps title
// bars on the screen), fluxbox, icewm, xfwm4 and jwm: from the moment the
// full-screen window shows, for three seconds, its client area is the whole
// monitor the panel is on, without a frame, nothing over it, the panel
// stays until it has the focus and it keeps the focus once it has it, even
// while the program is busy making renderers; the tool bar shows at its
// bottom left; Escape, and the full-screen button,
// bring the panel back where it was.
// Renderers that take a while to make, as the GPU draw's start-up does: the
// program is busy a moment after it asked for the full-screen window, and
// serves no event meanwhile.
class SlowRenderService : public testing::FakeRenderService {
 public:
  int32_t CreateVideoRenderer(IVideoRenderer** out, void* owner) override {
    vz::SleepMs(busy_ms);
    return FakeRenderService::CreateVideoRenderer(out, owner);
  }
  int busy_ms = 0;
};

class PanelFullScreenDisplayTest : public ::testing::TestWithParam<std::string> {
 protected:
  static constexpr vz::Rect kRightMonitor = vz::X11TestDesk::kRightMonitor;
  void SetUp() override {
    std::string why;
    bool missing = false;
    if (!desk_.Start(GetParam(), 30000, &why, &missing)) {
      if (missing) VZ_SKIP_TEST_WITHOUT(vz::NeedsXvfbAndManager(GetParam())) << why;
      FAIL() << why;
    }
    ASSERT_TRUE(vzres::LoadResourceLibrary("vzres"));
    system_ = vz::OpenDisplayWindowSystem(desk_.display().c_str());
    ASSERT_TRUE(system_);
  }
  void TearDown() override {
    system_.reset();
    vzres::UnloadResourceLibrary();
  }
  bool Settle(const std::function<bool()>& done) {
    return env_.RunUntil(loop_, [&] {
      system_->Sync();
      return done();
    }, 30000);
  }
  bool Viewable(vz::Window* window) { return vz::ReadX11Cover(desk_.display(), window->NativeId()).viewable; }
  // The screen's pixel at a point of a window.
  vz::Color PixelOf(vz::Window* window, vz::Point at) {
    const vz::Point p = window->ToScreen(at);
    std::optional<vz::Image> pixel = vz::CaptureDisplayArea(desk_.display().c_str(), vz::Rect::FromXYWH(p.x, p.y, 1, 1));
    return pixel ? pixel->GetPixel(0, 0) : 0;
  }

  vz::DisplayTestEnv& env_ = vz::DisplayTestEnv::Get();
  vz::RunLoop& loop_ = vz::RunLoop::ForCurrentThread();
  vz::X11TestDesk desk_;
  std::unique_ptr<vz::WindowSystem> system_;
  SlowRenderService render_;
  testing::FakeClient client_;
};

TEST_P(PanelFullScreenDisplayTest, FullScreenCoversThePanelsMonitorAboveEverythingAndEscapeOrItsButtonBringsThePanelBack) {
  vz::FakeClock clock(1000);  // the overlay controls stay shown
  auto panel = std::make_unique<VideoMainPanelWindow>(nullptr, &render_, &client_, u"me", system_.get(), clock);
  ASSERT_TRUE(panel->createVideoWindow(0, 0));
  const std::vector<VideoRosterInfo> people = {Participant("me"), Participant("p1"), Participant("p2")};
  for (size_t i = 0; i < people.size(); ++i) panel->mainView()->addVideoRoster(&people[i], i + 1 == people.size());
  // The user took the panel to the right monitor.
  const vz::Rect placed = vz::Rect::FromXYWH(880, 80, 642, 480);  // its smallest width
  panel->window()->SetBounds(placed);
  panel->refresh();
  // (A manager may settle it a moment later; jwm snaps it to the edges of
  // others near it; i3 tiles it beside the other program's window on that
  // monitor.) Where it then stays is where it was.
  const bool tiles = GetParam() == "i3";
  vz::X11Cover cover;
  auto placed_there = [&] {
    cover = vz::ReadX11Cover(desk_.display(), panel->window()->NativeId());
    const bool near = tiles ? kRightMonitor.Intersect(cover.client) == cover.client
                            : std::abs(cover.client.left - placed.left) <= 16 &&
                                  std::abs(cover.client.top - placed.top) <= 16;
    return cover.viewable && near && cover.client == panel->window()->bounds();
  };
  bool settled = false;
  for (int tries = 0; tries < 5 && !settled; ++tries) {
    ASSERT_TRUE(Settle(placed_there)) << cover.client.left << "," << cover.client.top << " " << cover.client.Width()
                                      << "x" << cover.client.Height();
    const vz::Rect seen = cover.client;
    settled = env_.HoldsFor(loop_, [&] {
      system_->Sync();
      return placed_there() && cover.client == seen;
    }, 1000);
  }
  ASSERT_TRUE(settled);
  const vz::Rect shown = cover.client;

  std::unique_ptr<vz::InputInjector> injector = vz::InputInjector::Open(desk_.display().c_str());
  ASSERT_TRUE(injector);
  // The full-screen button, in the panel or in the full-screen window,
  // clicked until the panel goes in or out of full screen: a manager that
  // focuses a window on a click may keep that click's press for itself
  // (fluxbox, while it has not yet seen the window it mapped again take
  // the focus), as a user who clicks again finds.
  auto click_button = [&] {
    const bool was_full = panel->isFullScreen();
    for (int tries = 0; tries < 3 && panel->isFullScreen() == was_full; ++tries) {
      const vz::Rect button = panel->mainView()->layout().fullscreen_button;
      injector->Click(panel->mainScreenViewForTesting()->window()->ToScreen(
          {button.left + button.Width() / 2, button.top + button.Height() / 2}));
      injector->Sync();
      env_.RunUntil(loop_, [&] { return panel->isFullScreen() != was_full; }, 5000);
    }
  };
  // Another program's window has the focus when the user clicks the button.
  ASSERT_TRUE(desk_.FocusPlainWindow(30000)) << "another program's window did not get the focus";
  // From the first moment the full-screen window shows it covers the
  // monitor, and the panel stays until the full-screen window has the
  // focus: a panel withdrawn before hands the focus back to the window that
  // had it before, and the full-screen window is kept above the dock only
  // while it is the active one.
  vz::FullScreenWatch watch;
  watch.instance = "VzFullScreenVideo";
  watch.monitor = kRightMonitor;
  watch.shown_until_focused = panel->window()->NativeId();
  vz::FullScreenWatcher watcher(desk_.display(), watch);
  render_.busy_ms = 300;
  click_button();
  render_.busy_ms = 0;
  EXPECT_EQ(watcher.Result(loop_), "");
  vz::Color toolbar_pixel = 0;
  auto covers = [&] {
    vz::Window* full = panel->fullScreenWindow();
    if (full == nullptr) return false;
    cover = vz::ReadX11Cover(desk_.display(), full->NativeId());
    if (!cover.viewable || cover.client != kRightMonitor || cover.frame != cover.client || !cover.above.empty()) {
      return false;
    }
    // The tool bar at the video's bottom left, on the screen.
    vz::Window* toolbar = panel->panelToolbar()->window();
    toolbar_pixel = PixelOf(toolbar, {2, 2});
    return toolbar->TopLevel() == full && toolbar_pixel == 0xFF151515u && !panel->window()->IsVisible() &&
           !Viewable(panel->window());
  };
  const bool covered = Settle(covers);
  EXPECT_TRUE(covered) << "client area " << cover.client.left << "," << cover.client.top << " "
                       << cover.client.Width() << "x" << cover.client.Height() << ", frame " << cover.frame.left << ","
                       << cover.frame.top << " " << cover.frame.Width() << "x" << cover.frame.Height() << ", "
                       << cover.above.size() << " above, tool bar pixel " << std::hex << toolbar_pixel;
  KeepPicture(desk_.display(), vz::Rect{0, 0, 1600, 600}, ("panel-full-screen-" + GetParam() + ".png").c_str());
  EXPECT_FALSE(panel->window()->IsVisible());

  injector->MoveTo({1200, 300});
  injector->Tap(vz::keys::kEscape);
  injector->Sync();
  ASSERT_TRUE(Settle([&] {
    cover = vz::ReadX11Cover(desk_.display(), panel->window()->NativeId());
    return !panel->isFullScreen() && cover.viewable && cover.client == shown;
  })) << "full screen " << panel->isFullScreen() << ", viewable " << cover.viewable << ", at " << cover.client.left
      << "," << cover.client.top << " " << cover.client.Width() << "x" << cover.client.Height() << ", was at "
      << shown.left << "," << shown.top;
  EXPECT_EQ(panel->mainView()->fullscreenButtonImage(), vzres::IDB_VIDEO_FULLSCREEN);

  // In again, and out with the button the full-screen window shows.
  click_button();
  ASSERT_TRUE(Settle([&] {
    vz::Window* full = panel->fullScreenWindow();
    if (full == nullptr) return false;
    cover = vz::ReadX11Cover(desk_.display(), full->NativeId());
    return cover.client == kRightMonitor;
  })) << "full screen " << panel->isFullScreen() << ", viewable " << cover.viewable << ", at " << cover.client.left
      << "," << cover.client.top << " " << cover.client.Width() << "x" << cover.client.Height() << " in a frame at "
      << cover.frame.left << "," << cover.frame.top << " " << cover.frame.Width() << "x" << cover.frame.Height();
  click_button();
  EXPECT_TRUE(Settle([&] {
    cover = vz::ReadX11Cover(desk_.display(), panel->window()->NativeId());
    return !panel->isFullScreen() && cover.viewable && cover.client == shown;
  })) << cover.client.left << "," << cover.client.top << " " << cover.client.Width() << "x" << cover.client.Height();
  panel.reset();
  EXPECT_TRUE(render_.live.empty());
}

INSTANTIATE_TEST_SUITE_P(Managers, PanelFullScreenDisplayTest,
                         ::testing::Values("none", "twm", "openbox", "metacity", "fluxbox", "icewm", "xfwm4", "jwm", "i3"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Full screen and back as the screen shows them, bare and under managers
// (metacity composes the screen), with the draws the program itself picks
// (the GPU draw first) and no new picture coming once the user asks (a
// stalled camera, a decoder behind on a loaded machine): from the moment the
// full-screen window maps, every read of the screen shows the picture where
// the large view is; after Escape, from the moment the full-screen window
// has gone, the panel's large view shows it too. On the program's one
// display: the GPU draw serves one display a process.
struct ScreenPictureJudge {
  // Points of a grid over `area`, `columns` x `rows`, each in the middle of its cell.
  static std::vector<vz::Point> Grid(const vz::Rect& area, int columns, int rows) {
    std::vector<vz::Point> points;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        points.push_back({area.left + (2 * c + 1) * area.Width() / (2 * columns),
                          area.top + (2 * r + 1) * area.Height() / (2 * rows)});
      }
    return points;
  }
  // Where the large view's picture lies on the screen: the camera's shape
  // fitted into the view, as every draw places it.
  static vz::Rect PictureOnScreen(VideoMainPanelWindow& panel) {
    vz::Window* view = panel.mainScreenViewForTesting()->activeViewForTesting().container().window();
    const vz::Point origin = view->ToScreen({0, 0});
    const vz::Rect client = view->ClientRect();
    const int width = std::min(client.Width(), client.Height() * 16 / 9);
    const int height = std::min(client.Height(), client.Width() * 9 / 16);
    return vz::Rect::FromXYWH(origin.x + (client.Width() - width) / 2, origin.y + (client.Height() - height) / 2,
                              width, height);
  }
  // Which quarter of the picture each point shows (-1: none to judge: off
  // the picture, under a control over the video, or too near an edge for
  // a scaled picture's blending).
  static std::vector<int> QuartersShown(VideoMainPanelWindow& panel, const std::vector<vz::Point>& points) {
    constexpr int kMargin = 6;
    vz::Window* view = panel.mainScreenViewForTesting()->activeViewForTesting().container().window();
    const vz::Point origin = view->ToScreen({0, 0});
    const vz::Rect picture = PictureOnScreen(panel);
    const vz::Point middle{picture.left + picture.Width() / 2, picture.top + picture.Height() / 2};
    std::vector<int> quarters;
    for (const vz::Point& p : points) {
      bool open = false;
      for (const vz::Rect& r : view->UncoveredArea()) {
        const vz::Rect on_screen = r.Offset(origin.x, origin.y);
        open |= p.x >= on_screen.left + kMargin && p.x < on_screen.right - kMargin && p.y >= on_screen.top + kMargin &&
                p.y < on_screen.bottom - kMargin;
      }
      const bool inside = p.x >= picture.left + kMargin && p.x < picture.right - kMargin &&
                          p.y >= picture.top + kMargin && p.y < picture.bottom - kMargin &&
                          std::abs(p.x - middle.x) > kMargin && std::abs(p.y - middle.y) > kMargin;
      quarters.push_back(open && inside ? (p.y >= middle.y ? 2 : 0) + (p.x >= middle.x ? 1 : 0) : -1);
    }
    return quarters;
  }
  static bool Near(vz::Color a, vz::Color b) {
    constexpr int kTolerance = 40;  // one draw's colour conversion and scaling against another's
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > kTolerance) {
        return false;
      }
    }
    return true;
  }
  // "" when every read shows each quarter's colour at each point judged;
  // else the first read that did not (`failed`: its index).
  static std::string Judge(const std::vector<vz::ScreenRead>& reads, const std::vector<vz::Point>& points,
                           const std::vector<int>& quarters, const vz::Color (&colours)[4], size_t* failed) {
    for (size_t i = 0; i < reads.size(); ++i) {
      int wrong = 0, judged = 0;
      std::string example;
      for (size_t p = 0; p < points.size(); ++p) {
        if (quarters[p] < 0) continue;
        // Another window over the large view shows itself.
        if (std::any_of(reads[i].covered.begin(), reads[i].covered.end(),
                        [&](const vz::Rect& r) { return r.Contains(points[p]); })) {
          continue;
        }
        ++judged;
        const vz::Color seen = reads[i].pixels[p], wanted = colours[quarters[p]];
        if (Near(seen, wanted)) continue;
        if (wrong++ == 0) {
          std::ostringstream text;
          text << "at " << points[p].x << "," << points[p].y << std::hex << " #" << (seen & 0xFFFFFF)
               << " instead of #" << (wanted & 0xFFFFFF);
          example = text.str();
        }
      }
      if (wrong > 0) {
        *failed = i;
        return "read " + std::to_string(i + 1) + " of " + std::to_string(reads.size()) + ", " +
               std::to_string(reads[i].ms_after_map) + " ms after the map: " + std::to_string(wrong) + " of " +
               std::to_string(judged) + " points not the picture, the first " + example;
      }
    }
    return "";
  }
  // A read's points as a picture, each a block at its place on `area`.
  static vz::Image PointsPicture(const vz::ScreenRead& read, const std::vector<vz::Point>& points,
                                 const vz::Rect& area) {
    vz::Image picture(area.Width(), area.Height());
    picture.FillForTesting(0xFF808080u);
    for (size_t p = 0; p < points.size(); ++p)
      for (int y = -4; y <= 4; ++y)
        for (int x = -4; x <= 4; ++x) {
          const int px = points[p].x - area.left + x, py = points[p].y - area.top + y;
          if (px >= 0 && py >= 0 && px < area.Width() && py < area.Height()) picture.SetPixel(px, py, read.pixels[p]);
        }
    return picture;
  }
  // Judges the reads; for a person to look at (VZ_TEST_PICTURES), the
  // screen right after the first read and the points of a read that failed.
  static std::string JudgeAndKeep(const vz::ScreenFromMapWatcher& watcher, const std::vector<vz::Point>& points,
                                  const std::vector<int>& quarters, const vz::Color (&colours)[4],
                                  const std::string& name, const vz::Rect& screen) {
    size_t failed = 0;
    const std::string fault = Judge(watcher.reads(), points, quarters, colours, &failed);
    const char* folder = std::getenv("VZ_TEST_PICTURES");
    if (folder == nullptr || *folder == 0) return fault;
    const std::string path = std::string(folder) + "/" + name;
    if (watcher.first_screen()) watcher.first_screen()->WritePngFile(path + "-first-read.png");
    if (!fault.empty()) {
      PointsPicture(watcher.reads()[failed], points, screen).WritePngFile(path + "-failed-read.png");
    }
    return fault;
  }
};

TEST_F(PanelDisplayTest, FromTheMapOnTheScreenShowsThePictureInFullScreenAndBackBareAndUnderManagers) {
  using J = ScreenPictureJudge;
  const vz::Rect screen = system_->ScreenBounds();
  // (Under a manager that reparents the window is inside its frame.)
  auto shown = [&](vz::Window* window) { return vz::ReadX11Cover(env_.display(), window->NativeId()).viewable; };
  std::unique_ptr<vz::X11WindowManager> manager;
  for (const std::string round : {"none", "metacity", "openbox", "twm"}) {
    SCOPED_TRACE(round);
    manager.reset();
    std::string why;
    if (round != "none") {
      manager = vz::X11WindowManager::Start(round, env_.display(), 30000, &why);
      if (!manager) VZ_SKIP_TEST_WITHOUT(vz::NeedsPackage(round)) << why;
    }
    PatternRenderService render(/*program_draws=*/true);
    render.quadrants = true;
    vz::FakeClock clock(1000);  // the overlay controls stay shown
    auto panel = std::make_unique<VideoMainPanelWindow>(nullptr, &render, &client_, u"me", system_.get(), clock);
    ASSERT_TRUE(panel->createVideoWindow(0, 0));
    const std::vector<VideoRosterInfo> people = {Participant("me"), Participant("p1"), Participant("p2")};
    for (size_t i = 0; i < people.size(); ++i) panel->mainView()->addVideoRoster(&people[i], i + 1 == people.size());
    panel->window()->SetBounds(vz::Rect::FromXYWH(80, 60, 642, 480));
    panel->refresh();

    // The picture on the screen, frames coming as from a camera: each
    // quarter's colour as this display's draws show it.
    vz::Color colours[4] = {};
    auto shows_quarters = [&] {
      render.DeliverFrame();
      system_->Sync();
      if (!shown(panel->window())) return false;
      const vz::Rect picture = J::PictureOnScreen(*panel);
      for (int q = 0; q < 4; ++q) {
        const vz::Point at{picture.left + picture.Width() * (q % 2 == 0 ? 3 : 5) / 8,
                           picture.top + picture.Height() * (q < 2 ? 3 : 5) / 8};
        std::optional<vz::Image> pixel =
            vz::CaptureDisplayArea(env_.display().c_str(), vz::Rect::FromXYWH(at.x, at.y, 1, 1));
        colours[q] = pixel ? pixel->GetPixel(0, 0) : 0;
      }
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
          if (J::Near(colours[a], colours[b])) return false;
      return true;
    };
    ASSERT_TRUE(env_.RunUntil(loop_, shows_quarters, 60000)) << "the panel never showed the picture";
    ASSERT_TRUE(env_.HoldsFor(loop_, shows_quarters, 300));
    ASSERT_FALSE(render.live.empty());
    std::string draws;
    for (auto& [face, renderer] : render.live) {
      draws += renderer->current_render_type() == CWinVideoRenderer::kRenderTypeGpu ? "gpu " : "software ";
    }
    SCOPED_TRACE("draws: " + draws);

    // No frame comes from here on.
    vz::ScreenFromMapWatch into;
    into.instance = "VzFullScreenVideo";
    into.points = J::Grid(screen, 20, 12);
    vz::ScreenFromMapWatcher full_watcher(env_.display(), into);
    panel->toggleFullScreen();
    ASSERT_TRUE(panel->isFullScreen());
    ASSERT_EQ(full_watcher.Result(loop_), "");
    ASSERT_TRUE(Settle([&] { return shown(panel->fullScreenWindow()); }));
    const std::vector<int> full_quarters = J::QuartersShown(*panel, into.points);
    EXPECT_GE(std::count_if(full_quarters.begin(), full_quarters.end(), [](int q) { return q >= 0; }), 60);
    EXPECT_EQ(J::JudgeAndKeep(full_watcher, into.points, full_quarters, colours, "full-screen-" + round, screen), "")
        << "into full screen";

    vz::ScreenFromMapWatch back;
    back.window = panel->window()->NativeId();
    back.points = J::Grid(panel->window()->bounds(), 16, 12);
    vz::ScreenFromMapWatcher back_watcher(env_.display(), back);
    panel->toggleFullScreen();
    ASSERT_FALSE(panel->isFullScreen());
    ASSERT_EQ(back_watcher.Result(loop_), "");
    const std::vector<int> back_quarters = J::QuartersShown(*panel, back.points);
    EXPECT_GE(std::count_if(back_quarters.begin(), back_quarters.end(), [](int q) { return q >= 0; }), 40);
    EXPECT_EQ(J::JudgeAndKeep(back_watcher, back.points, back_quarters, colours, "full-screen-back-" + round, screen),
              "")
        << "back from full screen";
    panel.reset();
    EXPECT_TRUE(render.live.empty());
  }
}

TEST_F(PanelDisplayTest, InsideAContainerItFillsItFollowsItsSizeAndClosesWhenItGoes) {
  const vz::Rect place = vz::Rect::FromXYWH(60, 40, 700, 520);
  std::unique_ptr<vz::X11ForeignWindow> container = vz::X11ForeignWindow::Create(env_.display(), place, 0xC0C0C0);
  ASSERT_TRUE(container);
  auto panel = std::make_unique<VideoMainPanelWindow>(nullptr, &render_, &client_, u"me", system_.get(),
                                                      vz::SystemClock());
  ASSERT_TRUE(panel->createVideoWindow(container->id(), 0));
  EXPECT_EQ(panel->container(), container->id());
  EXPECT_EQ(container->Children(), std::vector<uint64_t>{panel->window()->NativeId()});
  EXPECT_EQ(panel->window()->bounds(), (vz::Rect{0, 0, 700, 520}));
  const std::vector<VideoRosterInfo> people = {Participant("me"), Participant("p1"), Participant("p2")};
  for (size_t i = 0; i < people.size(); ++i) panel->mainView()->addVideoRoster(&people[i], i + 1 == people.size());
  panel->refresh();

  // The tool bar shows where the panel says it is: inside the container.
  vz::Rect area = place;
  auto toolbar_shown = [&] {
    const vz::Rect toolbar = panel->panelToolbar()->window()->bounds();
    const vz::Point at = panel->window()->ToScreen({toolbar.left + 2, toolbar.top + 2});
    std::optional<vz::Image> pixel =
        vz::CaptureDisplayArea(env_.display().c_str(), vz::Rect::FromXYWH(at.x, at.y, 1, 1));
    return area.Contains(at) && pixel && pixel->GetPixel(0, 0) == 0xFF151515u;
  };
  ASSERT_TRUE(Settle(toolbar_shown));
  KeepPicture(env_.display(), place, "panel-in-container.png");

  // The container grows: the panel and its view follow, the tool bar with them.
  container->Resize(900, 600);
  area = vz::Rect::FromXYWH(place.left, place.top, 900, 600);
  ASSERT_TRUE(Settle([&] { return panel->window()->bounds().GetSize() == vz::Size{900, 600}; }));
  EXPECT_EQ(panel->mainScreenViewForTesting()->window()->bounds(), (vz::Rect{0, 0, 900, 600}));
  ASSERT_TRUE(Settle(toolbar_shown));
  KeepPicture(env_.display(), area, "panel-in-container-grown.png");

  // The container goes: the panel's views and renderers go with it, and the
  // process goes on (the display connection still answers).
  container->Destroy();
  ASSERT_TRUE(Settle([&] { return panel->window() == nullptr; }));
  EXPECT_TRUE(render_.live.empty());
  EXPECT_TRUE(client_.subscriptions.empty());
  panel.reset();
  system_->Sync();
  vz::WindowParams params;
  params.bounds = vz::Rect::FromXYWH(0, 0, 20, 20);
  struct Nobody : vz::WindowDelegate {
    void OnPaint(vz::Canvas&) override {}
  } nobody;
  EXPECT_NE(system_->CreateWindow(params, &nobody), nullptr);
}

// Under twm on a server of the test's own: the top-level panel's icon is
// PNG 309 and its minimum client size 642 x 474; minimised through the
// window manager it releases every renderer and subscription, and mapped
// again it has the large view's and the tiles' renderers back.
TEST(PanelWindowManagerTest, MinimisedItReleasesItsRenderersAndRestoredTakesThemBack) {
  vz::XvfbServer server;
  std::string why;
  if (!server.Start(&why, 1280, 1024)) VZ_SKIP_TEST_WITHOUT(vz::kNeedsXvfb) << why;
  std::unique_ptr<vz::X11WindowManager> twm = vz::X11WindowManager::Start("twm", server.display(), 30000, &why);
  if (!twm) VZ_SKIP_TEST_WITHOUT(vz::NeedsPackage("twm")) << why;
  ASSERT_TRUE(vzres::LoadResourceLibrary("vzres"));
  vz::DisplayTestEnv& env = vz::DisplayTestEnv::Get();
  vz::RunLoop& loop = vz::RunLoop::ForCurrentThread();
  std::unique_ptr<vz::WindowSystem> system = vz::OpenDisplayWindowSystem(server.display().c_str());
  ASSERT_TRUE(system);
  testing::FakeRenderService render;
  testing::FakeClient client;
  auto panel = std::make_unique<VideoMainPanelWindow>(nullptr, &render, &client, u"me", system.get(),
                                                      vz::SystemClock());
  ASSERT_TRUE(panel->createVideoWindow(0, 0));
  const std::vector<VideoRosterInfo> people = {Participant("me"), Participant("p1"), Participant("p2")};
  for (size_t i = 0; i < people.size(); ++i) panel->mainView()->addVideoRoster(&people[i], i + 1 == people.size());
  panel->refresh();
  const size_t shown = render.live.size();
  ASSERT_GE(shown, 2u);
  auto settle = [&](const std::function<bool()>& done) {
    return env.RunUntil(loop, [&] {
      system->Sync();
      return done();
    }, 60000);
  };
  const uint64_t id = panel->window()->NativeId();
  auto framed = [&] {
    for (const vz::DisplayWindowInfo& info : vz::ListDisplayWindows(server.display().c_str())) {
      if (info.id == id) return false;
    }
    return true;
  };
  ASSERT_TRUE(settle(framed)) << "twm did not take the panel";

  std::optional<vz::Image> icon = vz::ReadDisplayWindowIcon(server.display(), id);
  std::optional<vz::Image> png = vz::Image::DecodePng(vzres::LoadResPng(vzres::IDI_VIDEO_PANEL));
  ASSERT_TRUE(icon.has_value());
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(icon->size(), png->size());
  EXPECT_EQ(icon->GetPixel(png->width() / 2, png->height() / 2), png->GetPixel(png->width() / 2, png->height() / 2));
  EXPECT_EQ(vz::ReadDisplayWindowMinimumSize(server.display(), id), (vz::Size{642, 474}));

  ASSERT_TRUE(vz::IconifyDisplayWindow(server.display(), id));
  ASSERT_TRUE(settle([&] { return render.live.empty(); }));
  EXPECT_TRUE(client.subscriptions.empty());
  EXPECT_TRUE(panel->isHiddenForTesting());

  ASSERT_TRUE(vz::MapDisplayWindow(server.display(), id));
  ASSERT_TRUE(settle([&] { return render.live.size() == shown; }));
  EXPECT_NE(panel->mainView()->activeView().container().renderer, nullptr);
  EXPECT_EQ(client.subscriptions.size(), shown);
  EXPECT_FALSE(panel->isHiddenForTesting());

  panel.reset();
  EXPECT_TRUE(render.live.empty());
  system.reset();
  vzres::UnloadResourceLibrary();
}

}  // namespace
}  // namespace vzpanel
