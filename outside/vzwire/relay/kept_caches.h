#pragma once
// The presenter's tile caches a sharing session keeps for late joiners and
// cache requests: the latest cache of each index, within a byte budget.
// Over the budget, the caches kept longest that the screen does not show
// (no kept block and not the cursor names them) go first, then (a screen
// larger than the budget) the longest kept. A cache replaced is kept anew:
// its age is that of its latest keeping.
//
// Every operation costs the same however many caches were ever replaced:
// a few lookups in structures no larger than the caches kept now (at most
// one entry a kept index) and the names the screen shows. An honest busy
// screen replaces tiles all meeting long.
//
// Threads: not thread-safe; the sharing role's (the hub's caller).
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "outside/vzwire/relay/relay_frame.h"

namespace vzrelay {

class KeptCaches {
 public:
  struct Cache {
    SharedPayload message;  // a caches message of this DsCache alone, as the presenter sent it
    size_t cache_at = 0;    // where the DsCache starts in it (it ends with it)
    uint64_t pdu_id = 0;
    uint64_t seq = 0;       // the order it was kept in (KeptCaches::NextSeq when kept)
    size_t CacheSize() const { return message->size() - cache_at; }
  };

  explicit KeptCaches(size_t budget_bytes) : budget_bytes_(budget_bytes) {}

  // Keeps `message` (holding cache (`index`, `pdu_id`) from `cache_at` on)
  // as the cache of `index`, replacing the one kept there. Nothing is let
  // go until LetGoOverBudget.
  void Keep(uint64_t index, uint64_t pdu_id, SharedPayload message, size_t cache_at);
  // Lets the oldest caches go until the kept bytes fit the budget (the
  // unshown first). Returns how many went.
  size_t LetGoOverBudget();
  // The screen names cache (`index`, `pdu_id`) once more (a kept block or
  // the cursor), or once less; names of caches not kept count as well, for
  // when they come. Every Show is matched by one Unshow or by Clear.
  void Show(uint64_t index, uint64_t pdu_id);
  void Unshow(uint64_t index, uint64_t pdu_id);

  // The cache kept at `index`; null when none.
  const Cache* Find(uint64_t index) const;
  // The kept cache of the lowest index from `from` on that was kept in
  // [since_seq, until_seq), with its index; null when none. A walk with
  // `from` one past the last found visits each kept cache once.
  const Cache* NextInIndexOrder(uint64_t from, uint64_t since_seq, uint64_t until_seq, uint64_t* index) const;
  // The seq the next cache kept gets (it only grows, Clear included).
  uint64_t NextSeq() const { return next_seq_; }
  size_t Bytes() const { return bytes_; }
  size_t Count() const { return caches_.size(); }
  // Forgets every cache and every name shown.
  void Clear();

 private:
  using Name = std::pair<uint64_t, uint64_t>;  // index, PDU id
  using Age = std::pair<uint64_t, uint64_t>;   // seq, index
  bool Shown(uint64_t index, uint64_t pdu_id) const;
  // The age list a kept cache is in, by whether the screen shows it.
  std::set<Age>& AgesOf(uint64_t index, const Cache& cache);
  void Forget(std::map<uint64_t, Cache>::iterator kept);

  size_t budget_bytes_;
  std::map<uint64_t, Cache> caches_;  // by index
  std::set<Age> unshown_;  // kept caches the screen does not show, oldest first
  std::set<Age> shown_;    // and those it shows
  std::map<Name, uint32_t> shown_names_;  // how often the screen names each cache
  size_t bytes_ = 0;       // of the kept messages
  uint64_t next_seq_ = 1;
};

}  // namespace vzrelay
