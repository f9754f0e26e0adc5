/*
 * Caches sit in an index-ordered map, and two seq-ordered sets split them by whether the screen
 * names them. shown_names_ counts names apart from the caches, so Show and Unshow move a cache
 * between sets only on the first or last name of the exact PDU id kept. Keep replaces and re-ages
 * a cache, and LetGoOverBudget trims afterwards.
 */
#include "outside/vzwire/relay/kept_caches.h"

namespace vzrelay {

void KeptCaches::Keep(uint64_t index, uint64_t pdu_id, SharedPayload message, size_t cache_at) {
  const auto old = caches_.find(index);
  // Forgetting first takes the old bytes and age out of whichever set holds them, and the fresh
  // seq makes the replacement the newest.
  if (old != caches_.end()) Forget(old);
  Cache& cache = caches_[index];
  cache.message = std::move(message);
  cache.cache_at = cache_at;
  cache.pdu_id = pdu_id;
  cache.seq = next_seq_++;
  bytes_ += cache.message->size();
  // A cache named before it arrived goes straight into shown_.
  AgesOf(index, cache).emplace(cache.seq, index);
}

size_t KeptCaches::LetGoOverBudget() {
  size_t gone = 0;
  for (std::set<Age>* ages : {&unshown_, &shown_}) {
    // Example: budget 400 holding five 100-byte caches lets exactly one go, the oldest unshown,
    // before any shown one.
    while (bytes_ > budget_bytes_ && !ages->empty()) {
      Forget(caches_.find(ages->begin()->second));
      ++gone;
    }
  }
  return gone;
}

void KeptCaches::Show(uint64_t index, uint64_t pdu_id) {
  // Only the first name moves a cache; a name for another PDU id or an unkept index is just
  // counted.
  if (shown_names_[{index, pdu_id}]++ != 0) return;
  const auto kept = caches_.find(index);
  if (kept == caches_.end() || kept->second.pdu_id != pdu_id) return;
  unshown_.erase({kept->second.seq, index});
  shown_.emplace(kept->second.seq, index);
}

void KeptCaches::Unshow(uint64_t index, uint64_t pdu_id) {
  const auto name = shown_names_.find({index, pdu_id});
  if (name == shown_names_.end() || --name->second != 0) return;
  shown_names_.erase(name);
  const auto kept = caches_.find(index);
  if (kept == caches_.end() || kept->second.pdu_id != pdu_id) return;
  shown_.erase({kept->second.seq, index});
  unshown_.emplace(kept->second.seq, index);
}

const KeptCaches::Cache* KeptCaches::Find(uint64_t index) const {
  const auto kept = caches_.find(index);
  return kept == caches_.end() ? nullptr : &kept->second;
}

const KeptCaches::Cache* KeptCaches::NextInIndexOrder(uint64_t from, uint64_t since_seq, uint64_t until_seq,
                                                      uint64_t* index) const {
  for (auto kept = caches_.lower_bound(from); kept != caches_.end(); ++kept) {
    if (kept->second.seq >= since_seq && kept->second.seq < until_seq) {
      *index = kept->first;
      return &kept->second;
    }
  }
  return nullptr;
}

void KeptCaches::Clear() {
  caches_.clear();
  unshown_.clear();
  shown_.clear();
  shown_names_.clear();
  bytes_ = 0;
}

bool KeptCaches::Shown(uint64_t index, uint64_t pdu_id) const { return shown_names_.count({index, pdu_id}) != 0; }

std::set<KeptCaches::Age>& KeptCaches::AgesOf(uint64_t index, const Cache& cache) {
  return Shown(index, cache.pdu_id) ? shown_ : unshown_;
}

void KeptCaches::Forget(std::map<uint64_t, Cache>::iterator kept) {
  AgesOf(kept->first, kept->second).erase({kept->second.seq, kept->first});
  bytes_ -= kept->second.message->size();
  caches_.erase(kept);
}

}  // namespace vzrelay
