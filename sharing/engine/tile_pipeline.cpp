#include "sharing/engine/tile_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/trace_client.h"
#include "sharing/engine/md5_lanes.h"
#include "sharing/engine/pdu_counter.h"
#include "sharing/engine/rect_text.h"

uint32_t CTilePipeline::Position(int32_t monitor_id, int32_t left, int32_t top, int32_t block_width,
                                 int32_t block_height) {
  return static_cast<uint32_t>(monitor_id) * 10000u + static_cast<uint32_t>(top / block_height) * 100u +
         static_cast<uint32_t>(left / block_width) + 101u;
}

bool CTilePipeline::Digest(const CMonitorData& frame, const VzRect& block, uint8_t out[CMd5Digest::kSize]) {
  // Blocks of different shapes never share a key, even when their bytes
  // are the same (a 64 x 128 and a 128 x 64 black block).
  const int32_t shape[2] = {block.right - block.left, block.bottom - block.top};
  if (!md5_.Begin() || !md5_.Update(shape, sizeof shape)) return false;
  const size_t row_bytes = static_cast<size_t>(shape[0]) * 4;
  const uint8_t* row = frame.pixels() + static_cast<size_t>(block.top) * frame.Stride() +
                       static_cast<size_t>(block.left) * 4;
  for (int32_t y = block.top; y < block.bottom; ++y, row += frame.Stride()) {
    if (!md5_.Update(row, row_bytes)) return false;
  }
  return md5_.Finish(out);
}

void CTilePipeline::DigestArea(const CMonitorData& frame, const VzRect& area, int32_t bw, int32_t bh) {
  blocks_.clear();
  for (int32_t y = area.top; y < area.bottom; y += bh)
    for (int32_t x = area.left; x < area.right; x += bw)
      blocks_.push_back({x, y, std::min(frame.Width(), x + bw), std::min(frame.Height(), y + bh)});
  digests_.resize(blocks_.size());
  digested_.assign(blocks_.size(), 0);
  int lanes = 0;
  const Md5LanesFn kernel = ActiveMd5Lanes(&lanes);
  const auto stride = static_cast<int64_t>(frame.Stride());
  std::vector<int32_t> offsets;
  std::vector<size_t> group;
  std::vector<std::array<uint8_t, CMd5Digest::kSize>> keys(static_cast<size_t>(lanes));
  // Blocks of one shape go through the kernel together; a shape met once
  // (the right or bottom edge's) and whatever the kernel cannot take go one by one.
  for (size_t first = 0; kernel != nullptr && first < blocks_.size(); ++first) {
    if (digested_[first] != 0) continue;
    const int32_t width = blocks_[first].right - blocks_[first].left;
    const int32_t height = blocks_[first].bottom - blocks_[first].top;
    group.clear();
    for (size_t i = first; i < blocks_.size(); ++i)
      if (blocks_[i].right - blocks_[i].left == width && blocks_[i].bottom - blocks_[i].top == height) group.push_back(i);
    Md5BlockLayout layout;
    layout.prefix[0] = static_cast<uint32_t>(width);
    layout.prefix[1] = static_cast<uint32_t>(height);
    layout.row_bytes = width * 4;
    layout.rows = height;
    layout.stride = stride;
    const auto offset_of = [&](size_t i) {
      return static_cast<int64_t>(blocks_[i].top) * stride + static_cast<int64_t>(blocks_[i].left) * 4;
    };
    if (group.size() < 2 || !Md5LayoutFits(layout, offset_of(group.back()))) continue;
    for (size_t start = 0; start < group.size(); start += static_cast<size_t>(lanes)) {
      const size_t count = std::min(group.size() - start, static_cast<size_t>(lanes));
      offsets.assign(static_cast<size_t>(lanes), static_cast<int32_t>(offset_of(group[start])));
      for (size_t k = 0; k < count; ++k) offsets[k] = static_cast<int32_t>(offset_of(group[start + k]));
      kernel(frame.pixels(), offsets.data(), layout,
             reinterpret_cast<uint8_t (*)[CMd5Digest::kSize]>(keys.data()));
      for (size_t k = 0; k < count; ++k) {
        digests_[group[start + k]] = keys[k];
        digested_[group[start + k]] = 1;
      }
    }
  }
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (digested_[i] == 0) digested_[i] = Digest(frame, blocks_[i], digests_[i].data()) ? 1 : 0;
}

void CTilePipeline::Send(IDSTp* transport) {
  const auto cache_count = static_cast<int32_t>(new_caches_.size());
  if (cache_count > 0) {
    if (transport == nullptr || transport->DSSendCaches(new_caches_.data(), cache_count) == 0) {
      VZ_LOG_ERROR("Failed send caches count [%d]", cache_count);
    }
    // The entries keep index, PDU id, digest and stamp: an image is sent once.
    for (CCacheEntry* cache : new_caches_) cache->ClearData();
  }
  // A cache on screen is newer than any that is not, so it is evicted last.
  for (int32_t i = 0; i < keyframes_.GetCount(); ++i) {
    const CKeyframeEntry* shown = keyframes_.GetAt(i);
    if (shown->CacheIndex != 0) caches_.Touch(shown->CacheIndex);
  }
  const auto block_count = static_cast<int32_t>(new_blocks_.size());
  if (block_count > 0 && (transport == nullptr || transport->DSSendBlocks(new_blocks_.data(), block_count) == 0)) {
    VZ_LOG_ERROR("Failed send blocks count [%d]", block_count);
  }
  new_caches_.clear();
  new_blocks_.clear();
}

int32_t CTilePipeline::OnScreenData(const CaptureScreenData* data, CMonitorFrames& frames, int32_t block_width,
                                    int32_t block_height, IDSTp* transport) {
  if (data == nullptr) return 0;
  CMonitorData* frame = frames.Find(data->MonitorId);
  if (frame == nullptr || !frame->SameRect(data->MonitorRect)) {
    VZ_LOG_ERROR("wrong moinitor [%d] rc [%s]", data->MonitorId, DsRectText(data->MonitorRect).c_str());
    return 0;
  }
  if (!frame->CheckScreenData(*data)) return 0;
  // The changed rows reach the frame before the box's keys are made;
  // whatever an early stop leaves is copied at the end.
  int32_t copied = INT32_MIN;
  const auto copy_until = [&](int32_t row) {
    if (row <= copied) return;
    frame->CopyScreenRows(*data, copied, row);
    copied = row;
  };

  const int32_t bw = block_width > 0 ? block_width : kDefaultBlockSide;
  const int32_t bh = block_height > 0 ? block_height : kDefaultBlockSide;
  const int32_t width = frame->Width();
  const int32_t height = frame->Height();
  VzRect area = data->DirtyRect;
  // An empty box changed no pixel: nothing to cut.
  const bool empty = data->Data == 0 || area.left >= area.right || area.top >= area.bottom;
  if (!empty) {
    // Right and bottom always move out by a whole block, then are cut to
    // the monitor (CheckScreenData has checked the box lies inside it).
    area.left = (area.left / bw) * bw;
    area.right = std::min((area.right / bw + 1) * bw, width);
    area.top = (area.top / bh) * bh;
    area.bottom = std::min((area.bottom / bh + 1) * bh, height);
  }

  int32_t result = 1;
  const uint32_t monitor_id = static_cast<uint32_t>(frame->MonitorId());
  if (!empty) {
    // Every changed row is in the frame before the keys are made together.
    copy_until(area.bottom);
    DigestArea(*frame, area, bw, bh);
  }
  for (size_t i = 0; !empty && i < blocks_.size(); ++i) {
    const VzRect& block = blocks_[i];
    CCacheEntry* cache = digested_[i] != 0 ? caches_.LookupTile(digests_[i].data()) : nullptr;
    if (cache == nullptr) {
      VZ_LOG_ERROR("Cache controller fetal error");
      result = 0;
      break;
    }
    if (cache->PduId == 0) {
      int size = 0;
      uint8_t* jpeg = codec_ != nullptr ? codec_->CompressRect(frame->pixels(), &block, kJpegQuality,
                                                               static_cast<int>(frame->Stride()), 32, &size)
                                        : nullptr;
      // The slot takes the codec's malloc'ed bytes as they are.
      cache->ClearData();
      cache->Slots[0] = CacheSlot{kDsCacheJpeg, jpeg != nullptr && size > 0 ? static_cast<uint32_t>(size) : 0u,
                                  jpeg};
      cache->PduId = NextDsPduId();
      new_caches_.push_back(cache);
    }
    const uint32_t position = Position(frame->MonitorId(), block.left, block.top, bw, bh);
    if (keyframes_.Check(position, cache->PduId)) continue;
    CKeyframeEntry* shown =
        keyframes_.Update(monitor_id, NextDsPduId(), position, block, cache->Index, cache->PduId);
    if (shown == nullptr) {
      VZ_LOG_ERROR("Key Frame controller fetal error");
      result = 0;
      break;
    }
    new_blocks_.push_back(shown);
  }
  copy_until(INT32_MAX);
  Send(transport);
  return result;
}
