/*
 * Makes what a window without per-pixel alpha shows of a premultiplied image: a 1-bit shape, kept
 * where a pixel's alpha passes a 4x4 ordered-dither threshold, and opaque colours with the
 * premultiplication undone. StippleMask builds the shape of the whole image; UpdateStippleMask
 * brings that mask up to date within a repainted area and says which bits came and went. The
 * threshold depends only on a pixel's place in the image, so a mask updated part by part stays
 * equal to one built whole.
 */
#include "platform/ui/opaque_translucency.h"

#include <utility>

namespace vz {

namespace {

// The 4x4 ordered-dither matrix, as thresholds in the middle of 16 steps.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Alpha 0 gives opaque black.
uint32_t Unpremultiply(uint32_t pixel) {
  const uint32_t a = pixel >> 24;
  if (a == 0) return 0xFF000000u;
  if (a == 255) return pixel;
  // Rounds c * 255 / a and clamps bytes above alpha: red 128 at alpha 128 gives (32640 + 64) / 128
  // = 255.
  auto channel = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return 0xFF000000u | (channel((pixel >> 16) & 0xFF) << 16) | (channel((pixel >> 8) & 0xFF) << 8) |
         channel(pixel & 0xFF);
}

}  // namespace

// Alpha 96 passes only the cells 0 to 5 (5 * 16 + 8 = 88, 6 * 16 + 8 = 104), so it keeps 6 pixels
// of every 16.
bool StippleKeeps(uint8_t alpha, int x, int y) {
  // Thresholds 8, 24, ..., 248: alpha 255 always passes, alpha 0 never.
  return alpha > kBayer[y & 3][x & 3] * 16 + 8;
}

std::vector<uint8_t> StippleMask(const Image& image) {
  // Width 9 gives 2 bytes a row.
  const int stride = (image.width() + 7) / 8;
  std::vector<uint8_t> mask(static_cast<size_t>(stride) * static_cast<size_t>(image.height()), 0);
  for (int y = 0; y < image.height(); ++y) {
    const uint32_t* row = image.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width());
    uint8_t* bits = mask.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < image.width(); ++x) {
      // Bit x & 7 of byte x >> 3, least significant first.
      if (StippleKeeps(static_cast<uint8_t>(row[x] >> 24), x, y)) bits[x >> 3] |= static_cast<uint8_t>(1u << (x & 7));
    }
  }
  return mask;
}

StippleChange UpdateStippleMask(const Image& image, const Rect& area, std::vector<uint8_t>& mask) {
  StippleChange change;
  const int stride = (image.width() + 7) / 8;
  // The mask size is checked first, so the mask of an image that has since been resized is never
  // indexed out of range.
  if (mask.size() != static_cast<size_t>(stride) * static_cast<size_t>(image.height())) return change;
  change.area = area.Intersect(Rect::FromXYWH(0, 0, image.width(), image.height()));
  if (change.area.IsEmpty()) return change;
  // The change masks are bit-aligned to the area: with left 3, pixel x 4 is bit 0x02 of part byte
  // 0, while in the whole mask it is bit 0x10.
  const int part_stride = (change.area.Width() + 7) / 8;
  const size_t part_size = static_cast<size_t>(part_stride) * static_cast<size_t>(change.area.Height());
  std::vector<uint8_t> added(part_size, 0);
  std::vector<uint8_t> removed(part_size, 0);
  bool any_added = false;
  bool any_removed = false;
  for (int y = change.area.top; y < change.area.bottom; ++y) {
    const uint32_t* row = image.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width());
    uint8_t* kept = mask.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    const size_t part_row = static_cast<size_t>(y - change.area.top) * static_cast<size_t>(part_stride);
    for (int x = change.area.left; x < change.area.right; ++x) {
      const uint8_t bit = static_cast<uint8_t>(1u << (x & 7));
      const bool now = StippleKeeps(static_cast<uint8_t>(row[x] >> 24), x, y);
      const bool was = (kept[x >> 3] & bit) != 0;
      // Only flipped bits are written, so a repaint that changes nothing leaves both lists empty.
      if (now == was) continue;
      const int at = x - change.area.left;
      const uint8_t part_bit = static_cast<uint8_t>(1u << (at & 7));
      if (now) {
        kept[x >> 3] |= bit;
        added[part_row + static_cast<size_t>(at >> 3)] |= part_bit;
        any_added = true;
      } else {
        kept[x >> 3] &= static_cast<uint8_t>(~bit);
        removed[part_row + static_cast<size_t>(at >> 3)] |= part_bit;
        any_removed = true;
      }
    }
  }
  // Moved only when set, so an empty vector means no pixel went that way.
  if (any_added) change.added = std::move(added);
  if (any_removed) change.removed = std::move(removed);
  return change;
}

std::vector<uint32_t> OpaqueColours(const Image& image, const Rect& area) {
  // Clipped first, so rows and columns outside the image are never read.
  const Rect clipped = area.Intersect(Rect::FromXYWH(0, 0, image.width(), image.height()));
  std::vector<uint32_t> out(static_cast<size_t>(clipped.Width()) * static_cast<size_t>(clipped.Height()));
  size_t at = 0;
  for (int y = clipped.top; y < clipped.bottom; ++y) {
    const uint32_t* row = image.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width());
    for (int x = clipped.left; x < clipped.right; ++x) out[at++] = Unpremultiply(row[x]);
  }
  return out;
}

}  // namespace vz
