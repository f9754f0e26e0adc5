// A grabber's whole full-compare round on a real X server (a private Xvfb of
// 3840x2160): the read of the monitor into the grabber's image, which the
// server writes through shared memory, and the compare with the previous
// image; unchanged, and with a tenth of the monitor drawn anew before each
// round; and the sampled round that runs without a compositing manager,
// unchanged and with a reported window-sized change. Beside it the peer: memcmp of two equal frames of the monitor's
// size in memory (what telling "unchanged" costs at the least). "CPU" is
// this process's (the capture thread's) time; "server_ms" the X server's own
// CPU per round, read from its process entry; "Time" the wall clock of both.
// Beside them what a quiet round asks of the display besides its reads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/monitors/shared_monitor.h"
#include "platform/screen/screen_source.h"
#include "platform/screen/x11_test_windows_testlib.h"
#include "platform/ui/x11_root_paint_testlib.h"
#include "platform/ui/xvfb_bench_testlib.h"

namespace {

// The server's screen: the largest monitor the benchmarks read.
constexpr int kScreenWidth = 3840;
constexpr int kScreenHeight = 2160;

MonitorInfo Monitor(int w, int h) {
  MonitorInfo monitor{};
  monitor.MonitorId = 1;
  monitor.Rect = {0, 0, w, h};
  monitor.LogicalRect = monitor.Rect;
  monitor.BitsPerPixel = 32;
  return monitor;
}

// A desktop of sorts: bands and boxes of several colours.
void PaintDesktop(int w, int h) {
  const std::string& display = vz::BenchXServer().display();
  vz::FillRootRectangle(display, 0, 0, kScreenWidth, kScreenHeight, 0x204060);
  for (int i = 0; i < 24; ++i)
    vz::FillRootRectangle(display, (i * 157) % w, (i * 89) % h, 300, 200, 0x101010u * static_cast<uint32_t>(i + 1));
}

struct Rig {
  Rig(int w, int h)
      : source(vz::OpenX11ScreenSource({vz::BenchXServer().display(), true})), grabber(Monitor(w, h)) {
    PaintDesktop(w, h);
    ok = source && grabber.InitMonitor(source.get());
    ScanContext context;
    if (ok) grabber.ScanScreenChanged(true, context);  // the first round takes the whole monitor
  }
  std::unique_ptr<vz::ScreenSource> source;
  CSharedMonitor grabber;
  bool ok = false;
};

void Finish(benchmark::State& state, uint64_t server_before, int w, int h) {
  vz::ReportXServerMsPerIteration(state, server_before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

// Times the grabber's rounds on a monitor of the state's two ranges: the
// whole-monitor compare, or the sampled scan (with the cursor at the
// monitor's centre when `cursor`). Without `draw` the screen stays
// unchanged and no round may find a change; with it, `draw` paints a change
// (in a colour that alternates) before each round, outside the timed part,
// and every round must find it (`missed` is the error when one does not).
void TimeRounds(benchmark::State& state, bool whole_compare, bool cursor,
                const std::function<void(Rig& rig, uint32_t colour)>& draw, const char* missed, int capture_mode = 0) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Rig rig(w, h);
  if (!rig.ok) return state.SkipWithError("no grabber on the X server");
  ScanContext context;
  context.capture_mode = capture_mode;
  int32_t phase = 0;
  if (!whole_compare) context.cursor_phase = &phase;
  if (cursor) {
    context.has_cursor = true;
    context.cursor_x = w / 2;
    context.cursor_y = h / 2;
  }
  uint32_t colour = 0x112233;
  const uint64_t server_before = vz::BenchXServerCpuMs();
  int changed = 0;
  for (auto _ : state) {
    if (draw) {
      state.PauseTiming();
      colour ^= 0x00FF00;
      draw(rig, colour);
      state.ResumeTiming();
    }
    changed += rig.grabber.ScanScreenChanged(whole_compare, context);
  }
  if (!draw && changed != 0) state.SkipWithError("an unchanged screen reported a change");
  if (draw && changed != static_cast<int>(state.iterations())) state.SkipWithError(missed);
  Finish(state, server_before, w, h);
}

void BM_X11RoundUnchanged(benchmark::State& state) { TimeRounds(state, true, false, nullptr, nullptr); }
BENCHMARK(BM_X11RoundUnchanged)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The round without a compositing manager: the sampled scan (the cursor's
// row, five spread rows and a column, each read from the server) on an
// unchanged screen.
void BM_X11SampledRoundUnchanged(benchmark::State& state) { TimeRounds(state, false, true, nullptr, nullptr); }
BENCHMARK(BM_X11SampledRoundUnchanged)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// A tenth of the monitor (full-width rows) drawn in another colour before
// each round, outside the timed part.
void BM_X11RoundTenthChanged(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  TimeRounds(
      state, true, false,
      [&](Rig&, uint32_t colour) {
        vz::FillRootRectangle(vz::BenchXServer().display(), 0, h / 2, w, h / 10, colour);
      },
      "a drawn tenth was not found");
}
BENCHMARK(BM_X11RoundTenthChanged)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The sampled round with drawing reported: a window-sized box (400 x 300)
// drawn anew before each round, outside the timed part, and handed to the
// grabber as the display server reports it; the round reads and compares
// the box, grows and copies it. With boxes snapped to the 128-pixel block
// grid (capture mode 2, as a meeting shares) the box the round takes is the
// blocks round the change, 512 x 384 here.
void SampledRoundReported(benchmark::State& state, int capture_mode) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const VzRect box{w - 500, h - 400, w - 100, h - 100};
  TimeRounds(
      state, false, false,
      [&](Rig& rig, uint32_t colour) {
        vz::FillRootRectangle(vz::BenchXServer().display(), box.left, box.top, 400, 300, colour);
        rig.grabber.AddDamage({box});
      },
      "a reported box was not found", capture_mode);
}
void BM_X11SampledRoundReported(benchmark::State& state) { SampledRoundReported(state, 0); }
BENCHMARK(BM_X11SampledRoundReported)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
void BM_X11SampledRoundReportedOnGrid(benchmark::State& state) { SampledRoundReported(state, 2); }
BENCHMARK(BM_X11SampledRoundReportedOnGrid)->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// What a capture round asks of the display besides its reads, on a quiet
// desktop without a window manager (as the main job's): whether a
// compositing manager runs, the cursor and the top-level windows (three
// here), as a source that watches them is asked every round.
void BM_X11RoundAsksQuiet(benchmark::State& state) {
  std::unique_ptr<vz::X11TestWindows> windows = vz::X11TestWindows::Open(vz::BenchXServer().display());
  if (!windows) return state.SkipWithError("no windows on the X server");
  for (int i = 0; i < 3; ++i) windows->Create(100 + i * 300, 100, 280, 200, 0x305070, 0);
  vz::X11ScreenOptions options;
  options.display = vz::BenchXServer().display();
  options.watch_windows = true;
  std::unique_ptr<vz::ScreenSource> source = vz::OpenX11ScreenSource(options);
  if (!source) return state.SkipWithError("no screen source");
  vz::ScreenCursor cursor;
  size_t listed = source->Windows().size();
  const uint64_t server_before = vz::BenchXServerCpuMs();
  for (auto _ : state) {
    benchmark::DoNotOptimize(source->CompositionEnabled());
    benchmark::DoNotOptimize(source->ReadCursor(&cursor));
    listed = source->Windows().size();
  }
  if (listed < 3) state.SkipWithError("the windows were not listed");
  vz::ReportXServerMsPerIteration(state, server_before);
}
BENCHMARK(BM_X11RoundAsksQuiet)->Unit(benchmark::kMicrosecond);

// The peer: memcmp of two equal frames of the monitor's size.
void BM_MemcmpFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> a(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint32_t>(i * 2654435761u);
  const std::vector<uint32_t> b = a;
  for (auto _ : state) benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size() * 4));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_MemcmpFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vz::RunBenchmarksOnXvfb(argc, argv, kScreenWidth, kScreenHeight); }
