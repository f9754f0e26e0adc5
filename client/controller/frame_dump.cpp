/*
 * Mirrors one shared monitor's frame into a mapped file, one changed rectangle per update. Shared
 * takes the monitor's pixel buffer and checks its size. Updated maps a file of that size through
 * Open and copies the rectangle's rows under the sequence lock of frame_dump_layout.h. Unshared
 * and Forget drop the buffer, so later updates write nothing, while the mapping and the sequence
 * count are kept.
 */
#include "client/controller/frame_dump.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "client/controller/frame_dump_layout.h"
#include "common/trace_client.h"
#include "platform/mapped_file.h"

namespace {

constexpr unsigned kFileMode = 0644;

}  // namespace

CFrameDump::CFrameDump() {
  if (const char* path = std::getenv("VZ_SHARE_FRAME_DUMP"); path != nullptr) path_ = path;
  if (!path_.empty()) VZ_LOG("the rebuilt frame is written to [%s] after each update", path_.c_str());
}

CFrameDump::CFrameDump(std::string path) : path_(std::move(path)) {}

CFrameDump::~CFrameDump() = default;

void CFrameDump::Shared(const MonitorInfo* monitor, const uint8_t* pixels) {
  if (!enabled() || monitor == nullptr || pixels == nullptr) return;
  // The first monitor shared is the one written; others are left alone.
  if (pixels_ != nullptr && monitor->MonitorId != monitor_id_) return;
  monitor_id_ = monitor->MonitorId;
  // Sides come from the monitor rectangle, so a Rect of {100, 0, 106, 3} gives a 6x3 frame whose
  // pixels are read as rows of width_ * 4 bytes.
  width_ = monitor->Rect.right - monitor->Rect.left;
  height_ = monitor->Rect.bottom - monitor->Rect.top;
  pixels_ = pixels;
  whole_due_ = true;
  // A rejected size leaves monitor_id_ set but pixels_ null, so Updated writes nothing and the
  // next Shared of any monitor is taken.
  if (width_ <= 0 || height_ <= 0 || width_ > static_cast<int>(kFrameDumpMaxSide) ||
      height_ > static_cast<int>(kFrameDumpMaxSide)) {
    VZ_LOG_ERROR("monitor [%d] of %dx%d is not written", monitor_id_, width_, height_);
    pixels_ = nullptr;
  }
}

void CFrameDump::Unshared(const MonitorInfo* monitor) {
  if (monitor != nullptr && monitor->MonitorId == monitor_id_) Forget();
}

void CFrameDump::Forget() {
  pixels_ = nullptr;
  monitor_id_ = -1;
}

bool CFrameDump::Open() {
  // The mapped file is kept while its header names the frame's sides; a new size, or no file after
  // a failed Create, maps a new one.
  const auto* header = file_ ? reinterpret_cast<const FrameDumpHeader*>(file_->data()) : nullptr;
  if (header != nullptr && header->width == static_cast<uint32_t>(width_) &&
      header->height == static_cast<uint32_t>(height_))
    return true;
  file_.reset();
  std::string why;
  file_ = vz::MappedFile::Create(path_, FrameDumpBytes(static_cast<uint64_t>(width_), static_cast<uint64_t>(height_)),
                                 kFileMode, &why);
  if (!file_) {
    VZ_LOG_ERROR("the frame dump [%s] failed: %s", path_.c_str(), why.c_str());
    return false;
  }
  auto* fresh = reinterpret_cast<FrameDumpHeader*>(file_->data());
  fresh->version = kFrameDumpVersion;
  fresh->width = static_cast<uint32_t>(width_);
  fresh->height = static_cast<uint32_t>(height_);
  std::memcpy(fresh->magic, kFrameDumpMagic, sizeof(kFrameDumpMagic));
  // Open runs before Updated chooses its rectangle, so a fresh file gets the whole frame in that
  // same update.
  whole_due_ = true;
  return true;
}

void CFrameDump::Updated(const MonitorInfo* monitor, const VzRect* rect, uint64_t now_us) {
  if (pixels_ == nullptr || monitor == nullptr || monitor->MonitorId != monitor_id_ || !Open()) return;
  VzRect cut{0, 0, width_, height_};
  // A rectangle is cut to the frame, so {4, -2, 90, 1} on a 6x3 frame becomes {4, 0, 6, 1}; one
  // wholly outside leaves nothing, and the update, sequence included, is skipped.
  if (rect != nullptr && !whole_due_) {
    cut = VzRect{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, width_),
                 std::min(rect->bottom, height_)};
    if (cut.right <= cut.left || cut.bottom <= cut.top) return;
  }
  whole_due_ = false;
  uint8_t* bytes = file_->data();
  auto* header = reinterpret_cast<FrameDumpHeader*>(bytes);
  const uint32_t next = sequence_ + 1;
  // Readers that see `writing` ahead of `sequence` know an update is under way
  // and read again (frame_dump_layout.h).
  std::atomic_ref<uint32_t>(header->writing).store(next, std::memory_order_relaxed);
  FrameDumpFence(std::memory_order_release);
  const size_t row_bytes = static_cast<size_t>(cut.right - cut.left) * 4;
  for (int y = cut.top; y < cut.bottom; ++y) {
    // Source and file use the same layout of width_ * 4-byte rows, so one offset serves both: row
    // 1 from column 2 of a 6-wide frame is (1*6+2)*4 = 32 bytes past the header.
    const size_t offset = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(cut.left)) * 4;
    std::memcpy(bytes + sizeof(FrameDumpHeader) + offset, pixels_ + offset, row_bytes);
  }
  header->written_us = now_us;
  header->changed_left = static_cast<uint32_t>(cut.left);
  header->changed_top = static_cast<uint32_t>(cut.top);
  header->changed_right = static_cast<uint32_t>(cut.right);
  header->changed_bottom = static_cast<uint32_t>(cut.bottom);
  std::atomic_ref<uint32_t>(header->sequence).store(next, std::memory_order_release);
  sequence_ = next;
}
