#include "video/engine/client/picture_counter_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "contracts/test_pattern.h"
#include "video/engine/core/engine_clock.h"
#include "video/engine/core/video_format.h"
#include "video/engine/core/video_types.h"
#include "video/engine/core/vz_video_sample_allocator.h"

namespace {

// Pictures of the test pattern come as fast as a sender makes them: each is
// counted and its counter read, but its PSNR is taken of a logged picture
// (the first of every 30) and otherwise at most every kMeasureEveryMs, and
// only the measured ones count as sharp or not.
TEST(PictureCounterSinkTest, PsnrIsTakenAtMostEveryIntervalAndOfEveryLoggedPicture) {
  VZSE_::FakeEngineClock clock;
  VZSE_::SetEngineClockForTest(&clock);
  auto* allocator = new CVzVideoSampleAllocator(64, 0, 0);
  allocator->AddRef();
  auto* sink = new CPictureCounterSink("R9", "");
  sink->AddRef();
  constexpr int32_t kWidth = 160, kHeight = 90;
  const auto deliver = [&](uint32_t counter) {
    std::vector<uint8_t> picture(kWidth * kHeight * 3 / 2);
    ASSERT_TRUE(FillTestPattern(picture.data(), kWidth, kHeight, counter));
    IVideoSample* sample = nullptr;
    ASSERT_EQ(allocator->GetSample(static_cast<int32_t>(picture.size()), &sample), VSE_S_OK);
    void* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), VSE_S_OK);
    std::memcpy(data, picture.data(), picture.size());
    sample->SetActualDataLength(static_cast<int32_t>(picture.size()));
    VideoFormat format{kVideoTypeI420, kWidth, kHeight, 30.0f, 0};
    sample->SetFormat(&format);
    EXPECT_EQ(sink->DeliverSample(sample), VSE_S_OK);
    sample->Release();
  };
  // Sixty at once: the first (logged) and the 31st (logged) are measured.
  for (uint32_t i = 0; i < 60; ++i) deliver(i);
  CPictureCounterSink::Figures figures = sink->figures();
  EXPECT_EQ(figures.pictures, 60);
  EXPECT_EQ(figures.rising, 60);
  EXPECT_EQ(figures.measured, 2);
  EXPECT_EQ(figures.sharp, 2);
  // A camera's pace: one every 33 ms is measured every 100 ms or so (a
  // fourth of them, 132 ms apart), and the 61st, which is logged.
  for (uint32_t i = 60; i < 90; ++i) {
    clock.AdvanceMs(33);
    deliver(i);
  }
  figures = sink->figures();
  EXPECT_GE(figures.measured, 2 + 7);
  EXPECT_LE(figures.measured, 2 + 10);
  EXPECT_EQ(figures.sharp, figures.measured);
  EXPECT_GT(figures.min_psnr, 30.0);
  sink->Release();
  allocator->Release();
  VZSE_::SetEngineClockForTest(nullptr);
}

}  // namespace
