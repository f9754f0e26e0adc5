#pragma once
// Measures a serialized message before it is parsed: its parts (embedded
// messages: caches, blocks, monitors, points, rectangles...), its fields,
// the fields the schema does not know, and its type, so that a message is
// held to what its kind may carry (ds_limits.h) before it grows into
// objects: a small message of very many tiny parts, or of millions of
// unknown fields the parser would keep, is refused instead of parsed. Walks
// the schema's message fields only; bytes and text are skipped whole.
#include <cstddef>
#include <cstdint>

namespace google::protobuf {
class Descriptor;
}

struct DsMessageShape {
  uint64_t parts = 0;           // embedded messages, at any depth
  uint64_t fields = 0;          // fields read, at any depth, known or not
  uint64_t unknown_fields = 0;  // fields of a number (or wire type) the schema does not have
  int64_t type = -1;            // the last value of the outer message's field `type_field`; -1: none
};

// Fills `shape` for `data`, stopping as soon as a count passes its bound in
// `most` (type is not a bound). False when it passed one, or when the bytes
// are not a well-formed message of `type` as far as the walk reads.
// `type_field` is the outer field whose varint value is `shape->type` (0: none).
bool DsShapeWithin(const uint8_t* data, size_t size, const google::protobuf::Descriptor* type, int type_field,
                   const DsMessageShape& most, DsMessageShape* shape);
