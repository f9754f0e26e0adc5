/*
 * Walks a serialized message tag by tag against its schema descriptor without building it. It
 * counts fields, unknown fields and embedded messages into one shared DsMessageShape and stops as
 * soon as any count passes its bound. Known message fields are entered recursively under a pushed
 * limit, and anything else is skipped whole. The outer message's type field, when it is a varint,
 * is recorded rather than skipped.
 */
#include "sharing/protocol/ds_part_count.h"

#include <climits>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::io::CodedInputStream;
using google::protobuf::internal::WireFormatLite;

struct Walker {
  const DsMessageShape& most;
  DsMessageShape& shape;
  int type_field;

  bool Past() const {
    return shape.parts > most.parts || shape.fields > most.fields || shape.unknown_fields > most.unknown_fields;
  }

  // The schema has no recursive messages, so the recursion is as deep as the
  // schema at most.
  bool Walk(CodedInputStream& in, const Descriptor* type, bool outer) {
    for (;;) {
      const uint32_t tag = in.ReadTag();
      if (tag == 0) return true;  // the end, or a malformed tag the parser refuses later
      const int number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
      const WireFormatLite::WireType wire = WireFormatLite::GetTagWireType(tag);
      const FieldDescriptor* field = type->FindFieldByNumber(number);
      ++shape.fields;
      if (field == nullptr) ++shape.unknown_fields;
      if (Past()) return false;
      if (outer && number == type_field && wire == WireFormatLite::WIRETYPE_VARINT) {
        uint64_t value = 0;
        if (!in.ReadVarint64(&value)) return false;
        // The sign bit is masked off so a huge varint cannot read as -1, the value meaning no
        // type.
        shape.type = static_cast<int64_t>(value & INT64_MAX);
        continue;
      }
      const bool embedded = field != nullptr && field->type() == FieldDescriptor::TYPE_MESSAGE &&
                            wire == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
      if (!embedded) {
        if (!WireFormatLite::SkipField(&in, tag)) return false;
        continue;
      }
      if (++shape.parts > most.parts) return false;
      uint32_t length = 0;
      if (!in.ReadVarint32(&length) || length > static_cast<uint32_t>(INT_MAX)) return false;
      // A length running past the enclosing limit fails here instead of reading into the next
      // field.
      if (in.BytesUntilLimit() >= 0 && length > static_cast<uint32_t>(in.BytesUntilLimit())) return false;
      const CodedInputStream::Limit limit = in.PushLimit(static_cast<int>(length));
      // ConsumedEntireMessage fails when the inner walk stopped at a zero tag before reaching its
      // limit.
      if (!Walk(in, field->message_type(), false) || !in.ConsumedEntireMessage()) return false;
      in.PopLimit(limit);
    }
  }
};

}  // namespace

bool DsShapeWithin(const uint8_t* data, size_t size, const Descriptor* type, int type_field,
                   const DsMessageShape& most, DsMessageShape* shape) {
  *shape = DsMessageShape{};
  // CodedInputStream takes an int size, so larger buffers are refused.
  if (size > static_cast<size_t>(INT_MAX) || (data == nullptr && size != 0)) return false;
  CodedInputStream in(data, static_cast<int>(size));
  Walker walker{most, *shape, type_field};
  return walker.Walk(in, type, true);
}
