// What the attendee's frame dump costs its UI thread per update at 1920x1080:
// an update of the clock (a 420x60 rectangle) and of a moving window (a
// 640x480 rectangle) written in place into the mapped file, beside the floor,
// a plain copy of the same rows into memory, and beside the write the dump
// made before (the whole frame into a new file, renamed over the old one,
// copied here as it was). The files live in a temporary folder (/tmp).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/controller/frame_dump.h"
#include "platform/scoped_test_folder_testlib.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

MonitorInfo Monitor() {
  MonitorInfo info{};
  info.MonitorId = 1;
  info.Rect = VzRect{0, 0, kWidth, kHeight};
  info.BitsPerPixel = 32;
  return info;
}

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31);
  return pixels;
}

VzRect Changed(const benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  return VzRect{40, kHeight - 100 - height, 40 + width, kHeight - 100};
}

void BM_FrameDumpInPlace(benchmark::State& state) {
  vz::ScopedTestFolder folder;
  CFrameDump dump(folder.path() + "/frame.vzfd");
  MonitorInfo monitor = Monitor();
  std::vector<uint8_t> pixels = Frame();
  dump.Shared(&monitor, pixels.data());
  dump.Updated(&monitor, nullptr, 1);  // the whole frame first
  const VzRect rect = Changed(state);
  uint64_t now = 2;
  for (auto _ : state) dump.Updated(&monitor, &rect, now++);
}
BENCHMARK(BM_FrameDumpInPlace)->Args({420, 60})->Args({640, 480})->Unit(benchmark::kMicrosecond);

// The floor: the rows of the rectangle copied into memory.
void BM_RowsCopied(benchmark::State& state) {
  std::vector<uint8_t> pixels = Frame();
  std::vector<uint8_t> copy(pixels.size());
  const VzRect rect = Changed(state);
  for (auto _ : state) {
    for (int y = rect.top; y < rect.bottom; ++y) {
      const size_t offset = (static_cast<size_t>(y) * kWidth + rect.left) * 4;
      std::memcpy(copy.data() + offset, pixels.data() + offset, static_cast<size_t>(rect.right - rect.left) * 4);
    }
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RowsCopied)->Args({420, 60})->Args({640, 480})->Unit(benchmark::kMicrosecond);

// Before: every update wrote the whole frame beside the file and renamed it
// over the old one (the 24-byte header of then, and the rows).
void BM_WholeFrameRewrittenBefore(benchmark::State& state) {
  vz::ScopedTestFolder folder;
  const std::string path = folder.path() + "/frame.vzfd";
  std::vector<uint8_t> pixels = Frame();
  struct {
    char magic[4] = {'V', 'Z', 'F', 'D'};
    uint32_t width = kWidth;
    uint32_t height = kHeight;
    uint32_t sequence = 0;
    uint64_t written_us = 0;
  } header;
  for (auto _ : state) {
    ++header.sequence;
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
      state.SkipWithError("cannot write the frame");
      break;
    }
    std::fwrite(&header, sizeof(header), 1, file);
    std::fwrite(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path.c_str());
  }
}
BENCHMARK(BM_WholeFrameRewrittenBefore)->Args({420, 60})->Args({640, 480})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
