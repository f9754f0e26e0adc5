/*
 * Turns the bytes of one received sharing message into the ordered list of events the session
 * passes on. ReadDsReception first caps the byte count. It then measures the wire shape with
 * DsShapeWithin, first against a ceiling that holds for every type and then against the bound of
 * the type it found. Only after both checks does it parse into DsData. Session answers and
 * non-zero codes end there with at most one status or error event. A web attendee's successful
 * message is wrapped whole, and any other message is split by ReadParts. Each call works only on
 * its own locals.
 */
#include "sharing/protocol/ds_reception.h"

#include <new>

#include "common/budgeted_log.h"
#include "common/trace_client.h"
#include "dsdef.pb.h"
#include "sharing/protocol/ds_limits.h"
#include "sharing/protocol/ds_message_reader.h"
#include "sharing/protocol/ds_part_count.h"

namespace {

using Kind = DsReceivedEvent::Kind;

// value carries a SessionStatus value such as kSessionJoined; code_type stays 0, which marks the
// event as a status and not a server error.
DsReceivedEvent Status(int32_t status) {
  DsReceivedEvent event(Kind::kStatus);
  event.value = status;
  return event;
}

// Every error built here is tagged with kDsServerCodeType, so a receiver can tell server codes
// apart from its own.
DsReceivedEvent Error(int32_t code) {
  DsReceivedEvent event(Kind::kError);
  event.value = code;
  event.code_type = kDsServerCodeType;
  return event;
}

// Gives at most one event per part kind, always in this order whatever the wire order: sharing
// info, caches, mouse, blocks or request, command. A kind whose entries are all dropped or fail to
// read gives no event at all.
void ReadParts(const DsData& message, std::vector<DsReceivedEvent>* events) {
  if (message.has_sharing_info()) {
    DsReceivedEvent event(Kind::kSharingInfo);
    // nothrow new makes an allocation failure a logged skip of this part instead of an exception
    // out of the reader.
    event.sharing_info.reset(new (std::nothrow) SharingInfo);
    if (event.sharing_info) {
      ReadDsSharingInfo(message.sharing_info(), event.sharing_info.get());
      events->push_back(std::move(event));
    } else {
      VZ_LOG_ERROR("no memory for a sharing info");
    }
  }
  if (message.caches_size() > 0) {
    DsReceivedEvent event(Kind::kCaches);
    // caches_size was already held under the type's part bound before parsing, so this reservation
    // is bounded.
    event.caches.reserve(static_cast<size_t>(message.caches_size()));
    for (const DsCache& cache : message.caches()) {
      // The end is exclusive: an index equal to kDsCacheIndexEnd is already dropped. The loop
      // continues, so one bad entry does not cost the others.
      if (cache.index() >= kDsCacheIndexEnd) {
        VZ_LOG_BUDGETED("cache index [%llu] out of range, dropped", static_cast<unsigned long long>(cache.index()));
        continue;
      }
      if (auto entry = ReadDsCache(cache)) event.caches.push_back(std::move(entry));
    }
    if (!event.caches.empty()) events->push_back(std::move(event));
  }
  if (message.has_mouse_info()) {
    DsReceivedEvent event(Kind::kMouseInfo);
    event.mouse = ReadDsMouseInfo(message.mouse_info());
    if (event.mouse) events->push_back(std::move(event));
  }
  if (message.blocks_size() > 0) {
    // A GET_CACHES message reuses the blocks field as a cache request. Because caches are read
    // first, an answer carrying both delivers its caches before the request.
    DsReceivedEvent event(message.type() == DS_DATA_GET_CACHES ? Kind::kRequestCaches : Kind::kBlocks);
    event.blocks.reserve(static_cast<size_t>(message.blocks_size()));
    for (const DsBlock& block : message.blocks()) {
      if (block.index() >= kDsBlockIndexEnd) {
        VZ_LOG_BUDGETED("block index [%llu] out of range, dropped", static_cast<unsigned long long>(block.index()));
        continue;
      }
      if (auto entry = ReadDsBlock(block)) event.blocks.push_back(std::move(entry));
    }
    if (!event.blocks.empty()) events->push_back(std::move(event));
  }
  if (message.has_command()) {
    DsReceivedEvent event(Kind::kCommand);
    event.command = ReadDsCommand(message.command());
    if (event.command) events->push_back(std::move(event));
  }
}

}  // namespace

// Every refusal returns an empty vector. type_out is zeroed first, so it reads 0 whenever the
// message was never parsed.
std::vector<DsReceivedEvent> ReadDsReception(const uint8_t* data, size_t size, bool web_attendee, int32_t* type_out) {
  std::vector<DsReceivedEvent> events;
  if (type_out != nullptr) *type_out = 0;
  // This cheap byte check comes first, so the shape walk never scans more than kDsMaxMessageBytes.
  if (size > kDsMaxMessageBytes) {
    VZ_LOG_BUDGETED("message of [%zu] bytes is too large, dropped", size);
    return events;
  }
  // First the most any type may carry, then what this one may.
  const DsMessageShape most{kDsMaxMessageParts, kDsMaxFieldsPerPart * (kDsMaxMessageParts + 1), kDsMaxUnknownFields};
  DsMessageShape shape;
  // The fields ceiling allows kDsMaxFieldsPerPart for each part plus one more share for the
  // top-level message. For example, if parts were 3, fields could total 4 × kDsMaxFieldsPerPart.
  if (!DsShapeWithin(data, size, DsData::descriptor(), DsData::kTypeFieldNumber, most, &shape)) {
    VZ_LOG_BUDGETED("message of [%zu] bytes is malformed or has too many parts or unknown fields, dropped", size);
    return events;
  }
  const DsTypeBound bound = DsTypeBoundOf(shape.type);
  // Same formula, now with the parts of the type found. A type whose bound has 0 parts therefore
  // allows only kDsMaxFieldsPerPart fields at top level.
  if (size > bound.bytes || shape.parts > bound.parts || shape.fields > kDsMaxFieldsPerPart * (bound.parts + 1)) {
    VZ_LOG_BUDGETED("message of type [%lld] of [%zu] bytes, [%llu] parts and [%llu] fields is more than its type "
                    "carries, dropped",
                    static_cast<long long>(shape.type), size, static_cast<unsigned long long>(shape.parts),
                    static_cast<unsigned long long>(shape.fields));
    return events;
  }
  DsData message;
  // A null pointer with a non-zero size is refused here before ParseFromArray reads it.
  if ((data == nullptr && size != 0) || !message.ParseFromArray(data, static_cast<int>(size))) {
    VZ_LOG_BUDGETED("message of [%zu] bytes is not a sharing message, dropped", size);
    return events;
  }
  // Nothing past here reads them; a web attendee's page gets the bytes whole.
  // (The walk over every part is paid only when the measure found some.)
  if (shape.unknown_fields != 0) message.DiscardUnknownFields();
  const int type = message.type();
  const int code = message.code();
  // The type is reported even when a later branch then gives no events, such as a COMMAND with a
  // non-zero code.
  if (type_out != nullptr) *type_out = type;
  // Session answers come before the code check and the web branch. Their own code picks status or
  // error, and web attendees get them parsed too.
  switch (type) {
    case DS_DATA_START:
    case DS_DATA_JOIN:
      VZ_LOG("DS_DATA_START/DS_DATA_JOIN type [%d] code [%d]", type, code);
      events.push_back(code == DS_CODE_SUCCESS ? Status(kSessionJoined) : Error(code));
      return events;
    case DS_DATA_SERVER_DISCONNECT:
      VZ_LOG("DS_DATA_SERVER_DISCONNECT code [%d]", code);
      events.push_back(code == DS_CODE_CONF_END ? Status(kSessionEnded) : Error(code));
      return events;
    case DS_DATA_STOP:
    case DS_DATA_LEAVE:
      VZ_LOG("DS_DATA_STOP/DS_DATA_LEAVE type [%d]", type);
      events.push_back(Status(kSessionEnded));
      return events;
    default:
      break;
  }
  // For every other type, a non-zero code stops here. Only a COMMAND is dropped without an error
  // event.
  if (code != DS_CODE_SUCCESS) {
    VZ_LOG_BUDGETED("on_message type [%d] crCode=[%d]", type, code);
    if (type != DS_DATA_COMMAND) events.push_back(Error(code));
    return events;
  }
  // The web path hands on the original bytes, not the parsed message. The pruning of unknown
  // fields above does not change them.
  if (web_attendee) {
    DsReceivedEvent event(Kind::kWebBinary);
    event.web_binary.reset(new (std::nothrow) CVZBinaryData(data, static_cast<uint32_t>(size)));
    // A copy shorter than size is treated like a failed allocation, so a partial buffer never
    // reaches the page.
    if (event.web_binary && event.web_binary->length() == size) {
      events.push_back(std::move(event));
    } else {
      VZ_LOG_ERROR("no memory for [%zu] bytes of web data", size);
    }
    return events;
  }
  ReadParts(message, &events);
  return events;
}
