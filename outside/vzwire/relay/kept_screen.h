#pragma once
// What a late joiner of a sharing session needs to draw the presenter's
// screen, kept from the presenter's records as they pass the relay: the
// latest sharing info and cursor, the latest block of each position (at
// most kMaxKeptBlocks positions; blocks of further positions are relayed
// only), and the latest cache of each index an attendee keeps (below
// kKeptCacheIndexEnd) within kSharingCacheBudget bytes, the oldest that
// the kept blocks and cursor do not show going first (KeptCaches). The
// presenter shows a cache it sent long ago again without sending it again,
// so a cache no block shows now is still needed.
//
// Payloads are kept once and shared by every member they are queued for.
// Threads: not thread-safe; the sharing role's (the hub's caller).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "outside/vzwire/relay/kept_caches.h"
#include "outside/vzwire/relay/relay_frame.h"
#include "outside/vzwire/relay/sharing_wire.h"

namespace vzrelay {

// The byte budget of the caches kept per session; the oldest go first.
constexpr size_t kSharingCacheBudget = 64u << 20;
// Cache indices run from 1 to this, less one, as attendees keep them.
constexpr uint64_t kKeptCacheIndexEnd = 5000;
// The block positions kept per session (100 x 100 cells of 128 pixels on
// each of several monitors); blocks of further positions are relayed only.
constexpr size_t kMaxKeptBlocks = 65536;

class KeptScreen {
 public:
  // Keeps what a late joiner needs of a presenter's message of `type`
  // (`message` read from `payload`) in session `ds_id`.
  void Keep(const std::string& ds_id, uint64_t type, const dswire::UnknownFieldSet& message,
            const SharedPayload& payload);
  // The kept blocks as late-joiner messages of session `ds_id`, each within
  // a data frame, in the order of their positions; made once for every
  // member that replays them until a block changes.
  const std::vector<SharedPayload>& BlocksReplay(const std::string& ds_id);
  // The first position in each of BlocksReplay's messages.
  const std::vector<uint64_t>& BlocksReplayFirsts() const { return blocks_replay_first_; }

  const KeptCaches& Caches() const { return caches_; }
  // The latest sharing info and cursor messages; null when none came.
  const SharedPayload& SharingInfo() const { return sharing_info_; }
  const SharedPayload& MouseInfo() const { return mouse_info_; }
  // Forgets the screen (its presenter stopped, or another began).
  void Clear();

 private:
  struct KeptBlock {
    std::string bytes;  // the DsBlock as the presenter sent it
    uint64_t cache_index = 0;
    uint64_t cache_pdu_id = 0;
  };
  void KeepBlocks(const dswire::UnknownFieldSet& message);
  void KeepCaches(const std::string& ds_id, const dswire::UnknownFieldSet& message);
  // What the kept blocks and the cursor show is kept longest (KeptCaches);
  // names of caches no attendee keeps are not counted.
  void ShowCache(uint64_t index, uint64_t pdu_id);
  void UnshowCache(uint64_t index, uint64_t pdu_id);

  KeptCaches caches_{kSharingCacheBudget};
  uint64_t evicted_ = 0;  // caches let go for the budget
  std::map<uint64_t, KeptBlock> blocks_;  // the latest DsBlock of each position
  uint64_t blocks_refused_ = 0;
  std::vector<SharedPayload> blocks_replay_;  // BlocksReplay's messages
  std::vector<uint64_t> blocks_replay_first_;  // the first position in each of them
  bool blocks_replay_fresh_ = false;
  SharedPayload sharing_info_;
  SharedPayload mouse_info_;
  std::pair<uint64_t, uint64_t> mouse_cache_{0, 0};  // the cache the cursor shows
};

}  // namespace vzrelay
