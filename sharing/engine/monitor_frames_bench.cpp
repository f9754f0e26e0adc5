// What a monitor frame costs an attendee when a sharing info makes it: made
// and dropped (a sharing info announcing a monitor, then one without it),
// and made, drawn whole row by row and dropped (an honest share, whose
// first pictures cover the monitor). Beside the frame as the build before
// made it (allocated and filled grey at once) and calloc, the system's own
// memory that reads uniform until written.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sharing/engine/monitor_data.h"

namespace {

MonitorInfo MonitorOf(int32_t width, int32_t height) {
  MonitorInfo info{};
  info.MonitorId = 1;
  info.Rect = VzRect{0, 0, width, height};
  info.BitsPerPixel = 32;
  return info;
}

// The build before: malloc, the first row pixel by pixel, the others copied.
uint8_t* FilledFrame(int32_t width, int32_t height) {
  const size_t stride = static_cast<size_t>(width) * 4;
  auto* pixels = static_cast<uint8_t*>(std::malloc(stride * static_cast<size_t>(height)));
  for (int32_t x = 0; x < width; ++x) std::memcpy(pixels + static_cast<size_t>(x) * 4, &CMonitorData::kGreyPixel, 4);
  for (int32_t row = 1; row < height; ++row) std::memcpy(pixels + static_cast<size_t>(row) * stride, pixels, stride);
  return pixels;
}

void DrawWhole(uint8_t* pixels, int32_t width, int32_t height, const std::vector<uint8_t>& row) {
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int32_t y = 0; y < height; ++y) std::memcpy(pixels + static_cast<size_t>(y) * stride, row.data(), stride);
  benchmark::ClobberMemory();
}

void Label(benchmark::State& state) {
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * state.range(1) * 4);
}

void BM_FrameMadeAndDropped(benchmark::State& state) {
  const MonitorInfo info = MonitorOf(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    std::unique_ptr<CMonitorData> frame(CMonitorData::Create(info));
    benchmark::DoNotOptimize(frame->Pixels());
  }
  Label(state);
}

void BM_FrameMadeAndDroppedBefore(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    uint8_t* pixels = FilledFrame(width, height);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  Label(state);
}

void BM_CallocMadeAndDropped(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0) * state.range(1) * 4);
  for (auto _ : state) {
    void* pixels = std::calloc(bytes, 1);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  Label(state);
}

void BM_FrameMadeDrawnAndDropped(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> row(static_cast<size_t>(width) * 4, 0x35);
  const MonitorInfo info = MonitorOf(width, height);
  for (auto _ : state) {
    std::unique_ptr<CMonitorData> frame(CMonitorData::Create(info));
    DrawWhole(frame->Pixels(), width, height, row);
  }
  Label(state);
}

void BM_FrameMadeDrawnAndDroppedBefore(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> row(static_cast<size_t>(width) * 4, 0x35);
  for (auto _ : state) {
    uint8_t* pixels = FilledFrame(width, height);
    DrawWhole(pixels, width, height, row);
    std::free(pixels);
  }
  Label(state);
}

void BM_CallocMadeDrawnAndDropped(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> row(static_cast<size_t>(width) * 4, 0x35);
  for (auto _ : state) {
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * 4 * static_cast<size_t>(height), 1));
    DrawWhole(pixels, width, height, row);
    std::free(pixels);
  }
  Label(state);
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Args({1920, 1080})->Args({3840, 2160})->Args({8192, 8192})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FrameMadeAndDropped)->Apply(Sizes);
BENCHMARK(BM_FrameMadeAndDroppedBefore)->Apply(Sizes);
BENCHMARK(BM_CallocMadeAndDropped)->Apply(Sizes);
BENCHMARK(BM_FrameMadeDrawnAndDropped)->Apply(Sizes);
BENCHMARK(BM_FrameMadeDrawnAndDroppedBefore)->Apply(Sizes);
BENCHMARK(BM_CallocMadeDrawnAndDropped)->Apply(Sizes);

}  // namespace
BENCHMARK_MAIN();
