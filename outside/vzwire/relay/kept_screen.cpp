/*
 * Folds a presenter's sharing messages into what a late joiner needs. Keep dispatches by message
 * type: blocks replace the kept block of their position, caches are rewrapped one to a message and
 * stored by index, and the latest sharing info and cursor payloads are held as they came. Each
 * cache that a kept block or the cursor names is marked shown in the KeptCaches store before the
 * cache it replaces is unmarked. BlocksReplay packs the kept blocks into late-joiner messages only
 * when asked, and reuses them until KeepBlocks or Clear marks them stale.
 */
#include "outside/vzwire/relay/kept_screen.h"

#include "common/trace_client.h"

namespace vzrelay {
namespace {
using namespace dswire;  // the field numbers and the wire form
using namespace vz::dsdef;  // the message types and codes
// The most blocks in one late-joiner blocks message.
constexpr size_t kReplayBlocks = 16384;
}  // namespace

void KeptScreen::Keep(const std::string& ds_id, uint64_t type, const UnknownFieldSet& message,
                      const SharedPayload& payload) {
  switch (type) {
    case kCreateCaches: KeepCaches(ds_id, message); break;
    case kCreateBlocks: KeepBlocks(message); break;
    // Only the latest sharing info is held; the payload handle is kept rather than a parsed copy.
    case kCreateSharingInfo: sharing_info_ = payload; break;
    case kCreateMouseInfo: {
      mouse_info_ = payload;
      UnknownFieldSet mouse;
      // A cursor message without a mouse submessage gives {0, 0}, which ShowCache ignores, so the
      // cursor then names no cache.
      const std::pair<uint64_t, uint64_t> shows =
          MergedSubmessage(message, kFieldMouseInfo, &mouse)
              ? std::make_pair(Varint(mouse, kMouseCacheIndex), Varint(mouse, kMouseCachePduId))
              : std::make_pair(uint64_t{0}, uint64_t{0});
      // The new cache is shown before the old one is unshown, so a cache named by both is shown
      // again before it is let go.
      ShowCache(shows.first, shows.second);
      UnshowCache(mouse_cache_.first, mouse_cache_.second);
      mouse_cache_ = shows;
      break;
    }
    default: break;
  }
}

const std::vector<SharedPayload>& KeptScreen::BlocksReplay(const std::string& ds_id) {
  // While fresh, the messages built earlier are returned as they are, and the ds_id of this call
  // is not read.
  if (blocks_replay_fresh_) return blocks_replay_;
  blocks_replay_.clear();
  blocks_replay_first_.clear();
  UnknownFieldSet blocks;
  AddHeader(&blocks, ds_id, kCreateBlocks, false, 0);
  // Each message begins with the same header, so its size is measured once and every new message
  // starts counting from it.
  const size_t header = Serialized(blocks)->size();
  size_t count = 0, bytes = header;
  for (const auto& [position, block] : blocks_) {
    // Each message fits a data frame (a block came in one).
    const size_t more = DelimitedSize(kFieldBlocks, block.bytes.size());
    // A message is cut at 16384 blocks, or when the next block would pass kMaxDataPayload. For
    // example, 40000 small blocks give messages of 16384, 16384 and 7232. Because the size test
    // needs count != 0, a message always takes at least one block.
    if (count == kReplayBlocks || (count != 0 && bytes + more > kMaxDataPayload)) {
      blocks_replay_.push_back(Serialized(blocks));
      blocks.Clear();
      AddHeader(&blocks, ds_id, kCreateBlocks, false, 0);
      count = 0;
      bytes = header;
    }
    // These first positions let Pump find the message that holds a position with upper_bound.
    if (count == 0) blocks_replay_first_.push_back(position);
    blocks.AddLengthDelimited(kFieldBlocks, block.bytes);
    ++count;
    bytes += more;
  }
  // With no kept blocks nothing is pushed, and the replay stays empty.
  if (count != 0) blocks_replay_.push_back(Serialized(blocks));
  blocks_replay_fresh_ = true;
  return blocks_replay_;
}

void KeptScreen::KeepBlocks(const UnknownFieldSet& message) {
  // Any blocks message marks the replay stale, even one whose blocks all fail to parse.
  blocks_replay_fresh_ = false;
  for (const std::string* bytes : Submessages(message, kFieldBlocks)) {
    UnknownFieldSet fields;
    if (!fields.ParseFromString(*bytes)) continue;
    const uint64_t position = Varint(fields, kBlockPosition);
    KeptBlock block{*bytes, Varint(fields, kBlockCacheIndex), Varint(fields, kBlockCachePduId)};
    const auto kept = blocks_.find(position);
    if (kept != blocks_.end()) {
      ShowCache(block.cache_index, block.cache_pdu_id);
      UnshowCache(kept->second.cache_index, kept->second.cache_pdu_id);
      kept->second = std::move(block);
    } else if (blocks_.size() < kMaxKeptBlocks) {
      ShowCache(block.cache_index, block.cache_pdu_id);
      blocks_.emplace(position, std::move(block));
    } else if (blocks_refused_++ % 1000 == 0) {
      VZ_LOG_ERROR("%zu block positions kept already: a block of position %llu is relayed only (%llu so far)",
                   blocks_.size(), static_cast<unsigned long long>(position),
                   static_cast<unsigned long long>(blocks_refused_));
    }
  }
}

void KeptScreen::KeepCaches(const std::string& ds_id, const UnknownFieldSet& message) {
  for (const std::string* cache : Submessages(message, kFieldCaches)) {
    UnknownFieldSet fields;
    if (!fields.ParseFromString(*cache)) continue;
    const uint64_t index = Varint(fields, kCacheIndex);
    if (index == 0 || index >= kKeptCacheIndexEnd) continue;  // no attendee keeps it either
    // Kept as the message a late joiner gets: a header and this cache.
    UnknownFieldSet alone;
    AddHeader(&alone, ds_id, kCreateCaches, false, 0);
    alone.AddLengthDelimited(kFieldCaches, *cache);
    SharedPayload kept = Serialized(alone);
    // The cache is the last field appended, so its bytes end the message. For example, a 300-byte
    // message holding a 250-byte cache gives cache_at 50.
    const size_t cache_at = kept->size() - cache->size();
    caches_.Keep(index, Varint(fields, kCachePduId), std::move(kept), cache_at);
  }
  const size_t gone = caches_.LetGoOverBudget();
  // This logs the first eviction and then each time the running total crosses a multiple of 100.
  // For example, evicted_ 190 plus 15 gives 205, and 2 != 1, so it logs. Then 205 plus 3 gives
  // 208, and 2 == 2, so it does not log.
  if (gone != 0 && (evicted_ == 0 || (evicted_ + gone) / 100 != evicted_ / 100)) {
    VZ_LOG("cache budget reached: %llu caches let go", static_cast<unsigned long long>(evicted_ + gone));
  }
  evicted_ += gone;
}

void KeptScreen::ShowCache(uint64_t index, uint64_t pdu_id) {
  // This is the same index range KeepCaches stores, so a name outside it never reaches the store.
  if (index != 0 && index < kKeptCacheIndexEnd) caches_.Show(index, pdu_id);
}
void KeptScreen::UnshowCache(uint64_t index, uint64_t pdu_id) {
  if (index != 0 && index < kKeptCacheIndexEnd) caches_.Unshow(index, pdu_id);
}

void KeptScreen::Clear() {
  caches_.Clear();  // and what the blocks and cursor showed of them
  blocks_.clear();
  blocks_replay_.clear();
  blocks_replay_first_.clear();
  blocks_replay_fresh_ = false;
  sharing_info_.reset();
  mouse_info_.reset();
  mouse_cache_ = {0, 0};
}

}  // namespace vzrelay
