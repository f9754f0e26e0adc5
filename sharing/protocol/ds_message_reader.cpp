/*
 * Turns parsed DsData parts into the program's records: sharing infos, mouse entries, cache and
 * keyframe entries, and command records. Every 64-bit wire value is cut to its low 32 bits.
 * Rectangles arrive as origin plus extent and are stored as two corners summed in wrapping 32-bit
 * arithmetic. Counts are held to the ds_limits.h bounds with a budgeted log line. Allocations use
 * nothrow new, so each reader can return an empty pointer the caller must check. A command record
 * owns its Points array, and FreeDsCommandRecord frees the two together.
 */
#include "sharing/protocol/ds_message_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/budgeted_log.h"
#include "common/trace_client.h"
#include "sharing/protocol/ds_limits.h"
#include "sharing/protocol/ds_text.h"

namespace {

// Keeps the low 32 bits and reads them as signed, so wire 0xFFFFFFFF becomes -1 and higher bits
// are dropped rather than refused.
int32_t Low32(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
// Goes through uint64 so a negative value keeps its low bits: -5 stays -5.
int32_t Low32(int64_t value) { return Low32(static_cast<uint64_t>(value)); }
uint32_t Low32U(uint64_t value) { return static_cast<uint32_t>(value); }

// x + width in 32-bit wrapping arithmetic, as the record holds it.
int32_t Far(int64_t origin, uint64_t extent) {
  // Unsigned addition wraps instead of overflowing; for example, x -5 and width 32 give 27.
  return static_cast<int32_t>(static_cast<uint32_t>(origin) + static_cast<uint32_t>(extent));
}

// Stored as left, top, right and bottom.
VzRect ReadRect(const DsRect& rect) {
  return VzRect{Low32(rect.x()), Low32(rect.y()), Far(rect.x(), rect.width()), Far(rect.y(), rect.height())};
}

}  // namespace

// Accepts null; Points is freed with delete[] to match the new[] in ReadDsCommand.
void FreeDsCommandRecord(DSCommandRecord* command) {
  if (command == nullptr) return;
  delete[] command->Points;
  delete command;
}

void ReadDsSharingInfo(const DsSharingInfo& message, SharingInfo* info) {
  // Zeroing first makes absent fields, and every monitor slot past the count, read as 0.
  std::memset(info, 0, sizeof(*info));
  info->CaptureMode = Low32(message.capture_mode());
  info->IsDesktopSharing = Low32(message.is_desktop_sharing());
  if (message.has_rect()) info->SharedRect = ReadRect(message.rect());
  int count = message.monitors_size();
  // More than kDsMaxMonitors monitors are dropped, so at most 16 slots are ever filled.
  if (count > kDsMaxMonitors) {
    VZ_LOG_BUDGETED("sharing info with [%d] monitors, only the first [%d] are kept", count, kDsMaxMonitors);
    count = kDsMaxMonitors;
  }
  info->MonitorCount = count;
  for (int i = 0; i < count; ++i) {
    const DsMonitor& source = message.monitors(i);
    MonitorInfo& monitor = info->Monitors[i];
    monitor.MonitorId = Low32(source.monitor_id());
    // The name is converted into the fixed UTF-16 field, bounded by that field's size.
    DsUtf8ToField(source.monitor_name(), monitor.Name, std::size(monitor.Name));
    if (source.has_rect()) monitor.Rect = ReadRect(source.rect());
    monitor.BitsPerPixel = Low32(source.bits_pixel());
    monitor.BackgroundColor = Low32U(source.background_color());
  }
}

VzObjectPtr<CMouseEntry> ReadDsMouseInfo(const DsMouseInfo& message) {
  // On allocation failure the empty pointer is returned and the caller must check it.
  VzObjectPtr<CMouseEntry> mouse(new (std::nothrow) CMouseEntry());
  if (!mouse) return mouse;
  mouse->MonitorId = Low32(message.monitor_id());
  // An unset hotspot or rect reads as zeros from protobuf's default instance.
  mouse->HotspotX = Low32(message.hotspot().x());
  mouse->HotspotY = Low32(message.hotspot().y());
  mouse->X = Low32(message.rect().x());
  mouse->Y = Low32(message.rect().y());
  // Width and height are stored as they came, not turned into far corners as ReadRect does.
  mouse->Width = Low32(message.rect().width());
  mouse->Height = Low32(message.rect().height());
  mouse->CacheIndex = Low32U(message.cache_index());
  mouse->CachePduId = Low32U(message.cache_pdu_id());
  return mouse;
}

VzObjectPtr<CCacheEntry> ReadDsCache(const DsCache& message) {
  VzObjectPtr<CCacheEntry> cache(new (std::nothrow) CCacheEntry(Low32U(message.index())));
  if (!cache) return cache;
  cache->PduId = Low32U(message.pdu_id());
  // Slots past CCacheEntry::kSlotCount are ignored.
  const int slots = std::min(message.cache_data_size(), CCacheEntry::kSlotCount);
  for (int i = 0; i < slots; ++i) {
    const DsCacheData& data = message.cache_data(i);
    // The sender's size claims no more than it carried.
    uint64_t size = data.data_size();
    // For example, a claimed size of 100 with 40 bytes carried stores 40, so SetSlot never reads
    // past the string.
    if (size > data.data().size()) {
      VZ_LOG_BUDGETED("cache index [%u] slot [%d] claims [%llu] bytes and carries [%zu]", cache->Index, i,
                   static_cast<unsigned long long>(size), data.data().size());
      size = data.data().size();
    }
    // A slot without a (known) type stays typed 0, "empty", rather than
    // taking the schema's default.
    const int32_t type = data.has_type() ? static_cast<int32_t>(data.type()) : 0;
    cache->SetSlot(i, type, data.data().data(), static_cast<uint32_t>(size));
  }
  return cache;
}

VzObjectPtr<CKeyframeEntry> ReadDsBlock(const DsBlock& message) {
  // The index is cut to 32 bits like every other field.
  VzObjectPtr<CKeyframeEntry> block(new (std::nothrow) CKeyframeEntry(Low32U(message.index())));
  if (!block) return block;
  block->PduId = Low32U(message.pdu_id());
  block->Position = Low32U(message.position());
  block->CacheIndex = Low32U(message.cache_index());
  block->CachePduId = Low32U(message.cache_pdu_id());
  block->MonitorId = Low32U(message.monitor_id());
  // Without a rect, Rect stays as the constructor left it.
  if (message.has_rect()) block->Rect = ReadRect(message.rect());
  return block;
}

DsCommandPtr ReadDsCommand(const DsCommand& message) {
  DsCommandPtr command(new (std::nothrow) DSCommandRecord());
  if (!command) {
    VZ_LOG_ERROR("no memory for a command record");
    return command;
  }
  command->Type = Low32(message.type());
  DsUtf8ToField(message.src_roster_id(), command->SrcRosterId, std::size(command->SrcRosterId));
  DsUtf8ToField(message.dst_roster_id(), command->DstRosterId, std::size(command->DstRosterId));
  if (message.has_mouse_event()) {
    const DsMouseEvent& mouse = message.mouse_event();
    command->MouseType = Low32(mouse.type());
    command->MouseMonitorId = Low32(mouse.monitor_id());
    command->MouseX = Low32(mouse.point().x());
    command->MouseY = Low32(mouse.point().y());
    command->MouseWParam = Low32(mouse.wparam());
  }
  if (message.has_keyboard_event()) {
    const DsKeyboardEvent& key = message.keyboard_event();
    command->KeyType = Low32(key.type());
    command->KeyMonitorId = Low32(key.monitor_id());
    command->KeyLParam = Low32(key.lparam());
    // Only the low byte of wparam is kept: 0x141 reads as 0x41.
    command->KeyWParam = static_cast<uint8_t>(key.wparam());
  }
  if (message.has_annotation_event()) {
    const DsAnnotationEvent& annotation = message.annotation_event();
    command->AnnotationType = Low32(annotation.type());
    command->AnnotationMonitorId = Low32(annotation.monitor_id());
    command->AnnotationColor = Low32U(annotation.color());
    command->AnnotationWeight = Low32(annotation.weight());
    uint32_t count = static_cast<uint32_t>(annotation.points_size());
    if (count > kDsMaxAnnotationPoints) {
      VZ_LOG_BUDGETED("annotation with [%u] points, only the first [%u] are kept", count, kDsMaxAnnotationPoints);
      count = kDsMaxAnnotationPoints;
    }
    // With no points, Points and PointCount stay as the record was made.
    if (count != 0) {
      command->Points = new (std::nothrow) VzPoint[count];
      if (command->Points == nullptr) {
        VZ_LOG_ERROR("no memory for [%u] annotation points", count);
        // The partly filled record is not returned.
        return nullptr;
      }
      for (uint32_t i = 0; i < count; ++i) {
        command->Points[i] = VzPoint{Low32(annotation.points(static_cast<int>(i)).x()),
                                     Low32(annotation.points(static_cast<int>(i)).y())};
      }
      // PointCount is set only once every point has been written.
      command->PointCount = count;
    }
  }
  return command;
}
