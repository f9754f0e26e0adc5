#pragma once
// The cursor on both sides of a sharing session, and the engine's cursor
// state (position, shape size, hot spot, the cursor cache of the shape).
//
// Presenter (OnCaptureMouse): a new shape is keyed by the MD5 of its
// format, size and bytes in the cursor range of the cache table; a shape not seen before becomes a
// PNG cache (formats 11 and 12 encoded, 30 taken as it is) sent alone, then
// the cursor record is sent, every time.
// Attendee (OnReceivedMouse): a record with a new shape delivers the cursor
// with its PNG when the cache is here, otherwise asks for that one cache
// (a block record of position 0) and tells the client nothing until the
// answer comes (Deliver, from the request-caches path). A known shape that
// moves gives the client a position-only cursor. A cache already asked for
// is not asked for again while the answer may still come (kAskAgainMs), and
// the requests keep to kAskBudget whatever cursor records name: records
// naming caches never sent cost one request each no longer.
//
// Outside input is checked: a capture shape of formats 11 or 12 must hold
// width x height x 4 bytes and be 1..128 on each side; a received record
// must name a cache of the cursor range; a received image must decode as a
// PNG of at most 128 x 128 before the client gets it.
//
// Transport and client may be null (nothing is sent, nobody is told).
// Threads: the engine's thread only.
#include <cstdint>
#include <map>

#include "common/rate_limiter.h"
#include "contracts/capture_records.h"
#include "contracts/ds_provider.h"
#include "sharing/engine/cache_controller.h"
#include "platform/clock.h"
#include "sharing/records/mouse_entry.h"
#include "sharing/transport/ds_tp.h"

class CCursorChannel {
 public:
  // CaptureMouseInfo formats.
  static constexpr int32_t kFormatRgba = 11;
  static constexpr int32_t kFormatArgb = 12;
  static constexpr int32_t kFormatPng = 30;
  // Largest format-30 image taken from the capture side.
  static constexpr int32_t kMaxPngBytes = 1 << 20;

  // An answer takes a round trip through the presenter: one second is long.
  static constexpr uint64_t kAskAgainMs = 1000;
  // Cursor cache requests: a shape changes a few times a second at most.
  static constexpr vz::RateLimit kAskBudget{10, 200};

  // `clock` null: the monotonic clock.
  explicit CCursorChannel(CCacheController& caches, const vz::Clock* clock = nullptr)
      : caches_(caches), clock_(clock != nullptr ? *clock : vz::SystemClock()), asks_(kAskBudget) {}
  CCursorChannel(const CCursorChannel&) = delete;
  CCursorChannel& operator=(const CCursorChannel&) = delete;

  // Presenter. Null: an all-zero record is sent. 1 when the record was sent;
  // 0 (logged) when the shape was refused, no cache entry could be had, or
  // the shape's cache could not be sent (the record is then not sent).
  int32_t OnCaptureMouse(const CaptureMouseInfo* info, IDSTp* transport);

  // Attendee. 1 when the client was told; 0 when the shape's cache was
  // asked for (or the record was refused).
  int32_t OnReceivedMouse(const CMouseEntry* record, IDSTp* transport, IDSProviderSink* client);

  // Attendee: hands the client the cursor with its image when the shape's
  // cache is here. 1 when the client was told, or the image was refused
  // (logged; asking again would bring the same bytes); 0 when it is missing.
  int32_t Deliver(IDSProviderSink* client);

  // Every field of the state to 0.
  void Reset();

  const CMouseEntry& state_for_testing() const { return state_; }

 private:
  bool ShapeAcceptable(const CaptureMouseInfo& info) const;
  // Gives `entry` its image from the shape (PNG), or none when it cannot.
  void MakeImage(const CaptureMouseInfo& info, CCacheEntry* entry);

  // Asks for the cache of state_'s shape unless it was just asked for, or
  // the budget of requests is spent.
  void Ask(const CMouseEntry& record, IDSTp* transport);

  CCacheController& caches_;
  const vz::Clock& clock_;
  CMouseEntry state_;
  vz::RateLimiter asks_;
  // The caches asked for within kAskAgainMs (index << 32 | PDU id), with
  // when; at most kAskedRemembered, the budget bounds the rest.
  static constexpr size_t kAskedRemembered = 32;
  std::map<uint64_t, uint64_t> asked_;
};
