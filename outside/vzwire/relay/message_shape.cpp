/*
 * Sorts a member's frame into a MemberMessageKind and checks that its size, fields and repeated
 * parts stay within that kind's bounds. It reads protobuf wire bytes in place and builds no
 * message. FieldWalk yields one field at a time; WalkPart, PlainPart, SharingInfo and Command
 * stack on it to count each nested part's fields. SharingMessage walks a sharing message's top
 * level, keeping its type and its command's type for SharingKind, while Signalling walks a video
 * session's record after its kind bytes. ShapeOf picks the path by session type and frame kind,
 * and the first fault stops the walk.
 */
#include "outside/vzwire/relay/message_shape.h"

#include "contracts/proto/avdef_fields.h"
#include "contracts/proto/dsdef_fields.h"
#include "contracts/transport_session_types.h"

namespace vzrelay {
namespace {

// The wire types of protobuf's encoding (groups, 3 and 4, are refused).
constexpr uint32_t kWireVarint = 0, kWireFixed64 = 1, kWireDelimited = 2, kWireFixed32 = 5;
// A 64-bit varint spends 7 bits a byte, so it needs at most 10 bytes; a longer one makes Varint
// fail.
constexpr size_t kMostVarintBytes = 10;
// Where a video session's command record starts its message (its kind).
constexpr size_t kCommandRecordKindBytes = 2;

// Next fills only what the wire type uses, so a reused Field keeps stale values from earlier
// fields; callers check `wire` before reading. `data` points into the walked bytes.
struct Field {
  uint32_t number = 0;
  uint32_t wire = 0;
  uint64_t varint = 0;  // a varint's value
  const uint8_t* data = nullptr;  // a delimited field's bytes
  size_t size = 0;
};

// Protobuf's fields, one at a time, without keeping any.
class FieldWalk {
 public:
  FieldWalk(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

  // The next field; false at the end or at bytes that are not a field
  // (then Clean() is false).
  bool Next(Field* field) {
    if (at_ == end_) return false;
    uint64_t tag = 0;
    // The tag carries the field number above its low 3 bits. For example, bytes A0 01 give tag
    // 160, which is field 20 with wire type 0. Number 0 and numbers past 2^29-1 are refused.
    if (!Varint(&tag) || (tag >> 3) == 0 || (tag >> 3) > kMostFieldNumber) return Fail();
    field->number = static_cast<uint32_t>(tag >> 3);
    field->wire = static_cast<uint32_t>(tag & 7);
    switch (field->wire) {
      // A truncated varint does not call Fail itself, so `|| Fail()` marks the walk unclean; Skip
      // calls Fail on its own.
      case kWireVarint: return Varint(&field->varint) || Fail();
      case kWireFixed64: return Skip(8);
      case kWireFixed32: return Skip(4);
      case kWireDelimited: {
        uint64_t size = 0;
        // The declared length is compared with the bytes left before `at_` moves, so `at_` never
        // passes `end_`. A length of 5 with 2 bytes left is a fault.
        if (!Varint(&size) || size > static_cast<uint64_t>(end_ - at_)) return Fail();
        field->data = at_;
        field->size = static_cast<size_t>(size);
        at_ += size;
        return true;
      }
      default: return Fail();
    }
  }
  bool Clean() const { return clean_; }

 private:
  static constexpr uint64_t kMostFieldNumber = (1u << 29) - 1;

  bool Varint(uint64_t* value) {
    *value = 0;
    // The loop ends after 10 bytes or at the end of the buffer, and either way returns false. At i
    // = 9 the shift is 63, so bits past 64 are lost.
    for (size_t i = 0; i < kMostVarintBytes && at_ != end_; ++i) {
      const uint8_t byte = *at_++;
      *value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  bool Skip(size_t bytes) {
    if (static_cast<size_t>(end_ - at_) < bytes) return Fail();
    at_ += bytes;
    return true;
  }
  bool Fail() {
    clean_ = false;
    // Jumping to the end makes the next Next return false at once, so callers' loops stop and then
    // read Clean().
    at_ = end_;
    return false;
  }

  const uint8_t* at_;
  const uint8_t* end_;
  bool clean_ = true;
};

// Walks a part: at most `most_parts` fields numbered `part` (each walked
// by `each`, when given) and kMostPlainFields others. Null when it holds.
template <typename Each>
const char* WalkPart(const uint8_t* data, size_t size, uint32_t part, size_t most_parts, const char* too_many,
                     Each each) {
  FieldWalk walk(data, size);
  Field field;
  size_t parts = 0, plain = 0;
  while (walk.Next(&field)) {
    if (field.number == part && field.wire == kWireDelimited) {
      // Returning at the first part past the bound limits the work to most_parts plus
      // kMostPlainFields fields, however long the bytes are. A sharing info with 17 monitors stops
      // at the 17th.
      if (++parts > most_parts) return too_many;
      if (const char* fault = each(field)) return fault;
    } else if (++plain > kMostPlainFields) {
      return "more fields than its kind carries";
    }
  }
  // A Fail ends the loop just as the end of the bytes does, so only Clean() tells the two apart.
  return walk.Clean() ? nullptr : "bytes that are not a message";
}

constexpr uint32_t kNoPart = 0;  // no field has the number 0
const char* NoEach(const Field&) { return nullptr; }

const char* PlainPart(const Field& field) {
  // With kNoPart and a bound of 0, no field matches, so every field counts as plain and NoEach is
  // never called.
  return WalkPart(field.data, field.size, kNoPart, 0, nullptr, NoEach);
}

const char* SharingInfo(const Field& field) {
  return WalkPart(field.data, field.size, vz::dsdef::DsSharingInfo::kMonitorsFieldNumber, kMostMonitors,
                  "more monitors than a desktop has", PlainPart);
}

// A command, and its class's type (the last type, as a parser reads it).
const char* Command(const Field& field, uint64_t* type) {
  using vz::dsdef::DsCommand;
  FieldWalk walk(field.data, field.size);
  Field inner;
  size_t plain = 0;
  while (walk.Next(&inner)) {
    if (++plain > kMostPlainFields) return "more fields than a command carries";
    // Each field counts as plain before it is read. A later type overwrites an earlier one.
    if (inner.number == DsCommand::kTypeFieldNumber && inner.wire == kWireVarint) *type = inner.varint;
    // Only delimited fields can hold a nested message, so the others need no further walk.
    if (inner.wire != kWireDelimited) continue;
    const char* fault = nullptr;
    if (inner.number == DsCommand::kAnnotationEventFieldNumber) {
      fault = WalkPart(inner.data, inner.size, vz::dsdef::DsAnnotationEvent::kPointsFieldNumber,
                       kMostAnnotationPoints, "more points than an annotation carries", NoEach);
    } else if (inner.number == DsCommand::kMouseEventFieldNumber ||
               inner.number == DsCommand::kKeyboardEventFieldNumber) {
      fault = PlainPart(inner);
    }
    if (fault != nullptr) return fault;
  }
  return walk.Clean() ? nullptr : "a command that is not a message";
}

MemberMessageKind SharingKind(uint64_t type, uint64_t command_type) {
  using namespace vz::dsdef;
  switch (type) {
    case kCreateCaches:
    case kCreateBlocks:
    case kCreateSharingInfo:
    case kCreateMouseInfo: return MemberMessageKind::kRecords;
    case kKeepAlive:
    case kStart:
    case kStop:
    case kJoin:
    case kLeave:
    case kServerDisconnect: return MemberMessageKind::kSessionRequest;
    case kGetKeyFrame: return MemberMessageKind::kKeyFrameRequest;
    case kGetCaches: return MemberMessageKind::kCacheRequest;
    case kCommand:
      // A type past int64 is none the list names: input.
      return MessageKindOf(command_type > static_cast<uint64_t>(INT64_MAX)
                               ? DsCommandClass::kInput
                               : DsCommandClassOf(static_cast<int64_t>(command_type)));
    default: return MemberMessageKind::kUndefined;
  }
}

MessageShape SharingMessage(const uint8_t* data, size_t size) {
  using namespace vz::dsdef;
  FieldWalk walk(data, size);
  Field field;
  uint64_t type = 0, command_type = 0;
  size_t caches = 0, blocks = 0, plain = 0;
  const char* fault = nullptr;
  // The loop stops at the first fault. A fault inside a part leaves `walk` itself clean.
  while (fault == nullptr && walk.Next(&field)) {
    const bool delimited = field.wire == kWireDelimited;
    if (field.number == DsData::kCachesFieldNumber && delimited) {
      // Caches and blocks have their own counters, so they use none of the plain bound.
      fault = ++caches > kMostCachesAMessage ? "more caches than a message carries" : PlainPart(field);
    } else if (field.number == DsData::kBlocksFieldNumber && delimited) {
      fault = ++blocks > kMostBlocksAMessage ? "more blocks than a screen has" : PlainPart(field);
    } else if (++plain > kMostPlainFields) {
      fault = "more fields than a sharing message carries";
    } else if (field.number == DsData::kTypeFieldNumber && field.wire == kWireVarint) {
      type = field.varint;
    } else if (field.number == DsData::kSharingInfoFieldNumber && delimited) {
      fault = SharingInfo(field);
    } else if (field.number == DsData::kMouseInfoFieldNumber && delimited) {
      fault = PlainPart(field);
    } else if (field.number == DsData::kCommandFieldNumber && delimited) {
      fault = Command(field, &command_type);
    }
  }
  // The kind is kept even with a fault, so a log line can name it; a padded annotation command
  // still reports kCommandAnnotation.
  MessageShape shape{SharingKind(type, command_type), fault};
  // A part's fault takes precedence over the top-level walk not being clean.
  if (shape.fault == nullptr && !walk.Clean()) shape = {MemberMessageKind::kUndefined, "not a sharing message"};
  if (shape.fault != nullptr) return shape;
  // Only the presenter's records carry caches and blocks, and a cache
  // request names blocks; what else carries any is relayed without them.
  const size_t carried = shape.kind == MemberMessageKind::kRecords        ? 0
                         : shape.kind == MemberMessageKind::kCacheRequest ? caches
                                                                          : caches + blocks;
  // Records may carry caches and blocks up to their bounds, and a cache request may carry blocks
  // but at most 32 caches. Any other kind may carry at most 32 of both together, so a key-frame
  // request with 1000 blocks is a fault.
  if (carried > kMostPlainFields) shape.fault = "caches or blocks its kind does not carry";
  return shape;
}

MessageShape Signalling(const uint8_t* data, size_t size) {
  MessageShape shape{MemberMessageKind::kCommandRecord, nullptr};
  // The size is checked before the walk, so an oversized record is never walked.
  if (size > kMostSignallingBytes) {
    shape.fault = "a signalling message larger than a roster list";
  } else if (size >= kCommandRecordKindBytes) {
    shape.fault = WalkPart(data + kCommandRecordKindBytes, size - kCommandRecordKindBytes,
                           vz::avdef::AvData::kRostersFieldNumber, kMostRosters,
                           "more rosters than a meeting has", PlainPart);
  }
  return shape;
}

}  // namespace

MessageShape ShapeOf(uint8_t session_type, FrameKind kind, const uint8_t* data, size_t size) {
  const bool sharing = session_type == kTransportSessionSharing;
  switch (kind) {
    case FrameKind::kDataBinary:
      // A video session's binary data is passed on without being walked.
      return sharing ? SharingMessage(data, size) : MessageShape{MemberMessageKind::kBinary, nullptr};
    case FrameKind::kDataUtf8:
      // Text is bounded only by its size; its bytes are never read, so `data` may be null.
      return {MemberMessageKind::kText, size > kMostTextBytes ? "a text payload larger than a line of text" : nullptr};
    // A sharing session's members send none; its bytes go by as they are.
    case FrameKind::kCommand:
      return sharing ? MessageShape{MemberMessageKind::kCommandRecord, nullptr} : Signalling(data, size);
    case FrameKind::kRtp: return {MemberMessageKind::kMedia, nullptr};
    case FrameKind::kRtcp: return {MemberMessageKind::kMediaFeedback, nullptr};
    default: return {MemberMessageKind::kUndefined, nullptr};
  }
}

}  // namespace vzrelay
