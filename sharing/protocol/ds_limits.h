#pragma once
// Bounds on what a received sharing message may make us allocate. The
// message size is bounded by the transport; these bound what one message
// turns into.
#include <cstddef>
#include <cstdint>

// Larger messages are dropped unparsed. One screen update of a 4K monitor
// in JPEG tiles stays below it.
inline constexpr size_t kDsMaxMessageBytes = 32u << 20;
// Embedded messages (caches, blocks, their rectangles, points...) of one
// message; more are refused before parsing, since a few bytes each would
// parse into far larger objects. Generous for 16 monitors of 4K blocks and
// capped annotations.
inline constexpr uint64_t kDsMaxMessageParts = 100000;
// A sharing info holds 17 monitor slots; the capture fills at most 16.
inline constexpr int kDsMaxMonitors = 16;
// Annotation points of one command; the rest is dropped.
inline constexpr uint32_t kDsMaxAnnotationPoints = 10000;
// Cache indices end where the cache table's tile range ends: a cache with a
// larger index could never be asked for, and would make the table grow.
inline constexpr uint64_t kDsCacheIndexEnd = 5000;
// Block indices are places in the presenter's keyframe table, one per block
// cell ever sent: at most 16 monitors of 100 x 100 cells.
inline constexpr uint64_t kDsBlockIndexEnd = 16 * 10000;
// UTF-8 limits of the texts sent (bytes, without a terminator).
inline constexpr size_t kDsIdMaxBytes = 255;
inline constexpr size_t kDsNameMaxBytes = 127;

// What one message of each type may carry, checked on its bytes before it
// is parsed (ds_part_count.h): larger, or of more parts or fields, and it
// is dropped unparsed. Each is several times what an honest sender's
// largest message of that type holds.
struct DsTypeBound {
  size_t bytes;
  uint64_t parts;
};
// Fields the schema does not know are dropped after parsing; more than
// this many in one message (a newer peer adds a few) and it is refused
// unparsed, since the parser keeps each until then.
inline constexpr uint64_t kDsMaxUnknownFields = 64;
// Fields one part may hold: every message of the schema has fewer than 8.
inline constexpr uint64_t kDsMaxFieldsPerPart = 8;
// Session answers, keep-alives and key-frame requests carry a header only:
// a few ids and a sequence.
inline constexpr DsTypeBound kDsHeaderBound{4u << 10, 0};
// Caches: the pictures of a screen update.
inline constexpr DsTypeBound kDsCachesBound{kDsMaxMessageBytes, kDsMaxMessageParts};
// Blocks (and the cache requests, of the same shape): a block and its
// rectangle are two parts of about 60 bytes.
inline constexpr DsTypeBound kDsBlocksBound{8u << 20, kDsMaxMessageParts};
// A sharing info: 17 monitor slots, each a monitor, its rectangle and a name.
inline constexpr DsTypeBound kDsSharingInfoBound{16u << 10, 64};
// A cursor record: its point and rectangle.
inline constexpr DsTypeBound kDsMouseInfoBound{1u << 10, 4};
// A command: its events and up to kDsMaxAnnotationPoints points (more are
// cut), each point a part of at most 24 bytes.
inline constexpr DsTypeBound kDsCommandBound{512u << 10, kDsMaxAnnotationPoints + 16};

// The bound of a message of `type` (a DsDataType value; -1 when it has none,
// which, like any type the schema does not name, carries a header at most).
DsTypeBound DsTypeBoundOf(int64_t type);
