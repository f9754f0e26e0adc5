/*
 * Routes frames among the connections of meeting sessions. Each connection is a Member. A join
 * frame admits it to a Session keyed by type, meeting and id. After that, its frames are checked:
 * whether the role reads the kind, the message's shape and the sender's budget, and for media
 * whether the stream is its own. Checked frames are relayed to the session's other members. A
 * per-type role made by a registered factory hears joins, data, commands, RTCP, drains, leaves and
 * replacements, and it may drop members or end the session from inside those calls. Members and
 * sessions that are let go are only queued in dropped_ and retired_; the depth count kept by
 * DepthGuard defers freeing them to ReapDropped when the outermost entry point returns, so
 * pointers held further up the stack stay valid.
 */
#include "outside/vzwire/relay/meeting_hub.h"

#include <algorithm>

#include "common/budgeted_log.h"
#include "common/log_text.h"
#include "common/trace_client.h"
#include "contracts/transport_session_types.h"
#include "outside/vzwire/relay/member_credential.h"
#include "outside/vzwire/relay/message_shape.h"
#include "outside/vzwire/relay/rtcp_record.h"
#include "platform/big_endian.h"
#include "platform/clock.h"

namespace vzrelay {
namespace {

// This is the first SSRC a new session's counter hands out when a join brings no previous SSRC
// that is free.
constexpr uint32_t kFirstSsrc = 0x1000;
// Where an RTP record keeps its packet's SSRC: the record's 11-byte header,
// then bytes 8 to 11 of the packet.
constexpr size_t kRtpRecordSsrcOffset = 11 + 8;

// The log's budget for messages dropped by their shape or their sender's
// budget: 20 lines at once, then one every 5 s.
constexpr uint32_t kMeterLogBurst = 20;
constexpr uint64_t kMeterLogRefillMs = 5000;

const char* TypeName(uint8_t type) {
  return type == kTransportSessionVideo ? "video" : type == kTransportSessionSharing ? "sharing" : "unknown";
}

// RAII for the hub's re-entrancy depth: members dropped during a call are
// forgotten when the outermost call ends, so no caller holds a dead one.
class DepthGuard {
 public:
  DepthGuard(int* depth) : depth_(depth) { ++*depth_; }
  ~DepthGuard() { --*depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int* depth_;
};

}  // namespace

// The two refusal logs share one setting but keep separate counts, so refusals of unproven joins
// cannot use up the lines left for admitted ones.
MeetingHub::MeetingHub(HubOptions options)
    : options_(std::move(options)),
      unproven_log_(options_.refusal_log_burst, options_.refusal_log_refill_ms),
      admitted_refusal_log_(options_.refusal_log_burst, options_.refusal_log_refill_ms),
      join_budget_(options_.join_burst, options_.join_refill_ms),
      replay_budget_(options_.replay_burst_bytes, options_.replay_refill_ms_per_kib),
      meter_log_(kMeterLogBurst, kMeterLogRefillMs) {}

// The links belong to their connections, which may already be gone.
MeetingHub::~MeetingHub() = default;

void MeetingHub::SetRoleFactory(uint8_t session_type, RoleFactory factory) {
  // A later factory for the same type replaces the earlier one. Sessions already open keep the
  // role made for them.
  role_factories_[session_type] = factory;
}

MemberId MeetingHub::Connect(IMemberLink* link) {
  // Ids only grow, so an id reaped from members_ is not handed out again while the counter does
  // not wrap.
  const MemberId id = next_member_++;
  auto member = std::make_unique<Member>();
  member->id = id;
  member->link = link;
  members_.emplace(id, std::move(member));
  return id;
}

Member* MeetingHub::FindMember(MemberId id) {
  const auto found = members_.find(id);
  // A member with a null link has left or been dropped. It stays in members_ only until
  // ReapDropped, so here it counts as absent.
  return found == members_.end() || found->second->link == nullptr ? nullptr : found->second.get();
}

Session* MeetingHub::FindSession(uint8_t type, const std::string& meeting, const std::string& id) {
  const auto found = sessions_.find(SessionKey{type, meeting, id});
  return found == sessions_.end() ? nullptr : found->second.get();
}

// This walks every open session, so its cost grows with the number of sessions rather than with
// the matches.
std::vector<Session*> MeetingHub::SessionsNamed(uint8_t type, const std::string& id) {
  std::vector<Session*> named;
  for (const auto& [key, session] : sessions_) {
    if (session->type == type && session->id == id) named.push_back(session.get());
  }
  return named;
}

void MeetingHub::OnFrame(MemberId id, Frame frame) {
  Member* member = FindMember(id);
  if (member == nullptr) return;
  {
    DepthGuard guard(&depth_);
    // A connection's first frame must be its join; anything else before it drops the connection.
    if (member->session == nullptr) {
      if (frame.kind == FrameKind::kJoin) {
        HandleJoin(*member, frame);
      } else {
        Drop(*member, "a frame before the join");
      }
    } else if (!Unread(*member, frame) && Admits(*member, frame)) {
      switch (frame.kind) {
        case FrameKind::kCommand:
        case FrameKind::kRtp:
        case FrameKind::kRtcp:
          HandleMedia(*member, frame);
          break;
        case FrameKind::kDataUtf8:
        case FrameKind::kDataBinary: {
          // Held once for every member it goes to.
          Session& session = *member->session;
          const SharedPayload payload = MakeSharedPayload(std::move(frame.payload));
          // The frame is relayed when there is no role or the role returns true. The check of
          // member->session skips relaying when the role dropped the member or ended the session
          // inside OnData.
          if (!session.role || session.role->OnData(session, *member, frame.kind, payload)) {
            if (member->session == &session) SendToOthers(session, member, frame.kind, payload);
          }
          break;
        }
        case FrameKind::kSubscribe: {
          PayloadReader reader(frame.payload.data(), frame.payload.size());
          uint32_t ssrc = 0;
          uint8_t on = 0;
          // A subscribe frame carries a u32 SSRC and then a u8 on flag; a shorter frame drops the
          // member.
          if (!reader.GetU32(&ssrc) || !reader.GetU8(&on)) {
            Drop(*member, "a short subscribe frame");
          } else if (on != 0) {
            // Bounded whatever a member asks: a session has far fewer streams.
            if (member->subscriptions.size() < options_.max_subscriptions ||
                member->subscriptions.count(ssrc) != 0) {
              member->subscriptions.insert(ssrc);
            } else if (member->subscriptions_refused++ % 1000 == 0) {
              VZ_LOG_ERROR("member %llu (%s) asked for more than %zu subscriptions; ssrc %u refused (%llu so far)",
                           static_cast<unsigned long long>(member->id), vz::LogText(member->join.roster_id).c_str(),
                           options_.max_subscriptions, ssrc,
                           static_cast<unsigned long long>(member->subscriptions_refused));
            }
          } else {
            // An empty set means "every stream" in HandleMedia. The 0 put in below is an SSRC no
            // join is given, so after the last unsubscribe nothing matches.
            member->subscriptions.erase(ssrc);
            // Unsubscribing from everything must not mean "every member".
            if (member->subscriptions.empty()) member->subscriptions.insert(0);
          }
          break;
        }
        case FrameKind::kLeave:
          VZ_LOG("member %llu (%s) leaves %s session %s of meeting [%s]", static_cast<unsigned long long>(member->id),
                 vz::LogText(member->join.roster_id).c_str(), TypeName(member->session->type),
                 vz::LogText(member->session->id).c_str(), vz::LogText(member->session->meeting).c_str());
          // Leave lets the role hear of it while the member still has its link, and only then is
          // the link closed.
          Leave(*member);
          if (member->link != nullptr) member->link->Close("left");
          member->link = nullptr;
          // The member is only queued here; ReapDropped frees it when the outermost call ends.
          dropped_.push_back(member->id);
          break;
        case FrameKind::kPing:
          break;  // answered by the connection
        default:
          // Kinds that only flow from server to member, such as a join confirm, end the
          // connection.
          Drop(*member, "a frame only the server sends");
          break;
      }
    }
  }
  // Only the outermost entry point reaps, so nested calls never free a member a caller still
  // holds.
  if (depth_ == 0) ReapDropped();
}

void MeetingHub::OnDrained(MemberId id) {
  Member* member = FindMember(id);
  if (member == nullptr || !member->wants_drain) return;
  // wants_drain is cleared before the role runs, so a role that still has more to send sets it
  // again.
  member->wants_drain = false;
  if (member->session == nullptr || !member->session->role) return;
  {
    DepthGuard guard(&depth_);
    member->session->role->OnDrained(*member->session, *member);
  }
  if (depth_ == 0) ReapDropped();
}

void MeetingHub::OnBehind(MemberId id) {
  Member* member = FindMember(id);
  if (member == nullptr || member->session == nullptr || !member->session->role) return;
  {
    DepthGuard guard(&depth_);
    member->session->role->OnBehind(*member->session, *member);
  }
  if (depth_ == 0) ReapDropped();
}

void MeetingHub::OnCaughtUp(MemberId id) {
  Member* member = FindMember(id);
  if (member == nullptr || member->session == nullptr || !member->session->role) return;
  {
    DepthGuard guard(&depth_);
    member->session->role->OnCaughtUp(*member->session, *member);
  }
  if (depth_ == 0) ReapDropped();
}

void MeetingHub::Disconnect(MemberId id) {
  Member* member = FindMember(id);
  if (member == nullptr) return;
  {
    DepthGuard guard(&depth_);
    if (member->session != nullptr) {
      VZ_LOG("member %llu (%s) lost its connection", static_cast<unsigned long long>(member->id),
             vz::LogText(member->join.roster_id).c_str());
      // A member that never joined has no session to leave and is only forgotten.
      Leave(*member);
    }
    member->link = nullptr;
    dropped_.push_back(id);
  }
  if (depth_ == 0) ReapDropped();
}

bool MeetingHub::TokenAdmits(const Session* session, const JoinRequest& join) const {
  // With a member secret, the token must prove this meeting, roster id and role for this one
  // member; the other token settings are not consulted.
  if (!options_.member_secret.empty()) {
    return MemberTokenAdmits(options_.member_secret, join.token, join.meet_id, join.roster_id,
                             join.presenter ? MemberRole::kPresenter : MemberRole::kAttendee);
  }
  std::string expected;
  const auto listed = options_.meeting_tokens.find(join.meet_id);
  if (listed != options_.meeting_tokens.end()) {
    expected = listed->second;
  } else if (!options_.default_token.empty()) {
    expected = options_.default_token;
  } else {
    // With no token listed for the meeting and no default, the first joiner opens the session with
    // any token. Each later join must match the token stored on the session.
    return session == nullptr || SameBytesInConstantTime(session->token, join.token);
  }
  // The expected token is accepted bare or prefixed. For example, meeting m1 expecting abc accepts
  // "abc" or "VDS m1:abc".
  return SameBytesInConstantTime(join.token, expected) ||
         SameBytesInConstantTime(join.token, "VDS " + join.meet_id + ":" + expected);
}

size_t MeetingHub::SessionsHeldBy(const JoinRequest& join, const Session* except) const {
  // Each other session of the meeting counts once if any member in it has the same roster id with
  // the same presenter flag. The session being joined is left out by except.
  size_t held = 0;
  for (const auto& [key, session] : sessions_) {
    if (session.get() == except || session->meeting != join.meet_id) continue;
    held += std::any_of(session->members.begin(), session->members.end(), [&join](const Member* m) {
      return m->join.roster_id == join.roster_id && m->join.presenter == join.presenter;
    });
  }
  return held;
}

void MeetingHub::ReplaceRoster(Session& session, const JoinRequest& join, const Member& newcomer) {
  const std::string& roster = join.roster_id;
  // The list is copied because OnReplaced and the removal below both change session.members.
  const std::vector<Member*> members = session.members;
  for (Member* old : members) {
    // A member already detached from this session, or the newcomer itself, is skipped.
    if (old == &newcomer || old->join.roster_id != roster || old->session != &session) continue;
    VZ_LOG("member %llu (%s) is replaced by member %llu, a new connection of the same member",
           static_cast<unsigned long long>(old->id), vz::LogText(roster).c_str(),
           static_cast<unsigned long long>(newcomer.id));
    if (session.role) session.role->OnReplaced(session, *old, join);
    // The role may have ended the session, which let every member go.
    if (old->session == &session) {
      auto& list = session.members;
      list.erase(std::remove(list.begin(), list.end(), old), list.end());
      old->session = nullptr;
    }
    if (old->link != nullptr) old->link->Close("replaced by a new connection of the same member");
    old->link = nullptr;
    dropped_.push_back(old->id);
    // If the role ended or retired the session, the rest of the copied list is no longer walked.
    if (FindSession(session.type, session.meeting, session.id) != &session) return;
  }
}

void MeetingHub::HandleJoin(Member& member, const Frame& frame) {
  JoinRequest join;
  if (!DecodeJoinRequest(frame.payload.data(), frame.payload.size(), &join)) {
    // A join frame that does not decode is refused as a bad request before any token is checked.
    Refuse(member, kRefusedBadRequest, "malformed join request");
    return;
  }
  if ((join.session_type != kTransportSessionVideo && join.session_type != kTransportSessionSharing) ||
      join.session_id.empty()) {
    Refuse(member, kRefusedBadRequest,
           "no session of type " + std::to_string(join.session_type) + " and id \"" + join.session_id + "\"");
    return;
  }
  // With a member secret, a token is tied to one roster id, so a join without one cannot be
  // checked.
  if (!options_.member_secret.empty() && join.roster_id.empty()) {
    Refuse(member, kRefusedBadRequest, "no roster id: a member token is for one member");
    return;
  }
  // The join's own meeting's session: the credential proves the meeting.
  Session* session = FindSession(join.session_type, join.meet_id, join.session_id);
  // A wrong token is logged against the unproven refusal budget, since the joiner has proven
  // nothing.
  if (!TokenAdmits(session, join)) {
    Refuse(member, kRefusedWrongToken,
           std::string("wrong token for ") + TypeName(join.session_type) + " session " + join.session_id, false,
           "asked to join as [" + vz::LogText(join.roster_id) + "] (" + (join.presenter ? "presenter" : "attendee") +
               ")");
    return;
  }
  // A reconnection already holds this session through its old member, who is about to be replaced,
  // so the session cap is not applied to it.
  const bool reconnection =
      session != nullptr && !join.roster_id.empty() &&
      std::any_of(session->members.begin(), session->members.end(),
                  [&join](const Member* m) { return m->join.roster_id == join.roster_id; });
  if (!reconnection) {
    const size_t held = SessionsHeldBy(join, session);
    // For example, with max_sessions_per_member 3, a presenter already in 3 other sessions of the
    // meeting is refused, whatever this session holds.
    if (held >= options_.max_sessions_per_member) {
      Refuse(member, kRefusedTooManySessions,
             "[" + join.roster_id + "] (" + (join.presenter ? "presenter" : "attendee") + ") of meeting [" +
                 join.meet_id + "] is in " + std::to_string(held) + " sessions already, the most one member holds",
             true);
      return;
    }
  }
  // Every join admitted of a roster id tells the session's others of a change: how
  // often a credential may do that is bounded (with a shared token, roster
  // ids prove nothing and a member without one replaces no one).
  if (!join.roster_id.empty() && !join_budget_.Take(CredentialOf(join), NowMs())) {
    // The join budget is spent per credential, so all connections of one credential draw on the
    // same budget.
    Refuse(member, kRefusedJoinsTooOften,
           "[" + join.roster_id + "] (" + (join.presenter ? "presenter" : "attendee") + ") of meeting [" +
               join.meet_id + "] joins too often: at most " + std::to_string(options_.join_burst) +
               " joins at once, then one every " + std::to_string(options_.join_refill_ms) + " ms",
           true);
    return;
  }
  if (session != nullptr && !join.roster_id.empty()) {
    // Replacing may let the role end the session, so it is looked up again and may be created anew
    // below.
    ReplaceRoster(*session, join, member);
    session = FindSession(join.session_type, join.meet_id, join.session_id);
  }
  if (session == nullptr) {
    auto created = std::make_unique<Session>();
    created->type = join.session_type;
    created->id = join.session_id;
    created->meeting = join.meet_id;
    // The joiner's token is stored for the case where no token is configured, and later joins are
    // checked against it.
    created->token = join.token;
    created->next_ssrc = kFirstSsrc;
    const auto factory = role_factories_.find(join.session_type);
    // Without a factory for the type, the session has no role, and every members' message is
    // relayed to all the others.
    if (factory != role_factories_.end()) created->role = factory->second(*this);
    session = created.get();
    sessions_.emplace(SessionKey{join.session_type, join.meet_id, join.session_id}, std::move(created));
    VZ_LOG("%s session %s of meeting [%s] opened", TypeName(session->type), vz::LogText(session->id).c_str(),
           vz::LogText(session->meeting).c_str());
  }
  const auto in_use = [session](uint32_t ssrc) {
    return std::any_of(session->members.begin(), session->members.end(),
                       [ssrc](const Member* m) { return m->ssrc == ssrc; });
  };
  uint32_t ssrc = join.previous_ssrc;
  // The previous SSRC is kept when it is nonzero and free. Otherwise the counter moves past 0 and
  // past every SSRC a member of the session holds, so no two members share one.
  if (ssrc == 0 || in_use(ssrc)) {
    do {
      ssrc = session->next_ssrc++;
    } while (ssrc == 0 || in_use(ssrc));
  }
  member.join = std::move(join);
  // A credential without a roster id gets "#" and the member id appended, so each such connection
  // has budgets of its own.
  member.credential = CredentialOf(member.join);
  // Without a roster id (no secret) a connection is a credential of its own.
  if (member.join.roster_id.empty()) member.credential += "#" + std::to_string(member.id);
  member.ssrc = ssrc;
  member.session = session;
  session->members.push_back(&member);
  VZ_LOG("member %llu (%s) joined %s session %s of meeting [%s] with ssrc %u, %zu members",
         static_cast<unsigned long long>(member.id), vz::LogText(member.join.roster_id).c_str(),
         TypeName(session->type), vz::LogText(session->id).c_str(), vz::LogText(session->meeting).c_str(), ssrc,
         session->members.size());
  std::vector<uint8_t> confirm;
  PutU32(&confirm, ssrc);
  PutU32(&confirm, static_cast<uint32_t>(session->members.size()));
  // If the confirm cannot be queued, the member has been dropped, and the role never hears of the
  // join.
  if (!SendTo(member, FrameKind::kJoinConfirm, confirm.data(), confirm.size())) return;
  if (session->role) session->role->OnJoined(*session, member);
}

namespace {
// Whether a frame of `kind` carries what a member sends to others (rather
// than the session's own frames: leave, subscribe, ping, faults).
bool IsMembersMessage(FrameKind kind) {
  // Only these kinds are checked by Unread and Admits and relayed onward.
  switch (kind) {
    case FrameKind::kCommand:
    case FrameKind::kRtp:
    case FrameKind::kRtcp:
    case FrameKind::kDataUtf8:
    case FrameKind::kDataBinary:
      return true;
    default:
      return false;
  }
}
}  // namespace

bool MeetingHub::Unread(Member& member, const Frame& frame) {
  if (!IsMembersMessage(frame.kind)) return false;  // the session's own frames (leave, subscribe, ping), faults
  const Session& session = *member.session;
  // A session without a role reads every kind.
  if (!session.role || session.role->Reads(frame.kind)) return false;
  ++member.unread_dropped;
  VZ_LOG_BUDGETED("member %llu (%s) sent a frame of %s, which no member of %s session %s of meeting [%s] reads: "
                  "dropped (%llu so far)",
                  static_cast<unsigned long long>(member.id), vz::LogText(member.join.roster_id).c_str(),
                  FrameKindName(static_cast<uint16_t>(frame.kind)), TypeName(session.type),
                  vz::LogText(session.id).c_str(), vz::LogText(session.meeting).c_str(),
                  static_cast<unsigned long long>(member.unread_dropped));
  return true;
}

bool MeetingHub::Admits(Member& member, const Frame& frame) {
  if (!IsMembersMessage(frame.kind)) return true;  // the session's own frames (leave, subscribe, ping), faults
  // With metering off, every well-formed frame is admitted, and shape is not checked either.
  if (!options_.meter_sending) return true;
  const Session& session = *member.session;
  const MessageShape shape = ShapeOf(session.type, frame.kind, frame.payload.data(), frame.payload.size());
  // A well-shaped message still has to fit the sender's budget for its kind.
  if (shape.fault == nullptr) return Metered(member, shape.kind, frame.payload.size());
  ++member.misshapen;
  // This log budget is shared with Metered, so shape faults and budget overruns together stay
  // within its lines.
  if (meter_log_.Take(vz::MonotonicMs())) {
    VZ_LOG_ERROR("member %llu (%s) of meeting [%s] sent a %s of %zu bytes with %s: dropped (%llu so far)%s",
                 static_cast<unsigned long long>(member.id), vz::LogText(member.join.roster_id).c_str(),
                 vz::LogText(session.meeting).c_str(), MemberMessageKindName(shape.kind), frame.payload.size(),
                 shape.fault, static_cast<unsigned long long>(member.misshapen), meter_log_.LeftOutNote().c_str());
  }
  return false;
}

bool MeetingHub::Metered(Member& member, MemberMessageKind kind, size_t bytes) {
  // The meter is keyed by credential and role, so every connection of one credential spends from
  // the same budget.
  if (send_meter_.Take(member.credential, member.join.presenter, kind, bytes, NowMs())) {
    return true;
  }
  ++member.over_budget;
  if (meter_log_.Take(vz::MonotonicMs())) {
    const SendBudget& budget = SendBudgetOf(member.join.presenter, kind);
    VZ_LOG_ERROR("member %llu (%s) of meeting [%s] sent more of %s than its budget (%u messages at once, then %u "
                 "every %llu ms; %zu bytes at once, then %zu every %llu ms): dropped (%llu over budget so far)%s",
                 static_cast<unsigned long long>(member.id), vz::LogText(member.join.roster_id).c_str(),
                 vz::LogText(member.join.meet_id).c_str(), MemberMessageKindName(kind), budget.messages.burst,
                 budget.messages.per_refill, static_cast<unsigned long long>(budget.messages.refill_ms),
                 size_t{budget.units.burst} * kMeterUnitBytes, size_t{budget.units.per_refill} * kMeterUnitBytes,
                 static_cast<unsigned long long>(budget.units.refill_ms),
                 static_cast<unsigned long long>(member.over_budget), meter_log_.LeftOutNote().c_str());
  }
  return false;
}

bool MeetingHub::MeterOnward(Member& member, MemberMessageKind kind, size_t bytes) {
  // With metering off this admits everything; otherwise it spends the same budget Admits spends.
  return !options_.meter_sending || Metered(member, kind, bytes);
}

bool MeetingHub::OwnStream(Member& member, const Frame& frame) {
  const uint8_t* data = frame.payload.data();
  const size_t size = frame.payload.size();
  bool own = true;
  uint32_t named = 0;
  const char* fault = nullptr;
  if (frame.kind == FrameKind::kRtp) {
    // An RTP record is its own only if it is long enough to hold an SSRC at byte 19 and that SSRC
    // is the member's. For example, a 22-byte record is refused, and a 23-byte record is checked.
    own = size >= kRtpRecordSsrcOffset + 4 && (named = vz::Load32(data + kRtpRecordSsrcOffset)) == member.ssrc;
  } else if (frame.kind == FrameKind::kRtcp) {
    // Walked as the members' engines walk it, and relayed only whole, with
    // every packet speaking for the member's own stream.
    RtcpCompound compound(data, size);
    fault = compound.fault();
    // An RTCP compound must be whole, and every source in every packet must be the member's. named
    // keeps the last SSRC looked at for the log.
    own = compound.whole();
    RtcpPacket packet;
    while (own && compound.Next(&packet)) {
      own = ForEachSource(packet, [&](uint32_t ssrc) { return (named = ssrc) == member.ssrc; });
    }
  }
  // A refusal is logged on the 1st, the 1001st, and so on; the count grows on every refusal.
  if (!own && member.media_refused++ % 1000 == 0) {
    if (fault != nullptr) {
      VZ_LOG_ERROR("member %llu (%s) sent an RTCP record that is not whole (%s): dropped (%llu so far)",
                   static_cast<unsigned long long>(member.id), vz::LogText(member.join.roster_id).c_str(), fault,
                   static_cast<unsigned long long>(member.media_refused));
    } else {
      VZ_LOG_ERROR("member %llu (%s) sent %s for ssrc %u, not its own %u: dropped (%llu so far)",
                   static_cast<unsigned long long>(member.id), vz::LogText(member.join.roster_id).c_str(),
                   FrameKindName(static_cast<uint16_t>(frame.kind)), named, member.ssrc,
                   static_cast<unsigned long long>(member.media_refused));
    }
  }
  return own;
}

void MeetingHub::HandleMedia(Member& member, Frame& frame) {
  Session& session = *member.session;
  if (!OwnStream(member, frame)) return;
  const uint8_t* data = frame.payload.data();
  const size_t size = frame.payload.size();
  if (session.role) {
    // Commands and RTCP ask the role whether to relay, and RTP always goes on to the per-recipient
    // checks.
    const bool relay = frame.kind == FrameKind::kCommand ? session.role->OnCommand(session, member, data, size)
                       : frame.kind == FrameKind::kRtcp  ? session.role->OnRtcp(session, member, data, size)
                                                         : true;
    // The role may have dropped the member or ended the session.
    if (!relay || member.session != &session) return;
  }
  uint32_t ssrc = 0;
  const bool is_rtp = frame.kind == FrameKind::kRtp;
  // OwnStream already required this length for RTP, so the read succeeds.
  if (is_rtp && size >= kRtpRecordSsrcOffset + 4) {
    PayloadReader reader(data + kRtpRecordSsrcOffset, 4);
    reader.GetU32(&ssrc);
  }
  const std::vector<Member*> members = session.members;  // a drop may change the list
  SharedPayload shared;  // a large command is held once for all
  for (Member* other : members) {
    if (other == &member || other->link == nullptr) continue;
    // A recipient with an empty subscription set takes every stream; otherwise it takes only the
    // SSRCs it listed.
    if (is_rtp && !other->subscriptions.empty() && other->subscriptions.count(ssrc) == 0) continue;
    if (is_rtp && session.role && !session.role->WantsRtp(session, member, *other)) continue;
    if (frame.kind == FrameKind::kCommand) {
      // The payload is moved into one shared buffer at the first recipient, so a command with no
      // recipient is never wrapped.
      if (!shared) shared = MakeSharedPayload(std::move(frame.payload));
      SendTo(*other, frame.kind, shared);
    } else {
      // RTP and RTCP are copied to each recipient through SendMedia, which skips members that are
      // behind.
      SendMedia(*other, frame.kind, data, size);
    }
  }
}

bool MeetingHub::SendMedia(Member& member, FrameKind kind, const uint8_t* data, size_t size) {
  if (member.link == nullptr) return false;
  // Only a backlog above the limit skips media; a backlog equal to the limit is still sent.
  if (member.link->Backlog() > options_.media_backlog_limit) {
    // Media is worth nothing late: a member that cannot keep up loses
    // packets, not the session.
    if (member.media_dropped++ % 1000 == 0) {
      VZ_LOG("member %llu (%s) is behind by %zu bytes: media dropped (%llu so far)",
             static_cast<unsigned long long>(member.id), vz::LogText(member.join.roster_id).c_str(),
             member.link->Backlog(), static_cast<unsigned long long>(member.media_dropped));
    }
    return false;
  }
  return SendTo(member, kind, data, size);
}

bool MeetingHub::SendTo(Member& member, FrameKind kind, const uint8_t* data, size_t size) {
  if (member.link == nullptr) return false;
  // A delivery the link refuses drops the member. The caller sees false, and the member's session
  // may have changed.
  if (member.link->Deliver(kind, data, size)) return true;
  Drop(member, "its backlog is full");
  return false;
}

bool MeetingHub::SendTo(Member& member, FrameKind kind, const SharedPayload& payload) {
  if (member.link == nullptr) return false;
  if (member.link->DeliverShared(kind, payload)) return true;
  Drop(member, "its backlog is full");
  return false;
}

bool MeetingHub::SendRecordTo(Member& member, const SharedPayload& payload) {
  if (member.link == nullptr) return false;
  if (member.link->DeliverRecord(payload)) return true;
  Drop(member, "its backlog is full");
  return false;
}

void MeetingHub::SendToOthers(Session& session, const Member* except, FrameKind kind,
                              const SharedPayload& payload) {
  // The list is copied because a drop inside SendTo removes the member from session.members.
  const std::vector<Member*> members = session.members;
  for (Member* other : members) {
    if (other != except && other->link != nullptr) SendTo(*other, kind, payload);
  }
}

void MeetingHub::SendToOthers(Session& session, const Member* except, FrameKind kind, const uint8_t* data,
                              size_t size) {
  const std::vector<Member*> members = session.members;
  for (Member* other : members) {
    if (other != except && other->link != nullptr) SendTo(*other, kind, data, size);
  }
}

void MeetingHub::EndSession(Session& session, uint32_t reason, uint32_t arg) {
  {
    DepthGuard guard(&depth_);
    EndSessionInside(session, reason, arg);
  }
  if (depth_ == 0) ReapDropped();
}

void MeetingHub::EndAllSessions(uint32_t reason, uint32_t arg) {
  {
    // Each EndSessionInside retires its session and removes it from sessions_, so the loop ends
    // when none are left.
    DepthGuard guard(&depth_);
    while (!sessions_.empty()) EndSessionInside(*sessions_.begin()->second, reason, arg);
  }
  if (depth_ == 0) ReapDropped();
}

void MeetingHub::ForgetSpentBudgets() {
  // Every credential starts again with full join, replay and sending budgets.
  join_budget_.Clear();
  replay_budget_.Clear();
  send_meter_.Clear();
}

void MeetingHub::EndSessionInside(Session& session, uint32_t reason, uint32_t arg) {
  VZ_LOG("%s session %s of meeting [%s] ended (reason %u, %u)", TypeName(session.type),
         vz::LogText(session.id).c_str(), vz::LogText(session.meeting).c_str(), reason, arg);
  std::vector<uint8_t> payload;
  PutU32(&payload, reason);
  PutU32(&payload, arg);
  const std::vector<Member*> members = session.members;
  for (Member* member : members) {
    if (member->link == nullptr) continue;
    // The end frame goes straight to the link, not through SendTo, so a full backlog does not lead
    // to Drop. The role's OnLeaving is not called for these members.
    member->link->Deliver(FrameKind::kSessionEnded, payload.data(), payload.size());
    member->link->Close("session ended");
    member->link = nullptr;
    member->session = nullptr;
    dropped_.push_back(member->id);
  }
  RetireSession(session);
}

void MeetingHub::Refuse(Member& member, uint32_t code, const std::string& reason, bool admitted,
                        const std::string& detail) {
  // Admitted refusals and unproven ones are logged against separate budgets.
  vz::LogBudget& log = admitted ? admitted_refusal_log_ : unproven_log_;
  if (log.Take(vz::MonotonicMs())) {
    VZ_LOG_ERROR("join of member %llu refused (%u): %s%s%s%s", static_cast<unsigned long long>(member.id), code,
                 vz::LogText(reason).c_str(), detail.empty() ? "" : "; ", detail.c_str(), log.LeftOutNote().c_str());
  }
  std::vector<uint8_t> payload;
  PutU32(&payload, code);
  // The reason sent to the member is cut to at most 1024 bytes.
  payload.insert(payload.end(), reason.begin(), reason.begin() + std::min<size_t>(reason.size(), 1024));
  member.link->Deliver(FrameKind::kJoinRefused, payload.data(), payload.size());
  member.link->Close("join refused");
  member.link = nullptr;
  dropped_.push_back(member.id);
}

void MeetingHub::Leave(Member& member) {
  Session* session = member.session;
  if (session == nullptr) return;
  // The role hears of the leave while the member is still listed in the session.
  if (session->role) session->role->OnLeaving(*session, member);
  // The role may have ended the session, which already let every member go.
  if (member.session == nullptr) return;
  auto& list = session->members;
  list.erase(std::remove(list.begin(), list.end(), &member), list.end());
  member.session = nullptr;
  // The last member out retires the session.
  if (list.empty()) {
    VZ_LOG("%s session %s of meeting [%s] closed: no members left", TypeName(session->type),
           vz::LogText(session->id).c_str(), vz::LogText(session->meeting).c_str());
    RetireSession(*session);
  }
}

void MeetingHub::Drop(Member& member, const char* why) {
  if (member.link == nullptr) return;
  // One that never joined has proven nothing: within the unproven budget.
  if (member.session != nullptr || unproven_log_.Take(vz::MonotonicMs())) {
    VZ_LOG_ERROR("member %llu (%s) dropped: %s%s", static_cast<unsigned long long>(member.id),
                 vz::LogText(member.join.roster_id).c_str(), why,
                 member.session != nullptr ? "" : unproven_log_.LeftOutNote().c_str());
  }
  // Drop raises the depth but does not reap. The reaping is left to the entry point that is
  // running.
  DepthGuard guard(&depth_);
  Leave(member);
  if (member.link != nullptr) member.link->Close(why);
  member.link = nullptr;
  dropped_.push_back(member.id);
}

// An injected clock replaces the monotonic clock when one is set in the options.
uint64_t MeetingHub::NowMs() const { return options_.clock != nullptr ? options_.clock->NowMs() : vz::MonotonicMs(); }

bool MeetingHub::TakeReplay(const Member& member, size_t bytes) {
  // A member without a roster id is never held back by the replay budget.
  if (member.join.roster_id.empty()) return true;
  return replay_budget_.Take(CredentialOf(member.join), bytes, NowMs());
}

void MeetingHub::RetireSession(Session& session) {
  const auto found = sessions_.find(SessionKey{session.type, session.meeting, session.id});
  if (found == sessions_.end()) return;
  // Its role may be the caller: destroyed when the outermost call ends.
  retired_.push_back(std::move(found->second));
  sessions_.erase(found);
}

void MeetingHub::ReapDropped() {
  std::vector<MemberId> dropped;
  // The queue is swapped out first, so it is empty while members and retired sessions are
  // destroyed.
  dropped.swap(dropped_);
  for (MemberId id : dropped) members_.erase(id);
  retired_.clear();
}

}  // namespace vzrelay
