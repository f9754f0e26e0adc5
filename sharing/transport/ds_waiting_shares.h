#pragma once
// What members' messages a presenter's engine thread still has to handle,
// counted by member, so that what some members send cannot crowd out
// another's: the presenter's transport never waits for its engine thread,
// it drops, and a space shared by all would be kept full by several members
// flooding within their budgets (or by many roster ids claimed under one
// plain token, each with budgets of its own) while an honest member's
// strokes were dropped.
//
// A member's message may wait while
// - all that waits is within `members` bytes (checked before it is added,
//   so one message may pass it by its own size), and
// - the member has nothing waiting, or holds no more than its share with
//   it: `shared` bytes over the members with something waiting (itself
//   included), and never less than `floor`.
// So a member with nothing waiting always gets one message in while the
// whole is within its bound, and several members flooding together hold
// about `shared` bytes between them (or `floor` each), leaving the rest of
// `members` to the others.
//
// The member holding control has the larger `holder` bound over all that
// waits, and no share: its budget bounds it (a release dropped would stay
// held on the presenter's desktop).
//
// Messages without a sender (the server's answers, requests) are counted as
// one member's, under the empty id. A member's entry lives while it has
// something waiting, so the table is bounded by what may wait.
//
// Threads: Room, HolderRoom and Count on the transport's threads, Handled on
// the engine's thread. One lock guards the counts; Room and Count are apart,
// so with several transport threads a bound may be passed by a message a
// thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

class CDsWaitingShares {
 public:
  struct Limits {
    size_t shared;   // what members' shares divide
    size_t floor;    // the least share
    size_t members;  // all that may wait for a member's message to be added
    size_t holder;   // the same for the input of the member holding control
  };

  explicit CDsWaitingShares(const Limits& limits) : limits_(limits) {}

  // Whether `member`'s message of `size` bytes may wait now (counts nothing).
  bool Room(const std::u16string& member, size_t size) const;
  // Whether the input of the member holding control may wait now.
  bool HolderRoom() const;
  // Counts `size` bytes of `member` waiting, whatever the bounds; returns the
  // ticket that Handled takes back (never 0).
  uint64_t Count(const std::u16string& member, size_t size);
  // The message counted with `ticket` was handled (or dropped unhandled).
  // An unknown ticket is ignored.
  void Handled(uint64_t ticket);

 private:
  struct Held {
    size_t bytes = 0;
    size_t messages = 0;
  };
  using HeldMap = std::map<std::u16string, Held>;
  struct Ticket {
    HeldMap::iterator member;  // stays valid while the member has a ticket
    size_t size;
  };

  const Limits limits_;
  mutable std::mutex lock_;
  HeldMap held_;
  std::unordered_map<uint64_t, Ticket> tickets_;
  uint64_t next_ticket_ = 1;
  size_t waiting_ = 0;
};
