#pragma once
// The kind of a member's frame (contracts/member_message_kinds.h) and
// whether its size, fields and parts stay within what that kind may carry,
// read off the wire without keeping anything: the relay looks at this before
// it meters, keeps or parses a message, so that a message padded with
// millions of unknown fields costs the relay one walk of its bytes, not a
// field set of hundreds of megabytes.
//
// A sharing message is walked down to the parts its kind carries (each
// cache, block, monitor, the command and its events), each part's fields
// counted against the bound of its kind; a video session's signalling
// message is walked at its top. Groups (a wire form no member writes) and
// bytes that are not a message are faults. Media is bounded by its frame.
//
// Threads: none (a function of its arguments).
#include <cstddef>
#include <cstdint>

#include "contracts/member_message_kinds.h"
#include "outside/vzwire/relay/relay_frame.h"

namespace vzrelay {

// Fields a message or a part may have beyond its repeated parts: every
// field its schema names (at most 14) with room for a peer's newer ones.
constexpr size_t kMostPlainFields = 32;
// Caches in one presenter's message: an attendee keeps indices below 5000.
constexpr size_t kMostCachesAMessage = 5000;
// Blocks in one presenter's message, or named by one cache request: the
// relay keeps 65,536 positions of a screen (100 x 100 cells on several
// monitors), so no screen has more (the relay looks at a request's first
// 5,000 only: an attendee keeps fewer caches).
constexpr size_t kMostBlocksAMessage = 65536;
// Monitors in one sharing info: more than any desktop has.
constexpr size_t kMostMonitors = 16;
// Points of one annotation event: the annotation library's own bound.
constexpr size_t kMostAnnotationPoints = 65536;
// Rosters in one signalling message: a meeting's connections (256) and a
// subscriber's list of them, with room.
constexpr size_t kMostRosters = 1024;
// The largest text payload (the web page's data a presenter passes on) and
// signalling message (a roster list), below a data frame.
constexpr size_t kMostTextBytes = 1u << 20;
constexpr size_t kMostSignallingBytes = 256u << 10;

struct MessageShape {
  MemberMessageKind kind = MemberMessageKind::kUndefined;
  // What passes the kind's bounds (for a log line), or null.
  const char* fault = nullptr;
};

// The kind and bounds of a frame of `kind` from a member of a session of
// `session_type` (contracts/transport_session_types.h). Frames the session
// handles itself (leave, subscribe, ping) are not asked about.
MessageShape ShapeOf(uint8_t session_type, FrameKind kind, const uint8_t* data, size_t size);

}  // namespace vzrelay
