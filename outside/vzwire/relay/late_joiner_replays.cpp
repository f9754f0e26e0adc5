#include "outside/vzwire/relay/late_joiner_replays.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/budgeted_log.h"
#include "common/log_text.h"

namespace vzrelay {

using namespace dswire;  // the field numbers

bool FitsBacklog(MeetingHub& hub, Member& member, size_t bytes, const char* why) {
  if (member.link == nullptr) return false;
  if (member.link->Backlog() + bytes <= hub.Options().member_backlog_limit) return true;
  hub.Drop(member, why);  // its replay and lag go with it
  return false;
}

size_t LateJoinerReplays::HeldFor(const Member& member) const {
  const auto replay = replays_.find(&member);
  return replay == replays_.end() ? 0 : replay->second.held_bytes;
}

// Held behind a replay that the relay itself paces, what the presenter
// sends would pass the member's backlog limit and drop a member that takes
// all it is sent.
bool LateJoinerReplays::PassesBy(const Member& member, const UnknownFieldSet& message, uint64_t kept_from) {
  const auto replay = replays_.find(&member);
  if (replay == replays_.end() || !replay->second.waiting) return false;
  Replay& paced = replay->second;
  if (!paced.missed) paced.missed_since_seq = kept_from;
  paced.missed = true;
  paced.missed_sharing_info = paced.missed_sharing_info || HasField(message, kFieldSharingInfo);
  paced.missed_blocks = paced.missed_blocks || HasField(message, kFieldBlocks);
  paced.missed_mouse = paced.missed_mouse || HasField(message, kFieldMouseInfo);
  return true;
}

void LateJoinerReplays::SendOrHold(Session& session, Member& member, const SharedPayload& payload) {
  const auto replay = replays_.find(&member);
  if (replay == replays_.end()) {
    hub_.SendRecordTo(member, payload);
    return;
  }
  replay->second.held.push_back(payload);
  replay->second.held_bytes += payload->size();
  if (!FitsBacklog(hub_, member, replay->second.held_bytes, "it takes too little of what a late joiner needs")) return;
  Pump(session, member);
}

void LateJoinerReplays::Start(Session& session, Member& member, uint64_t since_seq) {
  if (screen_.SharingInfo()) hub_.SendRecordTo(member, screen_.SharingInfo());
  if (member.link == nullptr) return;
  Replay& replay = replays_[&member];
  replay.since_seq = since_seq;
  replay.until_seq = screen_.Caches().NextSeq();
  Pump(session, member);
}

// What the presenter sent meanwhile (held) is not replay: it is what every
// member gets, and spends no budget.
void LateJoinerReplays::Pump(Session& session, Member& member) {
  for (;;) {
    const auto found = replays_.find(&member);
    if (found == replays_.end() || member.link == nullptr) return;
    if (member.link->Backlog() >= kReplayWindow) {
      member.wants_drain = true;
      return;
    }
    Replay& replay = found->second;
    if (!replay.caches_sent) {
      // One kept cache a message, as it was kept, in the order of their
      // indices; those kept since the replay began came as relayed.
      uint64_t index = 0;
      const KeptCaches::Cache* kept =
          screen_.Caches().NextInIndexOrder(replay.next_index, replay.since_seq, replay.until_seq, &index);
      if (kept == nullptr) {
        replay.caches_sent = true;
        continue;
      }
      if (!Afford(session, member, replay, kept->message->size())) return;
      replay.next_index = index + 1;
      hub_.SendRecordTo(member, kept->message);
    } else if (!replay.blocks_sent) {
      // The message holding the next position: a block changed since the
      // replay began came behind it as relayed, so one sent again is
      // harmless and none is missed if the messages were made anew.
      const std::vector<SharedPayload>& messages = screen_.BlocksReplay(session.id);
      const std::vector<uint64_t>& firsts = screen_.BlocksReplayFirsts();
      if (messages.empty()) {
        replay.blocks_sent = true;
        continue;
      }
      const auto after = std::upper_bound(firsts.begin(), firsts.end(),
                                          replay.next_position);
      const size_t at = after == firsts.begin() ? 0 : (after - firsts.begin()) - 1;
      const SharedPayload message = messages[at];
      if (!Afford(session, member, replay, message->size())) return;
      replay.blocks_sent = at + 1 == messages.size();
      if (!replay.blocks_sent) replay.next_position = firsts[at + 1];
      if (!hub_.SendRecordTo(member, message)) return;
    } else if (!replay.mouse_sent) {
      if (screen_.MouseInfo() && !Afford(session, member, replay, screen_.MouseInfo()->size())) return;
      replay.mouse_sent = true;
      if (screen_.MouseInfo()) hub_.SendRecordTo(member, screen_.MouseInfo());
    } else if (!replay.held.empty()) {
      const SharedPayload next = std::move(replay.held.front());
      replay.held.pop_front();
      replay.held_bytes -= next->size();
      hub_.SendRecordTo(member, next);
    } else if (replay.missed) {
      // What passed it by while it waited, as kept: the caches kept
      // since, and the screen's sharing info, blocks and cursor if they
      // changed.
      if (replay.missed_sharing_info && screen_.SharingInfo()) hub_.SendRecordTo(member, screen_.SharingInfo());
      Replay again;
      again.paced = true;  // logged once
      again.since_seq = replay.missed_since_seq;
      again.until_seq = screen_.Caches().NextSeq();
      again.blocks_sent = !replay.missed_blocks;
      again.mouse_sent = !replay.missed_mouse;
      replay = std::move(again);
    } else {
      replays_.erase(found);
      member.wants_drain = false;
      return;
    }
  }
}

bool LateJoinerReplays::Afford(const Session& session, Member& member, Replay& replay, size_t bytes) {
  replay.waiting = !hub_.TakeReplay(member, bytes);
  if (!replay.waiting) return true;
  member.wants_drain = true;
  if (!replay.paced) {
    replay.paced = true;
    VZ_LOG_BUDGETED("%s was replayed the screen of session %s of meeting [%s] of late: the rest of its replay "
                    "comes at its replay budget's pace",
                    vz::LogText(member.join.roster_id).c_str(), vz::LogText(session.id).c_str(),
                    vz::LogText(session.meeting).c_str());
  }
  return false;
}

}  // namespace vzrelay
