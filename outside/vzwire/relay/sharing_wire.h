#pragma once
// The sharing messages as the relay reads and writes them: through
// protobuf's schema-free field sets and its wire form, by the schema's
// field numbers (contracts/proto/dsdef_fields.h). The generated classes
// belong to the sharing engine, and a second copy of them in a library
// loaded beside it would register the same schema twice in one process.
// Where a field appears more than once, the last one counts, as the
// members' parsers read it.
#include <google/protobuf/unknown_field_set.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contracts/proto/dsdef_fields.h"
#include "outside/vzwire/relay/relay_frame.h"

namespace vzrelay::dswire {

using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// Field numbers of the sharing messages, as the schema names them
// (contracts/proto/dsdef_fields.h, where the message types and codes are).
namespace dsdef = vz::dsdef;
constexpr int kFieldCode = dsdef::DsData::kCodeFieldNumber;
constexpr int kFieldType = dsdef::DsData::kTypeFieldNumber;
constexpr int kFieldDsId = dsdef::DsData::kDsIdFieldNumber;
constexpr int kFieldCaches = dsdef::DsData::kCachesFieldNumber;
constexpr int kFieldSharingInfo = dsdef::DsData::kSharingInfoFieldNumber;
constexpr int kFieldMouseInfo = dsdef::DsData::kMouseInfoFieldNumber;
constexpr int kFieldBlocks = dsdef::DsData::kBlocksFieldNumber;
constexpr int kFieldCommand = dsdef::DsData::kCommandFieldNumber;
// The fields an attendee draws from, whatever the message's type.
constexpr int kDrawnFields[] = {kFieldCaches, kFieldSharingInfo, kFieldMouseInfo, kFieldBlocks};
constexpr int kCacheIndex = dsdef::DsCache::kIndexFieldNumber;
constexpr int kCachePduId = dsdef::DsCache::kPduIdFieldNumber;
constexpr int kBlockPosition = dsdef::DsBlock::kPositionFieldNumber;
constexpr int kBlockCacheIndex = dsdef::DsBlock::kCacheIndexFieldNumber;
constexpr int kBlockCachePduId = dsdef::DsBlock::kCachePduIdFieldNumber;
constexpr int kMouseCacheIndex = dsdef::DsMouseInfo::kCacheIndexFieldNumber;
constexpr int kMouseCachePduId = dsdef::DsMouseInfo::kCachePduIdFieldNumber;
constexpr int kCommandType = dsdef::DsCommand::kTypeFieldNumber;
constexpr int kCommandSrcRosterId = dsdef::DsCommand::kSrcRosterIdFieldNumber;
constexpr int kCommandDstRosterId = dsdef::DsCommand::kDstRosterIdFieldNumber;

// The last occurrence of a varint field (as a parser merges them), or 0.
uint64_t Varint(const UnknownFieldSet& set, int number);
bool HasField(const UnknownFieldSet& set, int number);
// Every length-delimited occurrence of a field, in order.
std::vector<const std::string*> Submessages(const UnknownFieldSet& set, int number);
// An optional submessage as a parser reads it: every occurrence merged.
// False when they do not make a message.
bool MergedSubmessage(const UnknownFieldSet& set, int number, UnknownFieldSet* merged);
// The cache a DsBlock names (the last of each field, as a parser reads
// it), read without building anything: a request may name thousands.
// False when the bytes are not a message.
bool BlockCache(const std::string& block, uint64_t* index, uint64_t* pdu_id);

// Protobuf's wire form, for an answer written straight into its buffer.
size_t VarintSize(uint64_t value);
void PutVarint(std::vector<uint8_t>* out, uint64_t value);
constexpr uint64_t DelimitedTag(int number) { return static_cast<uint64_t>(number) << 3 | 2; }
size_t DelimitedSize(int number, size_t size);
void PutDelimited(std::vector<uint8_t>* out, int number, const uint8_t* data, size_t size);

SharedPayload Serialized(const UnknownFieldSet& message);

// The common header of a server's message of session `ds_id` (a code only
// on answers).
void AddHeader(UnknownFieldSet* message, const std::string& ds_id, uint64_t type, bool with_code, uint64_t code);

}  // namespace vzrelay::dswire
