#pragma once
// Test support: the joins a test's members send (the plain token every
// member of a meeting holds), and a member joined to an in-process hub as
// the relay's socket side joins one.
#include <cstdint>
#include <string>

#include "outside/vzwire/relay/join_request.h"
#include "outside/vzwire/relay/meeting_hub.h"
#include "outside/vzwire/relay/relay_frame.h"

namespace vzrelay_test {

constexpr uint8_t kVideo = 2, kSharing = 3;  // session types

// A join with the plain token every member of `meeting` holds. A relay
// without a meeting secret or a token of its own admits to a session only
// the token its first member joined with: a test's members share this one.
inline vzrelay::JoinRequest PlainJoin(const std::string& roster, uint8_t type = kSharing,
                                      const std::string& session = "ds-1", const std::string& meeting = "meet-1",
                                      bool presenter = false) {
  vzrelay::JoinRequest join;
  join.session_type = type;
  join.session_id = session;
  join.meet_id = meeting;
  join.token = "VDS " + meeting + ":tok";
  join.roster_id = roster;
  join.presenter = presenter;
  return join;
}

// The plain join of the presenter of sharing session ds-1.
inline vzrelay::JoinRequest PresenterJoin(const std::string& roster) {
  return PlainJoin(roster, kSharing, "ds-1", "meet-1", true);
}

// Connects `link` to `hub` and joins it with `join`: the member's id,
// whether or not the hub admitted it (its link hears which).
inline vzrelay::MemberId JoinInProcess(vzrelay::MeetingHub& hub, vzrelay::IMemberLink* link,
                                       const vzrelay::JoinRequest& join) {
  const vzrelay::MemberId id = hub.Connect(link);
  hub.OnFrame(id, {vzrelay::FrameKind::kJoin, vzrelay::EncodeJoinRequest(join)});
  return id;
}

}  // namespace vzrelay_test
