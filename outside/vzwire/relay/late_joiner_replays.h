#pragma once
// What the sharing role sends a member that joins late, or that caught up
// after falling behind: the kept screen (kept_screen.h) as it was built,
// the sharing info at once, then the caches (those kept from a point on),
// the blocks and the cursor, paced so that the member's queue stays short
// (below kReplayWindow) and within its credential's replay budget
// (MeetingHub::TakeReplay). What the presenter sends meanwhile waits behind
// the replay (held, counted toward the member's backlog limit: a member
// that takes too little of it is dropped there), except while the replay
// waits for its budget: then the presenter's records pass the member by
// (they would pass its backlog limit and drop a member that takes all it
// is sent), and what was kept of them follows as a replay once it is done.
// Starting a replay costs the same however many caches are kept: they are
// walked as they are sent, never listed ahead.
//
// Threads: not thread-safe; the sharing role's (the hub's caller).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

#include "outside/vzwire/relay/kept_screen.h"
#include "outside/vzwire/relay/meeting_hub.h"
#include "outside/vzwire/relay/sharing_wire.h"

namespace vzrelay {

// A replay is queued while the member has less than this queued: small
// payloads are copied into each member's queue, so this bounds what a
// member that never reads costs beyond the payloads all members share.
constexpr size_t kReplayWindow = 256u << 10;

// Whether `bytes` more kept back for the member still fit the server's
// backlog limit with what its link holds; else drops it (logged with `why`).
bool FitsBacklog(MeetingHub& hub, Member& member, size_t bytes, const char* why);

class LateJoinerReplays {
 public:
  LateJoinerReplays(MeetingHub& hub, KeptScreen& screen) : hub_(hub), screen_(screen) {}

  // Starts the member's replay of the screen (of the caches, those kept
  // from `since_seq` on). The payloads are the kept ones, shared with every
  // member they are queued for.
  void Start(Session& session, Member& member, uint64_t since_seq);
  // Sends the member's replay while its queue is short and its
  // credential's replay budget allows; asks to be called again
  // (Member::wants_drain, then this on MeetingHub::OnDrained) when either
  // does not.
  void Pump(Session& session, Member& member);
  // A presenter's record for `member`: sent, or held behind its replay.
  void SendOrHold(Session& session, Member& member, const SharedPayload& payload);
  // Whether the presenter's record `message` (its caches kept from
  // `kept_from` on) passes the member by, its replay waiting for its
  // budget; what it missed follows once the replay is done.
  bool PassesBy(const Member& member, const dswire::UnknownFieldSet& message, uint64_t kept_from);

  bool Runs(const Member& member) const { return replays_.count(&member) != 0; }
  // Bytes held for the member behind its replay.
  size_t HeldFor(const Member& member) const;
  // The member left or was dropped.
  void Forget(const Member& member) { replays_.erase(&member); }

 private:
  // What a late joiner is still to get, and what came for it meanwhile.
  // The caches are walked as they are sent, never listed ahead: starting a
  // replay costs the same however many caches are kept.
  struct Replay {
    uint64_t since_seq = 0;  // caches kept before this it has already
    uint64_t until_seq = 0;  // caches kept from this on reach it as relayed (held behind the replay)
    uint64_t next_index = 0;  // the next cache index to look at
    uint64_t next_position = 0;  // the next block position to send
    bool caches_sent = false;
    bool blocks_sent = false;
    bool paced = false;  // it waited for its credential's replay budget (logged once)
    bool waiting = false;  // it waits for that budget now
    // The presenter's records that came while it waited passed it by: once
    // the replay is done, what was kept of them follows as a replay too.
    bool missed = false;
    bool missed_sharing_info = false, missed_blocks = false, missed_mouse = false;
    uint64_t missed_since_seq = 0;  // the first cache it missed
    bool mouse_sent = false;
    std::deque<SharedPayload> held;
    size_t held_bytes = 0;
  };

  // Whether `bytes` more of the replay may be sent now (the credential's
  // replay budget); else the replay waits, and the member is drained again
  // as the server's loop turns.
  bool Afford(const Session& session, Member& member, Replay& replay, size_t bytes);

  MeetingHub& hub_;
  KeptScreen& screen_;  // its blocks messages are made as they are first replayed
  std::map<const Member*, Replay> replays_;
};

}  // namespace vzrelay
