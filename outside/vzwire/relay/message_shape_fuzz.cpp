// Fuzz target: the relay's bounds of a member's message by its kind
// (message_shape.h), over bytes as a hostile member could send them. What it
// passes as a sharing message the members' parser reads too, and holds no
// more top-level fields than its kind may carry.
#include <google/protobuf/unknown_field_set.h>

#include <cstddef>
#include <cstdint>

#include "contracts/transport_session_types.h"
#include "outside/vzwire/relay/message_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the session and the frame.
  const uint8_t pick = data[0];
  const uint8_t session = (pick & 1) != 0 ? kTransportSessionSharing : kTransportSessionVideo;
  constexpr vzrelay::FrameKind kKinds[] = {vzrelay::FrameKind::kDataBinary, vzrelay::FrameKind::kDataUtf8,
                                           vzrelay::FrameKind::kCommand, vzrelay::FrameKind::kRtp};
  const vzrelay::FrameKind kind = kKinds[(pick >> 1) % 4];
  const vzrelay::MessageShape shape = vzrelay::ShapeOf(session, kind, data + 1, size - 1);
  if (shape.fault == nullptr && session == kTransportSessionSharing && kind == vzrelay::FrameKind::kDataBinary) {
    google::protobuf::UnknownFieldSet fields;
    if (!fields.ParseFromArray(data + 1, static_cast<int>(size - 1))) __builtin_trap();
    if (static_cast<size_t>(fields.field_count()) >
        vzrelay::kMostPlainFields + vzrelay::kMostCachesAMessage + vzrelay::kMostBlocksAMessage) {
      __builtin_trap();
    }
  }
  return 0;
}
