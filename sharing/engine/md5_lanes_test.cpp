// The lane kernels give CMd5Digest's key for every block, whatever its shape
// (edge blocks one pixel wide or one row high, a length that fills its last
// 64-byte chunk or spills into one more) and wherever it lies in the frame.
#include "sharing/engine/md5_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "sharing/engine/md5_digest.h"

namespace {

// Builds one block's message as the kernel reads it, the prefix then each row at stride, and
// returns CMd5Digest's digest of it as the reference.
std::array<uint8_t, 16> Expected(const std::vector<uint8_t>& frame, int64_t offset, const Md5BlockLayout& layout) {
  std::vector<uint8_t> message(8);
  std::memcpy(message.data(), layout.prefix, 8);
  for (int r = 0; r < layout.rows; ++r) {
    const uint8_t* row = frame.data() + offset + r * layout.stride;
    message.insert(message.end(), row, row + layout.row_bytes);
  }
  std::array<uint8_t, 16> out{};
  EXPECT_TRUE(CMd5Digest::ComputeForTesting(message.data(), message.size(), out.data()));
  return out;
}

TEST(Md5Lanes, EveryKernelGivesTheDigestOfEachBlockAtEveryShape) {
  constexpr int kWidth = 300, kHeight = 140;
  constexpr int64_t kStride = kWidth * 4;
  std::vector<uint8_t> frame(static_cast<size_t>(kStride) * kHeight);
  std::mt19937 rng(5);
  for (uint8_t& b : frame) b = static_cast<uint8_t>(rng());
  int tried = 0;
  // Each kernel the processor runs is checked and one it lacks is passed over; the test is skipped
  // only when neither runs.
  for (Md5LanesKernel kind : {Md5LanesKernel::kAvx2, Md5LanesKernel::kAvx512}) {
    int lanes = 0;
    const Md5LanesFn fn = Md5LanesKernelOf(kind, &lanes);
    if (fn == nullptr) continue;  // this processor lacks it
    ++tried;
    // Widths and heights round the chunk edges: 8 + 4 x w x h bytes.
    for (int width : {1, 2, 13, 14, 15, 16, 64, 128}) {
      for (int height : {1, 3, 56, 128}) {
        Md5BlockLayout layout;
        layout.prefix[0] = static_cast<uint32_t>(width);
        layout.prefix[1] = static_cast<uint32_t>(height);
        layout.row_bytes = width * 4;
        layout.rows = height;
        layout.stride = kStride;
        std::vector<int32_t> offsets(static_cast<size_t>(lanes));
        // X and y are drawn so the whole block stays inside the frame; two lanes may land on the
        // same place.
        for (int32_t& o : offsets) {
          const int x = static_cast<int>(rng() % static_cast<unsigned>(kWidth - width + 1));
          const int y = static_cast<int>(rng() % static_cast<unsigned>(kHeight - height + 1));
          o = static_cast<int32_t>(y * kStride + x * 4);
        }
        // The largest offset is the one whose reach Md5LayoutFits bounds, so it covers every lane.
        ASSERT_TRUE(Md5LayoutFits(layout, *std::max_element(offsets.begin(), offsets.end())));
        std::vector<std::array<uint8_t, 16>> out(static_cast<size_t>(lanes));
        fn(frame.data(), offsets.data(), layout, reinterpret_cast<uint8_t (*)[16]>(out.data()));
        for (int lane = 0; lane < lanes; ++lane)
          ASSERT_EQ(out[static_cast<size_t>(lane)], Expected(frame, offsets[static_cast<size_t>(lane)], layout))
              << "kernel " << static_cast<int>(kind) << " " << width << "x" << height << " lane " << lane;
      }
    }
  }
  if (tried == 0) GTEST_SKIP() << "this processor runs no lane kernel";
}

TEST(Md5Lanes, ALayoutReachingPastTwoGigabytesOrMisshapenIsRefused) {
  Md5BlockLayout layout;
  layout.row_bytes = 512;
  layout.rows = 128;
  layout.stride = 7680;
  // 127 x 7680 + 512 = 975872 bytes fits from offset 0 but passes 2^31 from an offset 512 below
  // it.
  EXPECT_TRUE(Md5LayoutFits(layout, 0));
  EXPECT_FALSE(Md5LayoutFits(layout, (int64_t{1} << 31) - 512));
  layout.row_bytes = 6;
  // 6 is not a multiple of 4.
  EXPECT_FALSE(Md5LayoutFits(layout, 0));
  layout.row_bytes = 512;
  layout.stride = 256;
  // A stride shorter than a row would make rows overlap, so the layout is refused.
  EXPECT_FALSE(Md5LayoutFits(layout, 0));
}

}  // namespace
