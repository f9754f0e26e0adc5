// A translucent window on a display without per-pixel alpha: strokes below
// half alpha must stay visible and edges must not darken.
#include "platform/ui/opaque_translucency.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

int KeptIn4x4(uint8_t alpha) {
  int kept = 0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) kept += StippleKeeps(alpha, x, y) ? 1 : 0;
  }
  return kept;
}

TEST(OpaqueTranslucency, TheShapeKeepsAShareOfPixelsThatFollowsAlpha) {
  EXPECT_EQ(KeptIn4x4(0), 0);
  EXPECT_EQ(KeptIn4x4(255), 16);
  // A highlighter (alpha 96) is not cut away whole, nor kept whole.
  EXPECT_EQ(KeptIn4x4(96), 6);
  EXPECT_EQ(KeptIn4x4(128), 8);
  for (int a = 1; a < 255; ++a) {
    EXPECT_LE(KeptIn4x4(static_cast<uint8_t>(a - 1)), KeptIn4x4(static_cast<uint8_t>(a))) << "alpha " << a;
  }

  // The mask's bit order and row stride: 9 pixels wide is 2 bytes a row.
  Image image(9, 2);
  image.SetPixel(0, 0, MakeColor(255, 0, 0, 255));
  image.SetPixel(8, 1, MakeColor(0, 0, 255, 255));
  const std::vector<uint8_t> mask = StippleMask(image);
  EXPECT_EQ(mask, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x01}));
}

// A repaint of a part brings the kept whole mask to what StippleMask makes
// of the whole image, and says which pixels of the part came and went, in
// the part's own bit places; a repaint that moves nothing says nothing.
TEST(OpaqueTranslucency, ARepaintOfAPartChangesTheMaskThereAloneAndSaysHow) {
  Image image(13, 9);
  for (int x = 0; x < 4; ++x) image.SetPixel(x, 0, MakeColor(0, 255, 0, 255));  // outside every area below
  std::vector<uint8_t> mask = StippleMask(image);
  const std::vector<uint8_t> before = mask;

  // Half-transparent pixels, judged at their places in the image (alpha 128
  // keeps (1, 0) of each 4x4 cell and not (0, 0)), and an opaque one.
  const Rect area = Rect::FromXYWH(3, 2, 9, 5);  // 2 bytes a row, not byte aligned
  for (int y = 2; y < 7; ++y) {
    for (int x = 3; x < 12; ++x) image.SetPixel(x, y, MakeColor(0, 0, 0, 128));
  }
  image.SetPixel(4, 3, MakeColor(255, 0, 0, 255));
  StippleChange change = UpdateStippleMask(image, area, mask);
  EXPECT_EQ(change.area, area);
  EXPECT_EQ(mask, StippleMask(image));
  EXPECT_TRUE(change.removed.empty());
  ASSERT_EQ(change.added.size(), 10u);
  const int stride = (image.width() + 7) / 8;
  const auto bit = [](const std::vector<uint8_t>& bits, int row_bytes, int x, int y) {
    return (bits[static_cast<size_t>(y * row_bytes + (x >> 3))] >> (x & 7)) & 1;
  };
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 9; ++x) {
      EXPECT_EQ(bit(change.added, 2, x, y), bit(mask, stride, x + 3, y + 2)) << x << ", " << y;
    }
  }

  // The same pixels painted again: nothing to tell the display.
  change = UpdateStippleMask(image, area, mask);
  EXPECT_TRUE(change.added.empty() && change.removed.empty());

  // The opaque pixel made transparent, and an area reaching past the image
  // (clipped): that pixel alone went.
  image.SetPixel(4, 3, 0);
  change = UpdateStippleMask(image, Rect::FromXYWH(4, 3, 40, 40), mask);
  EXPECT_EQ(change.area, Rect::FromXYWH(4, 3, 9, 6));
  EXPECT_TRUE(change.added.empty());
  ASSERT_EQ(change.removed.size(), 12u);
  EXPECT_EQ(change.removed[0], 0x01);
  for (size_t i = 1; i < change.removed.size(); ++i) EXPECT_EQ(change.removed[i], 0) << i;
  EXPECT_EQ(mask, StippleMask(image));
  EXPECT_NE(mask, before);

  // A mask of another size (the window resized) is left alone.
  std::vector<uint8_t> other(3, 0xAA);
  change = UpdateStippleMask(image, area, other);
  EXPECT_TRUE(change.area.IsEmpty() && change.added.empty() && change.removed.empty());
  EXPECT_EQ(other, (std::vector<uint8_t>(3, 0xAA)));
}

TEST(OpaqueTranslucency, ColoursAreShownWithTheirAlphaUndone) {
  Image image(4, 2);
  image.SetPixel(1, 0, MakeColor(255, 0, 0, 128));      // a red edge pixel
  image.SetPixel(2, 1, MakeColor(10, 200, 30, 255));    // opaque: unchanged
  image.SetPixel(3, 1, MakeColor(255, 255, 0, 64));     // a highlighter
  const std::vector<uint32_t> all = OpaqueColours(image, Rect::FromXYWH(0, 0, 4, 2));
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all[1], 0xFFFF0000u) << std::hex << all[1];
  EXPECT_EQ(all[6], 0xFF0AC81Eu);
  EXPECT_EQ(all[7] & 0xFFFF0000u, 0xFFFF0000u);
  EXPECT_GE(all[7] & 0xFF00u, 0xFB00u);
  // An area reaching outside the image is clipped to it.
  EXPECT_EQ(OpaqueColours(image, Rect::FromXYWH(3, 1, 10, 10)), (std::vector<uint32_t>{all[7]}));
}

}  // namespace
}  // namespace vz
