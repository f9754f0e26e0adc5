/*
 * Room and HolderRoom only read the counts under the lock, and Count books a message into its
 * member's entry and the total under a fresh ticket. Handled gives back exactly what that ticket
 * booked.
 */
#include "sharing/transport/ds_waiting_shares.h"

#include <algorithm>

bool CDsWaitingShares::Room(const std::u16string& member, size_t size) const {
  std::lock_guard<std::mutex> lock(lock_);
  if (waiting_ > limits_.members) return false;
  const auto found = held_.find(member);
  if (found == held_.end()) return true;
  // The members waiting include this one, which has an entry.
  const size_t share = std::max(limits_.floor, limits_.shared / held_.size());
  // Example: shared 1000, floor 10 and four members waiting give a share of max(10, 250) = 250, so
  // a member holding 200 may add 50 bytes but not 51.
  return found->second.bytes + size <= share;
}

bool CDsWaitingShares::HolderRoom() const {
  std::lock_guard<std::mutex> lock(lock_);
  return waiting_ <= limits_.holder;
}

uint64_t CDsWaitingShares::Count(const std::u16string& member, size_t size) {
  std::lock_guard<std::mutex> lock(lock_);
  // try_emplace keeps an existing entry, and std::map iterators survive other members' insertions
  // and erasures, so the ticket's iterator stays usable.
  const HeldMap::iterator at = held_.try_emplace(member).first;
  at->second.bytes += size;
  ++at->second.messages;
  waiting_ += size;
  const uint64_t ticket = next_ticket_++;
  tickets_.emplace(ticket, Ticket{at, size});
  return ticket;
}

void CDsWaitingShares::Handled(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(lock_);
  const auto found = tickets_.find(ticket);
  if (found == tickets_.end()) return;
  const Ticket counted = found->second;
  tickets_.erase(found);
  waiting_ -= counted.size;
  Held& held = counted.member->second;
  held.bytes -= counted.size;
  // The entry goes with its member's last message, which keeps held_.size(), the divisor in Room,
  // to members with something waiting.
  if (--held.messages == 0) held_.erase(counted.member);
}
