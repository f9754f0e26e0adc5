/*
 * Keeps the list of CMonitorData frames in step with each sharing info, under two limits. The
 * first is a cap on total frame bytes, checked with BytesInUse. The second is a rate limiter over
 * the bytes of newly made frames, counted in kRemakeUnitBytes units. Apply first drops frames
 * whose id and rectangle no longer appear, then for each listed monitor either greys and reports
 * an existing frame or makes a new one. Frames leave the list before the client is told, so a
 * client that calls RemoveAll from a callback finds nothing left to free twice.
 */
#include "sharing/engine/monitor_frames.h"

#include <algorithm>
#include <vector>

#include "common/budgeted_log.h"
#include "common/trace_client.h"
#include "sharing/engine/rect_text.h"

namespace {

// Rounds up to whole units with a floor of one: 1 byte is 1 unit, 1048577 bytes is 2, and a 3840 x
// 2160 frame (33177600 bytes) is 32.
uint32_t Units(size_t bytes) {
  return static_cast<uint32_t>(std::max<size_t>(1, (bytes + CMonitorFrames::kRemakeUnitBytes - 1) /
                                                       CMonitorFrames::kRemakeUnitBytes));
}

}  // namespace

// The limiter starts with the whole byte budget in units; its second value, 1000 x 1 MiB / 32 MiB,
// is 31 after integer division.
CMonitorFrames::CMonitorFrames(size_t byte_budget, const vz::Clock* clock)
    : byte_budget_(byte_budget),
      clock_(clock != nullptr ? *clock : vz::SystemClock()),
      remakes_(vz::RateLimit{Units(byte_budget), 1000 * kRemakeUnitBytes / kRemakeBytesPerSecond}) {}

// Frees every frame without telling any client.
CMonitorFrames::~CMonitorFrames() { RemoveAll(nullptr); }

bool CMonitorFrames::TakeRemake(const MonitorInfo& monitor, size_t bytes) {
  const uint32_t units = Units(bytes);
  // A frame needing more units than the whole budget holds is refused without calling Take.
  if (units <= Units(byte_budget_) && remakes_.Take(clock_.NowMs(), units)) return true;
  VZ_LOG_BUDGETED("monitor [%d] of [%zu] bytes: no frame yet, frames are made more often than [%zu] bytes a second",
                  monitor.MonitorId, bytes, kRemakeBytesPerSecond);
  return false;
}

// Linear search; with duplicate ids the earliest frame wins.
CMonitorData* CMonitorFrames::Find(int32_t monitor_id) const {
  for (int32_t i = 0; i < frames_.GetCount(); ++i) {
    if (GetAt(i)->MonitorId() == monitor_id) return GetAt(i);
  }
  return nullptr;
}

size_t CMonitorFrames::BytesInUse() const {
  size_t total = 0;
  for (int32_t i = 0; i < frames_.GetCount(); ++i) total += GetAt(i)->Size();
  return total;
}

size_t CMonitorFrames::FilledBytesInUse() const {
  size_t total = 0;
  for (int32_t i = 0; i < frames_.GetCount(); ++i) {
    // Only frames filled when made count toward kFilledBytesAtOnce.
    if (!GetAt(i)->SharesPages()) total += GetAt(i)->Size();
  }
  return total;
}

void CMonitorFrames::Apply(const SharingInfo& info, IDSProviderSink* client) {
  // MonitorCount comes from the record: 1000 is cut to the record's slots, and a negative count
  // becomes 0.
  const int32_t count = std::clamp(info.MonitorCount, 0, kMonitorListCapacity);
  // Walking backwards keeps the unvisited indices valid after RemoveAt.
  for (int32_t i = frames_.GetCount() - 1; i >= 0; --i) {
    CMonitorData* frame = GetAt(i);
    bool kept = false;
    for (int32_t m = 0; m < count && !kept; ++m) kept = frame->Matches(info.Monitors[m]);
    if (kept) continue;
    // Out of the list before the client hears of it: a client that stops the
    // engine from the callback empties the list, and must not free it twice.
    frames_.RemoveAt(i);
    if (client != nullptr) client->OnMonitorUnshared(frame->Info());
    delete frame;
    // If the callback emptied the list through RemoveAll, i is pulled down so the next step stays
    // in range.
    i = std::min(i, frames_.GetCount());
  }
  for (int32_t m = 0; m < count; ++m) {
    const MonitorInfo& monitor = info.Monitors[m];
    CMonitorData* frame = nullptr;
    for (int32_t i = 0; i < frames_.GetCount() && frame == nullptr; ++i) {
      if (GetAt(i)->Matches(monitor)) frame = GetAt(i);
    }
    if (frame != nullptr) {
      frame->GreyOutside(info.SharedRect);
      VzRect whole{0, 0, frame->Width(), frame->Height()};
      if (client != nullptr) client->OnMonitorUpdated(frame->Info(), &whole);
      continue;
    }
    VZ_LOG_BUDGETED("DSKE : Monitor Id: [%d] rc [%s] (%d)", monitor.MonitorId, DsRectText(monitor.Rect).c_str(),
                    monitor.BitsPerPixel);
    // The size is checked by Create; the budget here, before allocating.
    const int64_t width = static_cast<int64_t>(monitor.Rect.right) - monitor.Rect.left;
    const int64_t height = static_cast<int64_t>(monitor.Rect.bottom) - monitor.Rect.top;
    // Only a plausible size is charged to the budgets; a malformed one falls through to Create,
    // which refuses it.
    const bool sized = width > 0 && height > 0 && width <= CMonitorData::kMaxSide && height <= CMonitorData::kMaxSide;
    // With a 4000000-byte budget, a second 800 x 800 frame would bring the total to 5120000 and is
    // skipped, while a later 10 x 10 frame still fits.
    if (sized && BytesInUse() + static_cast<size_t>(width * height) * 4 > byte_budget_) {
      VZ_LOG_BUDGETED("monitor [%d] of %lld x %lld: no frame, the frames would exceed [%zu] bytes.", monitor.MonitorId,
                      static_cast<long long>(width), static_cast<long long>(height), byte_budget_);
      continue;
    }
    // The remake budget is taken before Create, so it is spent even if Create then returns null.
    if (sized && !TakeRemake(monitor, static_cast<size_t>(width * height) * 4)) continue;
    // Past the filled frames' bytes, a frame shares its grey pages whatever
    // its size: one sharing info fills no more than kFilledBytesAtOnce.
    const bool filled = sized && FilledBytesInUse() + static_cast<size_t>(width * height) * 4 <= kFilledBytesAtOnce;
    frame = CMonitorData::Create(monitor, filled ? CMonitorData::Pages::kBySize : CMonitorData::Pages::kShared);
    if (frame == nullptr) continue;
    // A zero result from Append means the list did not grow; the frame is freed and the client
    // never hears of it.
    if (frames_.Append(frame) == 0) {
      VZ_LOG_ERROR("monitor [%d]: the frame list cannot grow.", monitor.MonitorId);
      delete frame;
      continue;
    }
    // The client borrows the pixel pointer, which stays valid until this frame is unshared and
    // deleted.
    if (client != nullptr) client->OnMonitorShared(frame->Info(), frame->Pixels());
  }
}

void CMonitorFrames::RemoveAll(IDSProviderSink* client) {
  // The list is emptied first, so that a client calling back in from
  // OnMonitorUnshared finds no frame to free again.
  std::vector<CMonitorData*> gone;
  gone.reserve(static_cast<size_t>(frames_.GetCount()));
  for (int32_t i = 0; i < frames_.GetCount(); ++i) gone.push_back(GetAt(i));
  frames_.RemoveAll();
  // Each frame is deleted right after its callback, so the MonitorInfo passed is valid only during
  // the call.
  for (CMonitorData* frame : gone) {
    if (client != nullptr) client->OnMonitorUnshared(frame->Info());
    delete frame;
  }
}
