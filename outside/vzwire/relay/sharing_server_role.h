#pragma once
// The sharing server's part in a sharing session, over the DsData messages
// the members exchange as binary payloads. The members are not trusted:
// the server speaks for each of them only as the participant it joined as.
// - START from a member that joined as a presenter is answered with code 0,
//   or with code 40 while another presenter is connected (one presenter per
//   session); from any other member with code 10 (an error); JOIN is
//   answered with code 0 and followed by what a late joiner needs to draw:
//   the sharing info, the caches kept (one a message), the latest block of
//   each position and the cursor, the payloads kept once and shared by
//   every member they are queued for, paced so that the member's queue
//   stays short (what the presenter sends meanwhile waits behind the
//   replay, counted toward the member's backlog limit: a member that takes
//   too little of it is dropped there). A JOIN while the member's replay
//   runs is answered and restarts nothing; starting a replay costs the
//   same however many caches are kept (they are walked as they are sent).
//   Every replay is whole (a new connection has no picture), and is sent
//   as the credential's replay budget allows (MeetingHub::TakeReplay): a
//   member joining anew again and again is paced, not sent the screen at
//   each join. While a replay waits for that budget, the presenter's
//   records pass the member by instead of waiting behind it (they would
//   pass its backlog limit and drop a member that takes all it is sent);
//   once the replay is done, what was kept of them follows as a replay;
// - a member that falls behind (the server reports it: it takes much less
//   than it is sent) no longer gets the presenter's records; once it caught
//   up it gets the screen anew as a late joiner does, of the caches those
//   it missed; the records that passed it by meanwhile count toward its
//   backlog limit;
// - only the presenter sends caches, blocks, sharing info and cursor; the
//   same records from another member are dropped (logged), and so are
//   the fields of those records (caches, sharing info, cursor, blocks) in
//   whatever else it sends (a command keeps the rest). The presenter's
//   are kept (kept_screen.h: the latest block of each position, the latest
//   cache of each index within a byte budget, the unshown oldest going
//   first; each kept-cache operation costs the same however many caches
//   were replaced, kept_caches.h) and relayed;
// - GET_CACHES is answered from the kept caches, each cache named once
//   with one of the blocks naming it, in the order named, up to what the
//   member may be sent (a data frame, kMaxDataPayload, and the room left
//   under its backlog limit, weighed before the answer is built, and its
//   credential's replay budget, which the caches answered spend), of the
//   request's first kKeptCacheIndexEnd blocks (an attendee names each
//   cache it misses once, and keeps fewer); the caches past that are not
//   answered, and the member asks again for what it still misses (the
//   attendee's engine does, every second for a while). When some named
//   before that point are not kept, the presenter hears of the request;
//   GET_KEYFRAME goes to the presenter, one at a time: while the presenter
//   has one it sent no blocks since, for up to kKeyFrameRequestWaitMs,
//   later ones are not passed on (counted). What a member sends the presenter (these and
//   commands) reaches it without caches, blocks, a sharing info, a cursor
//   or a code, whatever its type: the presenter's engine would take them
//   as its own screen's, and a code as its session's end;
// - STOP from the presenter sends SERVER_DISCONNECT with code 80 to the
//   others and forgets what was kept; LEAVE and keep-alives end here;
// - a COMMAND is relayed with its sender (src_roster_id) set to the roster
//   id the sending member joined with, whatever it said; it goes only to
//   the members whose roster id its addressee (dst_roster_id) names, and
//   to every other member when none does. The presenter's commands (and
//   its text payloads) do not pass a member that falls behind by as its
//   records do: the server holds the presenter to what its members take
//   of them (relay_server.h), and no member is dropped for them;
// - the remote-control rule (remote_control.h): remote-control input (a
//   command of a type without another meaning: mouse and keyboard events)
//   passes only from the member the presenter granted control to, the one
//   its GIVE_CONTROL named, until its STOP_CONTROL to it, the holder's
//   RELEASE_CONTROL or the presentation's end; from any other member it is
//   dropped (counted, logged within a budget), whatever it addresses;
// - codes are the server's: a member's message is relayed without its
//   `code` (the rest of it stands), and a SERVER_DISCONNECT from a member
//   is dropped;
// - a message of a type the protocol does not define (or of none) is
//   dropped (logged), as is a payload that is not a DsData. Text payloads
//   and command records are relayed as they are; RTP and RTCP, which no
//   member of a sharing session reads, are dropped by the hub (Reads).
// Where a field appears more than once, the last one counts, as the
// members' parsers read it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "outside/vzwire/relay/kept_screen.h"
#include "outside/vzwire/relay/meeting_hub.h"

namespace vzrelay {

std::unique_ptr<SessionRole> MakeSharingServerRole(MeetingHub& hub);

// A key-frame request passed on to the presenter waits this long for its
// next blocks before a later one is passed on: a presenter that lost or
// ignored one hears the next within a second (as often as an attendee's
// engine asks again for the caches it misses), and however many attendees
// ask, it hears at most one request a second while it sends no blocks.
constexpr uint64_t kKeyFrameRequestWaitMs = 1000;

}  // namespace vzrelay
