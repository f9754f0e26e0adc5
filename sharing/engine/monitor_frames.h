#pragma once
// The engine's frames, one per shared monitor, in the order the sharing
// infos introduced them (the engine's monitor list). A sharing info decides
// which frames exist, on both sides: frames whose monitor (id and rectangle)
// is gone are dropped, surviving ones keep their pixels and are greyed
// outside the shared rectangle, new monitors get a new grey frame. The
// client hears of each change through its sink (null: nobody is told).
//
// Sizes come from the network on the attendee: each monitor is checked by
// CMonitorData::Create, and all frames together stay within the byte budget
// given at construction; a monitor beyond it gets no frame (logged), and its
// blocks are then not painted. A frame larger than a 4K monitor's, or made
// past kFilledBytesAtOnce of filled frames, writes none of its pixels (its
// grey pages are shared until drawn, monitor_data.h): sharing infos that
// resize a monitor every message cost a mapping a 2 MiB each, not a fill
// of the largest frame. How often frames are made is bounded too:
// the bytes of new frames are a budget of their own (the whole byte budget
// at once, then kRemakeBytesPerSecond), so sharing infos that resize a
// monitor every message make it a frame now and then, not each time; a
// monitor made to wait gets no frame (logged within a budget) until a later
// sharing info finds the budget there. The lines a sharing info causes are
// budgeted.
//
// Threads: the engine's thread only.
#include <cstddef>
#include <cstdint>

#include "common/rate_limiter.h"
#include "common/vz_array.h"
#include "contracts/capture_records.h"
#include "contracts/ds_provider.h"
#include "platform/clock.h"
#include "sharing/engine/monitor_data.h"

class CMonitorFrames {
 public:
  // 320 MiB: one largest monitor (8192 x 8192) and 64 MiB more, or nine 4K
  // monitors. With the cache budget beside it, whatever a presenter
  // announces keeps an attendee well under 512 MiB.
  static constexpr size_t kDefaultByteBudget = size_t{320} << 20;

  // New frames' bytes a second, past the first byte budget's worth: a
  // monitor of 4K a second, ten times what a presenter changing its shared
  // monitors by hand makes.
  static constexpr size_t kRemakeBytesPerSecond = size_t{32} << 20;
  // The unit the budget counts in.
  static constexpr size_t kRemakeUnitBytes = size_t{1} << 20;
  // The frames filled when made, in all: two 4K monitors'. A frame past it
  // shares its grey pages until drawn (monitor_data.h), so that one sharing
  // info makes this attendee write no more than this, whatever it announces.
  static constexpr size_t kFilledBytesAtOnce = size_t{64} << 20;

  // `clock` null: the monotonic clock.
  explicit CMonitorFrames(size_t byte_budget = kDefaultByteBudget, const vz::Clock* clock = nullptr);
  ~CMonitorFrames();
  CMonitorFrames(const CMonitorFrames&) = delete;
  CMonitorFrames& operator=(const CMonitorFrames&) = delete;

  // The first frame of `monitor_id`, or null.
  CMonitorData* Find(int32_t monitor_id) const;
  int32_t GetCount() const { return frames_.GetCount(); }
  CMonitorData* GetAt(int32_t n) const { return static_cast<CMonitorData*>(frames_.GetAt(n)); }

  // Brings the frames in line with `info` (its first MonitorCount monitors,
  // at most 17): OnMonitorUnshared for each frame whose monitor is gone
  // (last to first), then in the info's order OnMonitorUpdated (whole frame)
  // for each that stays, OnMonitorShared for each new one.
  void Apply(const SharingInfo& info, IDSProviderSink* client);

  // Clean-up: OnMonitorUnshared for each frame in list order, each frame
  // released after its call.
  //
  // A frame leaves the list before the client hears it is unshared, so a
  // client may stop the engine (and so call RemoveAll) from any of these
  // callbacks; the MonitorInfo it is given stays valid for the call.
  void RemoveAll(IDSProviderSink* client);

 private:
  size_t BytesInUse() const;
  size_t FilledBytesInUse() const;

  // Takes the bytes of a new frame from the budget of frames made; false
  // (logged within a budget) while it has fewer.
  bool TakeRemake(const MonitorInfo& monitor, size_t bytes);

  CVzArrayBase frames_;
  size_t byte_budget_;
  const vz::Clock& clock_;
  vz::RateLimiter remakes_;  // in kRemakeUnitBytes
};
