// Change detection of a grabber: line and column probes against the
// previous image, the sampled scan that grows a box round the first change
// it meets, and the full compare of the whole monitor.
#include <algorithm>
#include <cstring>

#include "capture/monitors/multi_monitor.h"
#include "capture/monitors/pixel_compare.h"
#include "capture/monitors/shared_monitor.h"
#include "common/trace_client.h"
#include "platform/screen/damage_rects.h"

namespace {

// The cursor probe looks this many rows above and below the cursor too.
constexpr int kCursorProbeRows = 10;
// The random probe takes at most this many rows a round.
constexpr int kRandomProbeRows = 5;
// A report is read with the blocks its box snaps to when it (with its ring)
// is at least 1/this of them.
constexpr int64_t kReportShareOfBlocksRead = 4;

int64_t Area(const VzRect& r) {
  return static_cast<int64_t>(r.right - r.left) * static_cast<int64_t>(r.bottom - r.top);
}

int NextInOrder(const std::vector<int32_t>& order, int* position) {
  // The position advances before use and wraps to the start.
  *position += 1;
  if (*position >= static_cast<int>(order.size())) *position = 0;
  return order[static_cast<size_t>(*position)];
}

}  // namespace

bool CSharedMonitor::RowChanged(int row) {
  if (row < 0 || row >= height_ || !source_) return false;
  if (!source_->ReadPixels({monitor_.Rect.left, monitor_.Rect.top + row, width_, 1}, &line_) ||
      line_.width != width_) {
    VZ_LOG("GetScreenLineDIBmp: %d, error %d", row, 0);
    return false;
  }
  thread_local std::vector<uint32_t> line;
  line.resize(static_cast<size_t>(width_));
  std::memcpy(line.data(), line_.Row(0), static_cast<size_t>(width_) * 4);
  return FindRowChange(&previous_[static_cast<size_t>(row) * width_], line.data(), width_, &row_first_x_,
                       &row_end_x_);
}

bool CSharedMonitor::ColumnChanged(int column) {
  if (column < 0 || column >= width_ || !source_) return false;
  col_first_y_ = col_end_y_ = -1;
  if (!source_->ReadPixels({monitor_.Rect.left + column, monitor_.Rect.top, 1, height_}, &column_) ||
      column_.height != height_) {
    VZ_LOG("GetScreenLineDIBmp: column %d, error %d", column, 0);
    return false;
  }
  auto screen = [this](int y) {
    uint32_t pixel;
    std::memcpy(&pixel, column_.Row(y), 4);
    return pixel;
  };
  auto previous = [this, column](int y) { return previous_[static_cast<size_t>(y) * width_ + column]; };
  // From the bottom up, with the tolerance.
  int bottom = height_ - 1;
  while (bottom >= 0 && PixelsAlike(previous(bottom), screen(bottom))) --bottom;
  if (bottom < 0) return false;
  // From the top down to it, exactly.
  int top = 0;
  while (top < bottom && PixelsEqual(previous(top), screen(top))) ++top;
  col_first_y_ = top;
  col_end_y_ = bottom + 1;
  return true;
}

int CSharedMonitor::CursorProbe(const ScanContext& context) {
  int32_t local_phase = 0;
  int32_t* phase = context.cursor_phase ? context.cursor_phase : &local_phase;
  *phase = (*phase + 1) % 3;
  if (!context.has_cursor) return -1;
  const VzRect& rc = monitor_.Rect;
  if (context.cursor_x < rc.left || context.cursor_x >= rc.right || context.cursor_y < rc.top ||
      context.cursor_y >= rc.bottom)
    return -1;
  const int y = context.cursor_y - rc.top;
  int row = -1;
  if (*phase == 1) row = y;
  if (*phase == 0 && y + kCursorProbeRows < height_) row = y + kCursorProbeRows;
  if (*phase == 2 && y - kCursorProbeRows >= 0) row = y - kCursorProbeRows;
  return row >= 0 && RowChanged(row) ? row : -1;
}

int CSharedMonitor::RandomProbe() {
  for (int i = 0; i < kRandomProbeRows; ++i) {
    const int row = NextInOrder(row_order_, &row_order_pos_);
    if (RowChanged(row)) return row;
  }
  return -1;
}

VzRect CSharedMonitor::Snapped(VzRect box, const ScanContext& context) const {
  const int bw = context.block_width, bh = context.block_height;
  if (context.capture_mode != 2 || bw <= 0 || bh <= 0) return box;
  box.left = box.left / bw * bw;
  box.top = box.top / bh * bh;
  box.right = std::min((box.right / bw + 1) * bw, width_);
  box.bottom = std::min((box.bottom / bh + 1) * bh, height_);
  return box;
}

void CSharedMonitor::Snap(const ScanContext& context) { changed_box_ = Snapped(changed_box_, context); }

// The probes' ends are exclusive already, and the box takes one line more
// beyond them; that line is kept inside the monitor.
void CSharedMonitor::ExtendRows(bool* up, bool* down) {
  if (col_first_y_ < changed_box_.top) {
    changed_box_.top = col_first_y_;
    *up = true;
  }
  if (col_end_y_ > changed_box_.bottom) {
    changed_box_.bottom = std::min(col_end_y_ + 1, height_);
    *down = true;
  }
}

void CSharedMonitor::ExtendColumns(bool* left, bool* right) {
  if (row_first_x_ < changed_box_.left) {
    changed_box_.left = row_first_x_;
    *left = true;
  }
  if (row_end_x_ > changed_box_.right) {
    changed_box_.right = std::min(row_end_x_ + 1, width_);
    *right = true;
  }
}

void CSharedMonitor::Grow(const ScanContext& context) {
  VzRect& box = changed_box_;
  bool left = true, right = true, up = true, down = true;
  while (left || right || down) {
    while (box.left > 0 && ColumnChanged(box.left - 1)) {
      ExtendRows(&up, &down);
      box.left -= 1;
      Snap(context);
    }
    while (box.right < width_ && ColumnChanged(box.right)) {
      ExtendRows(&up, &down);
      box.right += 1;
      Snap(context);
    }
    left = right = false;
    while (up && box.top > 0 && RowChanged(box.top - 1)) {
      ExtendColumns(&left, &right);
      box.top -= 1;
      Snap(context);
    }
    while (down && box.bottom < height_ && RowChanged(box.bottom)) {
      ExtendColumns(&left, &right);
      box.bottom += 1;
      Snap(context);
    }
    up = down = false;
  }
}

void CSharedMonitor::AddDamage(const std::vector<VzRect>& rects) {
  const VzRect& rc = monitor_.Rect;
  for (const VzRect& r : rects) {
    const int left = std::max(r.left, rc.left), top = std::max(r.top, rc.top);
    const int right = std::min(r.right, rc.right), bottom = std::min(r.bottom, rc.bottom);
    if (left >= right || top >= bottom) continue;
    vz::AddDamageRect(&damage_, {left - rc.left, top - rc.top, right - left, bottom - top});
  }
}

bool CSharedMonitor::WidenInRead(const VzRect& read, const VzRect& report, VzRect* found) {
  const uint32_t* previous = previous_.data();
  const uint32_t* current = current_->pixels();
  const auto widen = [&](int left, int top, int right, int bottom) {
    VzRect part{};
    if (left >= right || top >= bottom ||
        !FindImageChange(previous, current, width_, left, top, right, bottom, &part.left, &part.top, &part.right,
                         &part.bottom))
      return;
    found->left = std::min(found->left, part.left);
    found->top = std::min(found->top, part.top);
    found->right = std::max(found->right, part.right);
    found->bottom = std::max(found->bottom, part.bottom);
  };
  widen(read.left, read.top, read.right, report.top);          // above
  widen(read.left, report.bottom, read.right, read.bottom);    // below
  widen(read.left, report.top, report.left, report.bottom);    // left
  widen(report.right, report.top, read.right, report.bottom);  // right
  return (found->left == read.left && read.left > 0) || (found->top == read.top && read.top > 0) ||
         (found->right == read.right && read.right < width_) || (found->bottom == read.bottom && read.bottom < height_);
}

bool CSharedMonitor::DamageProbe(const ScanContext& context) {
  while (!damage_.empty()) {
    fresh_ = {};
    whole_ = false;
    const vz::ScreenRect r = damage_.front();
    damage_.erase(damage_.begin());
    // Clipped when added; the monitor may have shrunk since.
    const int left = std::max(r.x, 0), top = std::max(r.y, 0);
    const int right = std::min(r.x + r.width, width_), bottom = std::min(r.y + r.height, height_);
    if (left >= right || top >= bottom) continue;
    // The report and the ring of pixels round it, in one read: the box of a
    // change takes the column beyond it and then lies inside what was read
    // (no second read), and a change that ends inside what was read needs
    // no growth probes. On the block grid the read takes the blocks that
    // box snaps to as well, when the report fills a fair part of them (a
    // window's or a clock's drawing): one request instead of two, and a
    // change next to the report inside those blocks (a window's step whose
    // strip was drawn after its report) joins its box without probes. A
    // small report (often drawing that changed nothing) is read alone, and
    // its box's blocks only when it shows a change.
    const VzRect ring{std::max(left - 1, 0), std::max(top - 1, 0), std::min(right + 1, width_),
                      std::min(bottom + 1, height_)};
    const VzRect blocks = Snapped(ring, context);
    const VzRect read = Area(ring) * kReportShareOfBlocksRead >= Area(blocks) ? blocks : ring;
    if (!BitBltBox(read.left, read.top, read.right - read.left, read.bottom - read.top)) {
      VZ_LOG_ERROR("damage probe: the reported box {%d, %d, %d, %d} cannot be read", left, top, right, bottom);
      continue;
    }
    fresh_ = read;
    VzRect found{};
    if (!FindImageChange(previous_.data(), current_->pixels(), width_, left, top, right, bottom, &found.left,
                         &found.top, &found.right, &found.bottom))
      continue;
    whole_ = !WidenInRead(read, {left, top, right, bottom}, &found);
    // One column beyond the changed run, as the row probes' boxes take.
    found.right = std::min(found.right + 1, width_);
    changed_box_ = found;
    return true;
  }
  fresh_ = {};
  whole_ = false;
  return false;
}

int CSharedMonitor::SampledScan(const ScanContext& context) {
  const int was = alternate_;
  alternate_ ^= 1;
  // Where the display server says drawing happened is looked at first: a
  // change far from the cursor is then found in the round it asks for, not
  // after the random probes happen to meet it.
  const bool reported = !damage_.empty();
  if (DamageProbe(context)) {
    Snap(context);
  } else if (reported) {
    // Every report of the round showed no change (drawing that left the
    // pixels as they were): the server reports all drawing, so lines probed
    // now would find nothing either. The rounds without reports (the
    // time-out's every 200 ms) still sample the screen.
    changed_box_ = {};
    return 0;
  } else {
    int seed = was == 1 ? CursorProbe(context) : -1;
    if (seed < 0) seed = RandomProbe();
    if (seed < 0) {
      const int column = NextInOrder(column_order_, &column_order_pos_);
      if (ColumnChanged(column) && RowChanged(col_first_y_)) seed = col_first_y_;
    }
    if (seed < 0) {
      changed_box_ = {};
      return 0;
    }
    changed_box_ = {row_first_x_, seed, row_end_x_, seed + 1};
    if (ColumnChanged(changed_box_.left)) {
      bool up = false, down = false;
      ExtendRows(&up, &down);
    }
    Snap(context);
  }
  if (!TakeChangedBox(context)) return 0;
  // The other reported changes are read now too, before any box is handed
  // over: a hand-over takes milliseconds, and a change left for the next
  // round may be drawn over by then (a clock's next time), so that what the
  // screen showed in between is never sent.
  const VzRect first = changed_box_;
  while (DamageProbe(context)) {
    Snap(context);
    if (TakeChangedBox(context)) more_boxes_.push_back(changed_box_);
  }
  changed_box_ = first;
  return 1;
}

bool CSharedMonitor::TakeChangedBox(const ScanContext& context) {
  // A change that ends inside what its report's probe read, short of that
  // read's edges: every line probe round it would find nothing (a changed
  // area reaching beyond the read crosses its edge).
  if (!whole_) Grow(context);
  whole_ = false;
  VzRect& box = changed_box_;
  if (box.right <= box.left || box.bottom <= box.top) {
    box = {};
    return false;
  }
  // A box inside what its report's probe has just read is in the image as
  // that read left it; drawing since then was reported and is the next
  // probe's or round's.
  const bool read_already = box.left >= fresh_.left && box.top >= fresh_.top && box.right <= fresh_.right &&
                            box.bottom <= fresh_.bottom;
  fresh_ = {};
  if (!read_already && !BitBltBox(box.left, box.top, box.right - box.left, box.bottom - box.top)) {
    VZ_LOG_ERROR("BitBltBox failed");
    box = {};
    return false;
  }
  if (!CopyCurrentToPrevious(box)) {
    box = {};
    return false;
  }
  // Reported boxes that the copied box covers need no probe of their own.
  std::erase_if(damage_, [&box](const vz::ScreenRect& r) {
    return r.x >= box.left && r.y >= box.top && r.x + r.width <= box.right && r.y + r.height <= box.bottom;
  });
  return true;
}

int CSharedMonitor::FullCompareScan() {
  const VzRect whole{0, 0, width_, height_};
  changed_box_ = whole;
  if (!BitBltBox(0, 0, width_, height_)) {
    VZ_LOG_ERROR("BitBltBox failed.");
    changed_box_ = {};
    return 0;
  }
  VzRect found{};
  if (!FindImageChange(previous_.data(), current_->pixels(), width_, 0, 0, width_, height_, &found.left, &found.top,
                       &found.right, &found.bottom)) {
    changed_box_ = {};
    return 0;
  }
  // One column beyond the last changed pixel, as far as the monitor goes.
  found.right = std::min(found.right + 1, width_);
  VZ_LOG("draft [%s] smart [%s]", FormatRect(&whole).c_str(), FormatRect(&found).c_str());
  changed_box_ = found;
  if (!CopyCurrentToPrevious(found)) {
    VZ_LOG_ERROR("BitBlt failed.");
    changed_box_ = {};
    return 0;
  }
  return 1;
}

int CSharedMonitor::ScanScreenChanged(bool full_compare, const ScanContext& context) {
  if (!initialised_) return 0;
  more_boxes_.clear();
  fresh_ = {};
  whole_ = false;
  // The whole compare sees every change; the reports are not needed.
  if (full_compare) damage_.clear();
  return full_compare ? FullCompareScan() : SampledScan(context);
}
