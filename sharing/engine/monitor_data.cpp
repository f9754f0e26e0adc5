/*
 * Builds and maintains one monitor's 32-bit pixel frame. Create checks the monitor's size and
 * depth before anything is allocated, chooses how the grey backing memory is made, and hands it to
 * the private constructor, which derives the stride and size from the width. Pixels come in by two
 * routes, and both are checked against width_ and height_ before CopyRows or the caller writes a
 * byte. Captured screen data goes through CheckScreenData then CopyScreenRows. Decoded blocks go
 * through BlockTarget or PaintBlockForTesting. GreyOutside maps a screen-coordinate rectangle into
 * the frame and repaints the bands around it with FillGrey.
 */
#include "sharing/engine/monitor_data.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "common/budgeted_log.h"
#include "common/trace_client.h"

namespace {

// Create refuses any depth but 32, so every byte offset below is a pixel count times 4.
constexpr size_t kPixelBytes = 4;

// Taken in 64 bits so extreme edges cannot overflow: {INT32_MIN, 0, INT32_MAX, 10} gives a width
// of 4294967295, which the side check then refuses.
int64_t WidthOf(const VzRect& rect) { return static_cast<int64_t>(rect.right) - rect.left; }
int64_t HeightOf(const VzRect& rect) { return static_cast<int64_t>(rect.bottom) - rect.top; }

}  // namespace

CMonitorData* CMonitorData::Create(const MonitorInfo& info, Pages pages) {
  const int64_t width = WidthOf(info.Rect);
  const int64_t height = HeightOf(info.Rect);
  // The product width * height is only reached once both sides are at most kMaxSide, so it fits
  // int64; 16384 x 16384 is 268435456, above kMaxPixels (67108864), and is refused.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels ||
      info.BitsPerPixel != 32) {
    VZ_LOG_BUDGETED("monitor [%d] of %lld x %lld at [%d] bits per pixel refused.", info.MonitorId,
                 static_cast<long long>(width), static_cast<long long>(height), info.BitsPerPixel);
    return nullptr;
  }
  // At most 8192 x 8192 x 4 = 268435456 bytes, so this product cannot overflow size_t.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * kPixelBytes;
  // A large frame is grey without a store a pixel: its pages are the shared
  // grey run's until a block or a capture writes them (vz::PatternMemory), so
  // a monitor announced costs its pages as they are drawn, not its whole size
  // at once. A smaller one is filled from the heap, which hands its pages
  // out again already faulted in: drawn whole, it costs a quarter of what
  // the shared pages' copy-on-write faults cost.
  std::unique_ptr<vz::PatternMemory> pixels = pages == Pages::kShared || bytes > kFilledFrameBytes
                                                  ? vz::PatternMemory::Make(bytes, kGreyPixel)
                                                  : vz::PatternMemory::MakeFilled(bytes, kGreyPixel);
  // Null from either maker leaves no frame; the caller sees null just as for a refused size.
  if (pixels == nullptr) {
    VZ_LOG_BUDGETED("malloc memory size [%zu] failed.", bytes);
    return nullptr;
  }
  // Both sides are at most kMaxSide here, so the casts to int32_t are exact.
  auto* frame = new (std::nothrow)
      CMonitorData(info, static_cast<int32_t>(width), static_cast<int32_t>(height), std::move(pixels));
  if (frame == nullptr) VZ_LOG_BUDGETED("no memory for the frame of monitor [%d].", info.MonitorId);
  return frame;
}

// pixels_ caches memory_->data() and relies on memory_ being initialised first, which the member
// order (memory_ declared before pixels_) ensures.
CMonitorData::CMonitorData(const MonitorInfo& info, int32_t width, int32_t height,
                           std::unique_ptr<vz::PatternMemory> pixels)
    : info_(info),
      width_(width),
      height_(height),
      // 32 bits per pixel: ((width x 32 + 31) / 32) x 4 is width x 4.
      stride_(static_cast<size_t>(width) * kPixelBytes),
      size_(static_cast<size_t>(width) * kPixelBytes * static_cast<size_t>(height)),
      memory_(std::move(pixels)),
      pixels_(memory_->data()) {
  VZ_LOG_BUDGETED("CMonitorData::CMonitorData");
}

// The pixel memory goes with memory_, so pointers handed out by Pixels or BlockTarget are invalid
// after this.
CMonitorData::~CMonitorData() { VZ_LOG_BUDGETED("CMonitorData::~CMonitorData"); }

// Bits per pixel are not compared: only the id and the rectangle decide whether a frame survives a
// sharing info.
bool CMonitorData::Matches(const MonitorInfo& other) const {
  return other.MonitorId == info_.MonitorId && SameRect(other.Rect);
}

bool CMonitorData::SameRect(const VzRect& rect) const {
  return rect.left == info_.Rect.left && rect.top == info_.Rect.top && rect.right == info_.Rect.right &&
         rect.bottom == info_.Rect.bottom;
}

// Strict left < right and top < bottom make an empty rectangle fail here, unlike CheckScreenData;
// {10, 10, 0, 0} fails on the first comparison.
bool CMonitorData::Contains(const VzRect& rect) const {
  return 0 <= rect.left && rect.left < rect.right && rect.right <= width_ && 0 <= rect.top &&
         rect.top < rect.bottom && rect.bottom <= height_;
}

// Source rows are packed, row_bytes apart, while target rows are stride_ apart: a 10-pixel box in
// a 100-pixel-wide frame copies 40 bytes a row and steps the target by 400. Nothing is
// bounds-checked here.
size_t CMonitorData::CopyRows(const uint8_t* source, const VzRect& box) {
  const size_t row_bytes = static_cast<size_t>(box.right - box.left) * kPixelBytes;
  uint8_t* target = pixels_ + static_cast<size_t>(box.top) * stride_ + static_cast<size_t>(box.left) * kPixelBytes;
  for (int32_t row = box.top; row < box.bottom; ++row) {
    std::memcpy(target, source, row_bytes);
    target += stride_;
    source += row_bytes;
  }
  return row_bytes * static_cast<size_t>(box.bottom - box.top);
}

// Bits per pixel are checked before anything else, even for a record without pixels.
bool CMonitorData::CheckScreenData(const CaptureScreenData& data) const {
  if (data.BitsPerPixel != info_.BitsPerPixel) {
    VZ_LOG_BUDGETED("monitor [%d]: screen data of [%d] bits per pixel, frame of [%d].", info_.MonitorId,
                 data.BitsPerPixel, info_.BitsPerPixel);
    return false;
  }
  if (data.Data == 0) return true;
  const VzRect& box = data.DirtyRect;
  // An empty box inside the frame changes nothing; any other box must lie
  // wholly inside it.
  const bool empty = box.left == box.right || box.top == box.bottom;
  // Equal edges are allowed so an empty box can pass, but only if it lies within the frame; an
  // empty box outside is still refused.
  const bool inside = 0 <= box.left && box.left <= box.right && box.right <= width_ && 0 <= box.top &&
                      box.top <= box.bottom && box.bottom <= height_;
  if (!inside) {
    VZ_LOG_BUDGETED("monitor [%d]: changed box {%d, %d, %d, %d} outside the frame (%d, %d).", info_.MonitorId,
                 box.left, box.top, box.right, box.bottom, width_, height_);
    return false;
  }
  if (empty) return true;
  // The box is inside the frame by now, so this is at most kMaxPixels x 4 and fits int64; more
  // bytes than needed are accepted, only fewer are refused.
  const int64_t needed = WidthOf(box) * HeightOf(box) * static_cast<int64_t>(kPixelBytes);
  if (data.DataSize < needed) {
    VZ_LOG_BUDGETED("monitor [%d]: [%d] bytes of screen data for a box of [%lld].", info_.MonitorId, data.DataSize,
                 static_cast<long long>(needed));
    return false;
  }
  return true;
}

// Expects data that CheckScreenData accepted; it only clamps the band [top, bottom) to the box's
// rows.
void CMonitorData::CopyScreenRows(const CaptureScreenData& data, int32_t top, int32_t bottom) {
  const VzRect& box = data.DirtyRect;
  if (data.Data == 0 || box.left >= box.right) return;
  // Box rows 5..290 with the band [0, 128) give first 5 and end 128, so rows 5 to 127 are copied.
  const int32_t first = top > box.top ? top : box.top;
  const int32_t end = bottom < box.bottom ? bottom : box.bottom;
  if (first >= end) return;
  const size_t row_bytes = static_cast<size_t>(box.right - box.left) * kPixelBytes;
  // The source skips the packed rows above the band: for a box starting at row 5 and a band from
  // 128, that is 123 rows of row_bytes.
  CopyRows(CaptureScreenPixels(&data) + row_bytes * static_cast<size_t>(first - box.top),
           VzRect{box.left, first, box.right, end});
}

bool CMonitorData::ApplyScreenDataForTesting(const CaptureScreenData& data) {
  if (!CheckScreenData(data)) return false;
  CopyScreenRows(data, data.DirtyRect.top, data.DirtyRect.bottom);
  return true;
}

// The pointer's rows are stride_ apart; the caller may write only rect's width in bytes per row,
// for rect's height in rows.
uint8_t* CMonitorData::BlockTarget(const VzRect& rect) {
  if (!Contains(rect)) {
    VZ_LOG_BUDGETED("monitor [%d]: block {%d, %d, %d, %d} refused for a frame of (%d, %d).", info_.MonitorId, rect.left,
                 rect.top, rect.right, rect.bottom, width_, height_);
    return nullptr;
  }
  return pixels_ + static_cast<size_t>(rect.top) * stride_ + static_cast<size_t>(rect.left) * kPixelBytes;
}

bool CMonitorData::PaintBlockForTesting(const uint8_t* pixels, size_t size, const VzRect& rect) {
  if (pixels == nullptr || !Contains(rect)) {
    VZ_LOG_BUDGETED("monitor [%d]: block {%d, %d, %d, %d} refused for a frame of (%d, %d).", info_.MonitorId,
                 rect.left, rect.top, rect.right, rect.bottom, width_, height_);
    return false;
  }
  // After Contains, both sides are positive and inside the frame, so the cast is exact; 396 or 404
  // bytes for a 10 x 10 block (400) are both refused.
  const size_t needed = static_cast<size_t>(WidthOf(rect) * HeightOf(rect)) * kPixelBytes;
  if (size != needed) {
    VZ_LOG_BUDGETED("monitor [%d]: [%zu] decoded bytes for a block of [%zu].", info_.MonitorId, size, needed);
    return false;
  }
  // Contains guarantees a non-empty box here, so CopyRows returns more than zero.
  return CopyRows(pixels, rect) > 0;
}

// No bounds check: every caller passes coordinates already clamped to the frame.
void CMonitorData::FillGrey(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left >= right || top >= bottom) return;
  // Whole rows are one range: its whole pages go back to the shared grey.
  if (left == 0 && right == width_) {
    memory_->Fill(static_cast<size_t>(top) * stride_, static_cast<size_t>(bottom - top) * stride_);
    return;
  }
  // The first row pixel by pixel, the others copied from it (a large frame
  // is made in a fraction of the time).
  uint8_t* first = pixels_ + static_cast<size_t>(top) * stride_ + static_cast<size_t>(left) * kPixelBytes;
  for (int32_t x = left; x < right; ++x) std::memcpy(first + static_cast<size_t>(x - left) * kPixelBytes, &kGreyPixel, 4);
  const size_t row_bytes = static_cast<size_t>(right - left) * kPixelBytes;
  // Each later row is copied from the band's first row, one stride_ further down.
  for (int32_t row = top + 1; row < bottom; ++row) std::memcpy(first + static_cast<size_t>(row - top) * stride_, first, row_bytes);
}

void CMonitorData::GreyOutside(const VzRect& shared) {
  // The shared rectangle in frame coordinates, cut to the frame (64-bit:
  // the rectangle may come from the network).
  const int64_t left = std::clamp<int64_t>(static_cast<int64_t>(shared.left) - info_.Rect.left, 0, width_);
  // Frame {100, 100, 200, 150} with shared {150, 0, INT32_MAX, 120}: left 50, right clamped to
  // 100, top clamped to 0, bottom 20.
  const int64_t right = std::clamp<int64_t>(static_cast<int64_t>(shared.right) - info_.Rect.left, 0, width_);
  const int64_t top = std::clamp<int64_t>(static_cast<int64_t>(shared.top) - info_.Rect.top, 0, height_);
  const int64_t bottom = std::clamp<int64_t>(static_cast<int64_t>(shared.bottom) - info_.Rect.top, 0, height_);
  // No overlap at all: the whole frame is greyed, through the full-row Fill path.
  if (left >= right || top >= bottom) {
    FillGrey(0, 0, width_, height_);
    return;
  }
  // Clamped to width_ and height_, so each fits int32_t.
  const auto l = static_cast<int32_t>(left), r = static_cast<int32_t>(right);
  const auto t = static_cast<int32_t>(top), b = static_cast<int32_t>(bottom);
  // The rows above and below are full width and take the Fill path; the two side strips cover only
  // the shared rows, so no pixel is filled twice and the shared part is untouched.
  FillGrey(0, 0, width_, t);
  FillGrey(0, b, width_, height_);
  FillGrey(0, t, l, b);
  FillGrey(r, t, width_, b);
}
