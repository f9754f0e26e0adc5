#include "outside/vzwire/relay/sharing_wire.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

namespace vzrelay::dswire {

// The last occurrence of a varint field (as a parser merges them), or 0.
uint64_t Varint(const UnknownFieldSet& set, int number) {
  uint64_t value = 0;
  for (int i = 0; i < set.field_count(); ++i) {
    const UnknownField& field = set.field(i);
    if (field.number() == number && field.type() == UnknownField::TYPE_VARINT) value = field.varint();
  }
  return value;
}

bool HasField(const UnknownFieldSet& set, int number) {
  for (int i = 0; i < set.field_count(); ++i) {
    if (set.field(i).number() == number) return true;
  }
  return false;
}

std::vector<const std::string*> Submessages(const UnknownFieldSet& set, int number) {
  std::vector<const std::string*> found;
  for (int i = 0; i < set.field_count(); ++i) {
    const UnknownField& field = set.field(i);
    if (field.number() == number && field.type() == UnknownField::TYPE_LENGTH_DELIMITED) {
      found.push_back(&field.length_delimited());
    }
  }
  return found;
}

// An optional submessage as a parser reads it: every occurrence merged.
bool MergedSubmessage(const UnknownFieldSet& set, int number, UnknownFieldSet* merged) {
  std::string bytes;
  for (const std::string* part : Submessages(set, number)) bytes += *part;
  merged->Clear();
  return merged->ParseFromString(bytes);
}

// The cache a DsBlock names (the last of each field, as a parser reads
// it), read without building anything: a request may name thousands.
// False when the bytes are not a message.
bool BlockCache(const std::string& block, uint64_t* index, uint64_t* pdu_id) {
  using google::protobuf::internal::WireFormatLite;
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(block.data()),
                                               static_cast<int>(block.size()));
  *index = 0;
  *pdu_id = 0;
  for (;;) {
    const uint32_t tag = input.ReadTag();
    if (tag == 0) return input.CurrentPosition() == static_cast<int>(block.size());
    const int number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    if (number == 0) return false;  // no field has it
    const bool varint = WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_VARINT;
    if (varint && (number == kBlockCacheIndex || number == kBlockCachePduId)) {
      uint64_t value = 0;
      if (!input.ReadVarint64(&value)) return false;
      *(number == kBlockCacheIndex ? index : pdu_id) = value;
    } else if (!WireFormatLite::SkipField(&input, tag)) {
      return false;
    }
  }
}

size_t VarintSize(uint64_t value) {
  size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}
void PutVarint(std::vector<uint8_t>* out, uint64_t value) {
  while (value >= 0x80) {
    out->push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<uint8_t>(value));
}
size_t DelimitedSize(int number, size_t size) { return VarintSize(DelimitedTag(number)) + VarintSize(size) + size; }
void PutDelimited(std::vector<uint8_t>* out, int number, const uint8_t* data, size_t size) {
  PutVarint(out, DelimitedTag(number));
  PutVarint(out, size);
  out->insert(out->end(), data, data + size);
}

SharedPayload Serialized(const UnknownFieldSet& message) {
  std::string bytes;
  message.SerializeToString(&bytes);
  return MakeSharedPayload(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void AddHeader(UnknownFieldSet* message, const std::string& ds_id, uint64_t type, bool with_code, uint64_t code) {
  if (with_code) message->AddVarint(kFieldCode, code);
  message->AddVarint(kFieldType, type);
  message->AddLengthDelimited(kFieldDsId, ds_id);
}

}  // namespace vzrelay::dswire
