// What a stroke's repaint costs a translucent overlay of 1920x1080 on a
// display without a compositor (a private Xvfb, 24 bits): the window
// layer's repaint of the stroke's area, which recuts the window's shape
// there alone; beside it the build before's, the same repaint with the
// whole window's shape then cut from its alpha (a 1-bit mask of the whole
// window made, sent and set), as its every repaint did. Each repaint waits
// for the server and serves the exposures it caused. "CPU" is this
// process's time; "server_ms" the X server's CPU per repaint, read from its
// process entry; "Time" the wall clock of both. The argument: 1 with a
// highlighter stroke in the overlay, 0 without.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/run_loop.h"
#include "platform/ui/canvas.h"
#include "platform/ui/opaque_translucency.h"
#include "platform/ui/window.h"
#include "platform/ui/xvfb_bench_testlib.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStroke = 48;  // the square a stroke's repaint covers

// The overlay: a few kept strokes, with a long highlighter stroke under
// them when `highlighter` (its stipple makes the shape thousands of
// rectangles, which each change of the shape costs the server), and the
// newest one, which moves along a diagonal each repaint.
class Overlay : public vz::WindowDelegate {
 public:
  explicit Overlay(bool highlighter) : highlighter_(highlighter) {}
  void OnPaint(vz::Canvas& canvas) override { Draw(canvas); }
  void Draw(vz::Canvas& canvas) const {
    for (int i = 0; i < 8; ++i) canvas.FillRect(vz::Rect::FromXYWH(100 + i * 200, 200, 120, 9), 0xFFFF0000);
    if (highlighter_) canvas.FillRect(vz::Rect::FromXYWH(100, 600, 1600, 22), 0x7FFFFF00);
    canvas.FillRect(newest, 0xFF0000FF);
  }
  vz::Rect newest;

 private:
  bool highlighter_;
};

// The build before's cut: the whole window's mask from its alpha, set.
void CutWhole(Display* d, ::Window window, const vz::Image& pixels) {
  std::vector<uint8_t> mask = vz::StippleMask(pixels);
  Pixmap bitmap = XCreatePixmap(d, window, kWidth, kHeight, 1);
  XGCValues colours{};
  colours.foreground = 1;
  colours.background = 0;
  GC gc = XCreateGC(d, bitmap, GCForeground | GCBackground, &colours);
  XImage* image = XCreateImage(d, nullptr, 1, XYBitmap, 0, reinterpret_cast<char*>(mask.data()), kWidth, kHeight, 8,
                               (kWidth + 7) / 8);
  image->byte_order = LSBFirst;
  image->bitmap_bit_order = LSBFirst;
  XPutImage(d, bitmap, gc, image, 0, 0, 0, 0, kWidth, kHeight);
  image->data = nullptr;
  XDestroyImage(image);
  XShapeCombineMask(d, window, ShapeBounding, 0, 0, bitmap, ShapeSet);
  XFreeGC(d, gc);
  XFreePixmap(d, bitmap);
}

void StrokeRepaint(benchmark::State& state, bool whole_cut) {
  std::unique_ptr<vz::WindowSystem> system = vz::OpenDisplayWindowSystem(vz::BenchXServer().display().c_str());
  Display* d = XOpenDisplay(vz::BenchXServer().display().c_str());
  if (!system || d == nullptr) {
    state.SkipWithError("cannot open the display");
    if (d != nullptr) XCloseDisplay(d);
    return;
  }
  vz::RunLoop& loop = vz::RunLoop::ForCurrentThread();
  Overlay overlay(state.range(0) != 0);
  vz::WindowParams params;
  params.bounds = vz::Rect::FromXYWH(0, 0, kWidth, kHeight);
  params.flags = vz::kWindowOverrideRedirect | vz::kWindowTranslucent | vz::kWindowNoActivate;
  std::unique_ptr<vz::Window> window = system->CreateWindow(params, &overlay);
  window->Show(false);
  window->Update();
  system->Sync();
  loop.RunUntilIdle();
  // The bench's copy of the overlay's pixels, for the whole cut.
  vz::Image pixels(kWidth, kHeight);
  const ::Window native = static_cast<::Window>(window->NativeId());
  int step = 0;
  const uint64_t server_before = vz::BenchXServerCpuMs();
  for (auto _ : state) {
    const vz::Rect was = overlay.newest;
    overlay.newest = vz::Rect::FromXYWH(200 + (step * 7) % 1400, 300 + (step * 3) % 600, kStroke, kStroke);
    ++step;
    window->Invalidate(was.IsEmpty() ? overlay.newest : was.Union(overlay.newest));
    window->Update();
    if (whole_cut) {
      {
        std::unique_ptr<vz::Canvas> canvas = vz::CreateImageCanvas(pixels);
        canvas->ClearRect(vz::Rect::FromXYWH(0, 0, kWidth, kHeight), 0);
        overlay.Draw(*canvas);
      }
      CutWhole(d, native, pixels);
      XSync(d, False);
    }
    system->Sync();
    loop.RunUntilIdle();
  }
  vz::ReportXServerMsPerIteration(state, server_before);
  window.reset();
  system.reset();
  XCloseDisplay(d);
}

void BM_StrokeRepaint_1920x1080_PartCut(benchmark::State& state) { StrokeRepaint(state, false); }
BENCHMARK(BM_StrokeRepaint_1920x1080_PartCut)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StrokeRepaint_1920x1080_WholeCut(benchmark::State& state) { StrokeRepaint(state, true); }
BENCHMARK(BM_StrokeRepaint_1920x1080_WholeCut)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vz::RunBenchmarksOnXvfb(argc, argv, kWidth, kHeight); }
