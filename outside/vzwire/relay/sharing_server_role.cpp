#include "outside/vzwire/relay/sharing_server_role.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "common/budgeted_log.h"
#include "common/log_text.h"
#include "common/trace_client.h"
#include "contracts/member_message_kinds.h"
#include "outside/vzwire/relay/kept_screen.h"
#include "outside/vzwire/relay/late_joiner_replays.h"
#include "outside/vzwire/relay/remote_control.h"
#include "outside/vzwire/relay/sharing_wire.h"
#include "platform/clock.h"

// The server reads and writes the sharing messages through protobuf's
// schema-free field sets (sharing_wire.h).
namespace vzrelay {
namespace {

using namespace dswire;  // the field numbers and the wire form
using namespace vz::dsdef;  // the message types and codes

// The blocks of a cache request looked at: an attendee asks for each cache
// it misses once, and its table holds fewer, so that the rest of a larger
// request (repeats) costs nothing beyond its reading; it is not answered.
constexpr size_t kMostBlocksLookedAt = kKeptCacheIndexEnd;

class SharingServerRole : public SessionRole {
 public:
  explicit SharingServerRole(MeetingHub& hub) : hub_(hub) {}

  void OnLeaving(Session& /*session*/, Member& member) override {
    // The presenter's things stay for its reconnection; a STOP clears them.
    // A key-frame request it was asked went with its connection.
    if (presenter_ == &member) {
      presenter_ = nullptr;
      key_frame_asked_ = false;
    }
    replays_.Forget(member);
    lagging_.erase(&member);
  }

  // The presenter's records are no longer queued for it (the server reads
  // the presenter again); it gets the screen anew once it caught up. A
  // member still taking its replay keeps its live records held behind it.
  void OnBehind(Session& session, Member& member) override {
    if (&member == presenter_ || replays_.Runs(member) || lagging_.count(&member) != 0) return;
    lagging_[&member] = Lag{screen_.Caches().NextSeq(), 0};
    VZ_LOG_BUDGETED("%s is behind in session %s of meeting [%s]: the presenter's records wait until it caught up",
                    vz::LogText(member.join.roster_id).c_str(), vz::LogText(session.id).c_str(),
                    vz::LogText(session.meeting).c_str());
  }

  void OnCaughtUp(Session& session, Member& member) override {
    const auto lag = lagging_.find(&member);
    if (lag == lagging_.end()) return;
    const uint64_t since = lag->second.since_seq;
    VZ_LOG_BUDGETED("%s caught up in session %s of meeting [%s] after %zu bytes of records passed it by: it gets "
                    "the latest screen",
                    vz::LogText(member.join.roster_id).c_str(), vz::LogText(session.id).c_str(),
                    vz::LogText(session.meeting).c_str(), lag->second.skipped);
    lagging_.erase(lag);
    replays_.Start(session, member, since);
  }

  void OnDrained(Session& session, Member& member) override { replays_.Pump(session, member); }

  // The presenter's stream is deltas against the attendees' caches: it is
  // slowed down for a member that falls behind, never thinned.
  bool Paces(const Session& /*session*/, const Member& sender) const override { return presenter_ == &sender; }

  size_t HeldFor(const Member& member) const override { return replays_.HeldFor(member); }

  // The members' sharing engines read sharing messages (binary payloads);
  // text payloads and command records pass as the transport carries them
  // between its members. Media has no reader here (the engine's transport
  // sink takes none), and a member's RTP would wait in the others' queues
  // ahead of the screen without ever holding its sender.
  bool Reads(FrameKind kind) const override { return kind != FrameKind::kRtp && kind != FrameKind::kRtcp; }

  bool OnData(Session& session, Member& member, FrameKind kind, const SharedPayload& payload) override {
    if (kind != FrameKind::kDataBinary) return true;
    const uint8_t* data = payload->data();
    const size_t size = payload->size();
    UnknownFieldSet message;
    if (size > static_cast<size_t>(INT32_MAX) || !message.ParseFromArray(data, static_cast<int>(size))) {
      VZ_LOG_BUDGETED("member %s sent %zu bytes that are not a sharing message; dropped",
                   vz::LogText(member.join.roster_id).c_str(), size);
      return false;
    }
    const uint64_t type = Varint(message, kFieldType);
    // A command travels as a command message, which the relay stamps with
    // its sender and addresses; one riding in another message would reach
    // attendees as whoever it names.
    SharedPayload carried = payload;
    if (type != kCommand && HasField(message, kFieldCommand)) {
      message.DeleteByNumber(kFieldCommand);
      carried = Serialized(message);
      if (stowaway_commands_++ % 1000 == 0) {
        VZ_LOG_ERROR("member %s sent a command inside a sharing message of type %llu; relayed without it (%llu so "
                     "far)", vz::LogText(member.join.roster_id).c_str(), static_cast<unsigned long long>(type),
                     static_cast<unsigned long long>(stowaway_commands_));
      }
    }
    switch (type) {
      case kStart: return Start(session, member);
      case kJoin: return Join(session, member);
      case kStop: return Stop(session, member);
      case kLeave:
      case kKeepAlive: return false;
      case kServerDisconnect:
        VZ_LOG_BUDGETED("member %s sent a server's message; dropped", vz::LogText(member.join.roster_id).c_str());
        return false;
      case kCreateCaches:
      case kCreateBlocks:
      case kCreateSharingInfo:
      case kCreateMouseInfo:
        if (!IsPresenter(member)) {
          if (refused_records_++ % 1000 == 0) {
            VZ_LOG_ERROR(
                "member %s is not the presenter of session %s of meeting [%s] and sent a presenter's message of type "
                "%llu; dropped (%llu so far)",
                vz::LogText(member.join.roster_id).c_str(), vz::LogText(session.id).c_str(),
                vz::LogText(session.meeting).c_str(),
                static_cast<unsigned long long>(type), static_cast<unsigned long long>(refused_records_));
          }
          return false;
        }
        if (type == kCreateBlocks) key_frame_asked_ = false;  // the request it had is answered
        {
          const uint64_t kept_from = screen_.Caches().NextSeq();
          screen_.Keep(session.id, type, message, carried);
          Relay(session, member, message, carried, kept_from);
        }
        return false;
      case kGetKeyFrame:
        AskKeyFrame(session, member, message, carried);
        return false;
      case kGetCaches: return GetCaches(session, member, message, carried);
      case kCommand: return Command(session, member, message);
      default:
        if (undefined_types_++ % 1000 == 0) {
          VZ_LOG_ERROR(
              "member %s sent a sharing message of type %llu, which the protocol does not define; "
              "dropped (%llu so far)",
              vz::LogText(member.join.roster_id).c_str(), static_cast<unsigned long long>(type),
              static_cast<unsigned long long>(undefined_types_));
        }
        return false;
    }
  }

 private:
  // A member the presenter's records pass by until it caught up.
  struct Lag {
    uint64_t since_seq = 0;  // the first cache it missed
    size_t skipped = 0;      // bytes of records that passed it by
  };

  bool IsPresenter(const Member& member) const { return presenter_ == &member; }

  // One key-frame request at a time reaches the presenter: while one it
  // heard waits for its blocks (and for at most kKeyFrameRequestWaitMs),
  // the others are not passed on, since its next blocks answer them all.
  // Without that, every attendee's requests reached it as fast as they
  // could be written.
  void AskKeyFrame(const Session& session, const Member& from, const UnknownFieldSet& message,
                   const SharedPayload& payload) {
    const uint64_t now = vz::MonotonicMs();
    if (key_frame_asked_ && now - key_frame_asked_ms_ < kKeyFrameRequestWaitMs) {
      ++key_frame_requests_coalesced_;
      VZ_LOG_BUDGETED("member %s asked for a key frame in session %s of meeting [%s] while the presenter has one "
                      "request to answer; not passed on (%llu so far)",
                      vz::LogText(from.join.roster_id).c_str(), vz::LogText(session.id).c_str(),
                      vz::LogText(session.meeting).c_str(),
                      static_cast<unsigned long long>(key_frame_requests_coalesced_));
      return;
    }
    if (!ToPresenter(from, kGetKeyFrame, message, payload)) return;
    key_frame_asked_ = true;
    key_frame_asked_ms_ = now;
  }

  // A member's request passed on to the presenter, without a code (the
  // server's alone) and without caches, blocks, a sharing info or a cursor:
  // the presenter is their only source, and its engine would take them as
  // its own screen (a sharing info naming its monitor at another size
  // stops its capture being sent), a code as the end of its session. The
  // blocks of a GET_CACHES are the request's own: the server answered what
  // it keeps, the presenter only hears that caches were missing.
  // True when it was queued for the presenter.
  bool ToPresenter(const Member& from, uint64_t type, const UnknownFieldSet& message, const SharedPayload& payload) {
    if (presenter_ == nullptr || presenter_ == &from) return false;
    bool forged = false;  // a drawn field that is not the request's own
    bool stripped_any = false;
    for (int i = 0; i < message.field_count(); ++i) {
      const int number = message.field(i).number();
      const bool drawn = IsDrawnField(number);
      stripped_any = stripped_any || drawn || number == kFieldCode;
      forged = forged || (drawn && !(type == kGetCaches && number == kFieldBlocks));
    }
    if (forged) CountDrawnFieldsRemoved(from);
    if (!stripped_any) return hub_.SendTo(*presenter_, FrameKind::kDataBinary, payload);
    // The fields kept, copied alone: a request's blocks may be thousands.
    UnknownFieldSet stripped;
    for (int i = 0; i < message.field_count(); ++i) {
      const int number = message.field(i).number();
      if (!IsDrawnField(number) && number != kFieldCode) stripped.AddField(message.field(i));
    }
    return hub_.SendTo(*presenter_, FrameKind::kDataBinary, Serialized(stripped));
  }

  static bool IsDrawnField(int number) {
    return std::find(std::begin(kDrawnFields), std::end(kDrawnFields), number) != std::end(kDrawnFields);
  }

  static bool HasDrawnField(const UnknownFieldSet& message) {
    for (int i = 0; i < message.field_count(); ++i) {
      if (IsDrawnField(message.field(i).number())) return true;
    }
    return false;
  }

  void CountDrawnFieldsRemoved(const Member& member) {
    if (refused_records_++ % 1000 == 0) {
      VZ_LOG_ERROR("member %s is not the presenter and sent caches, blocks, a sharing info or a cursor inside "
                   "another message; relayed without them (%llu so far)", vz::LogText(member.join.roster_id).c_str(),
                   static_cast<unsigned long long>(refused_records_));
    }
  }

  // Relays a presenter's record to the others, without a code (the
  // server's alone); members still taking their replay get it after the
  // replay, and it passes members that are behind by, and those whose
  // replay waits for its budget (its caches kept from `kept_from` on).
  void Relay(Session& session, Member& from, const UnknownFieldSet& message, const SharedPayload& payload,
             uint64_t kept_from) {
    SharedPayload relayed = payload;
    if (HasField(message, kFieldCode)) {
      VZ_LOG_BUDGETED("member %s sent a code, which only the server sends; relayed without it",
                   vz::LogText(from.join.roster_id).c_str());
      UnknownFieldSet stripped;
      stripped.MergeFrom(message);
      stripped.DeleteByNumber(kFieldCode);
      relayed = Serialized(stripped);
    }
    const std::vector<Member*> members = session.members;
    for (Member* other : members) {
      if (other == &from || other->link == nullptr) continue;
      const auto lag = lagging_.find(other);
      if (lag != lagging_.end() && !replays_.Runs(*other)) {
        lag->second.skipped += relayed->size();
        FitsBacklog(hub_, *other, lag->second.skipped, "it takes much less than it is sent");
        continue;
      }
      if (replays_.PassesBy(*other, message, kept_from)) continue;
      replays_.SendOrHold(session, *other, relayed);
    }
  }

  // The command as the sender's own: its sender is the roster id the
  // member joined with. It goes to the member its addressee names (one
  // connection holds a roster id), not to every member: a participant that is not addressed would act on it as
  // its own (ask consent, answer a stop with a stop). With no addressee,
  // or none of the others named, it goes to every other member. Caches,
  // blocks, a sharing info or a cursor in it reach them only from the
  // presenter.
  bool Command(Session& session, Member& from, const UnknownFieldSet& message) {
    UnknownFieldSet command;
    if (!MergedSubmessage(message, kFieldCommand, &command)) {
      VZ_LOG_BUDGETED("member %s sent a command that cannot be read; dropped",
                      vz::LogText(from.join.roster_id).c_str());
      return false;
    }
    const std::vector<const std::string*> addressees = Submessages(command, kCommandDstRosterId);
    const std::string addressee = addressees.empty() ? std::string() : *addressees.back();
    if (!control_.Allows(session, from, IsPresenter(from), Varint(command, kCommandType), addressee)) return false;
    // The command again, its sender set where the first one stood (or
    // after its type), every other sender left out.
    UnknownFieldSet stamped;
    bool placed = false;
    for (int i = 0; i < command.field_count(); ++i) {
      const UnknownField& field = command.field(i);
      if (field.number() == kCommandSrcRosterId) {
        if (!placed) stamped.AddLengthDelimited(kCommandSrcRosterId, from.join.roster_id);
        placed = true;
        continue;
      }
      stamped.AddField(field);
      if (!placed && field.number() == kCommandType && !HasField(command, kCommandSrcRosterId)) {
        stamped.AddLengthDelimited(kCommandSrcRosterId, from.join.roster_id);
        placed = true;
      }
    }
    if (!placed) stamped.AddLengthDelimited(kCommandSrcRosterId, from.join.roster_id);
    std::string stamped_bytes;
    stamped.SerializeToString(&stamped_bytes);
    UnknownFieldSet relayed;
    bool command_placed = false;
    const bool drawn_dropped = !IsPresenter(from) && HasDrawnField(message);
    if (drawn_dropped) CountDrawnFieldsRemoved(from);
    for (int i = 0; i < message.field_count(); ++i) {
      const UnknownField& field = message.field(i);
      if (field.number() == kFieldCode) continue;  // the server's alone
      if (drawn_dropped && IsDrawnField(field.number())) continue;  // only the presenter's reach attendees' screens
      if (field.number() == kFieldCommand) {
        if (!command_placed) relayed.AddLengthDelimited(kFieldCommand, stamped_bytes);
        command_placed = true;
        continue;
      }
      relayed.AddField(field);
    }
    const SharedPayload payload = Serialized(relayed);
    std::vector<Member*> to;
    if (!addressee.empty()) {
      for (Member* other : session.members) {
        if (other != &from && other->join.roster_id == addressee) to.push_back(other);
      }
    }
    if (to.empty()) {
      for (Member* other : session.members) {
        if (other != &from) to.push_back(other);
      }
    }
    // Copied first: a member that cannot take the frame is dropped.
    for (Member* member : to) {
      if (member->link != nullptr) hub_.SendTo(*member, FrameKind::kDataBinary, payload);
    }
    return false;
  }

  void Answer(Member& member, const Session& session, uint64_t type, uint64_t code) {
    UnknownFieldSet answer;
    AddHeader(&answer, session.id, type, true, code);
    Send(member, answer);
  }

  void Send(Member& member, const UnknownFieldSet& message) {
    hub_.SendTo(member, FrameKind::kDataBinary, Serialized(message));
  }

  bool Start(Session& session, Member& member) {
    if (!member.join.presenter) {
      // Presenting is the role the member joined with (its credential's,
      // when the relay has a meeting secret), never taken by asking.
      VZ_LOG_BUDGETED("%s asked to present in session %s of meeting [%s] but did not join as its presenter; refused",
                   vz::LogText(member.join.roster_id).c_str(), vz::LogText(session.id).c_str(),
                   vz::LogText(session.meeting).c_str());
      Answer(member, session, kStart, kCodeError);
      return false;
    }
    if (presenter_ != nullptr && presenter_ != &member) {
      VZ_LOG_BUDGETED("%s asked to present in session %s of meeting [%s], where %s presents",
                   vz::LogText(member.join.roster_id).c_str(),
                   vz::LogText(session.id).c_str(), vz::LogText(session.meeting).c_str(),
                   vz::LogText(presenter_->join.roster_id).c_str());
      Answer(member, session, kStart, kCodeDsidAlreadyStart);
      return false;
    }
    if (presenter_roster_ != member.join.roster_id) {  // a new presenter's screen, and no control given
      screen_.Clear();
      control_.Clear();
    }
    presenter_ = &member;
    presenter_roster_ = member.join.roster_id;
    VZ_LOG("%s presents in session %s of meeting [%s]", vz::LogText(member.join.roster_id).c_str(),
           vz::LogText(session.id).c_str(), vz::LogText(session.meeting).c_str());
    Answer(member, session, kStart, kCodeSuccess);
    return false;
  }

  // A JOIN while the member's replay runs is answered and restarts
  // nothing: the replay under way brings the whole screen, and what the
  // presenter sent meanwhile waits behind it. (Restarting it on every JOIN
  // let one member make the server walk and send the kept screen as often
  // as it could write 12 bytes.)
  bool Join(Session& session, Member& member) {
    if (!join_answer_) {
      UnknownFieldSet answer;
      AddHeader(&answer, session.id, kJoin, true, kCodeSuccess);
      join_answer_ = Serialized(answer);
    }
    hub_.SendTo(member, FrameKind::kDataBinary, join_answer_);
    if (member.link == nullptr || replays_.Runs(member)) return false;
    lagging_.erase(&member);  // the whole screen follows
    replays_.Start(session, member, 0);
    return false;
  }

  bool Stop(Session& session, Member& member) {
    if (!IsPresenter(member)) return false;
    VZ_LOG("%s stopped presenting in session %s of meeting [%s]", vz::LogText(member.join.roster_id).c_str(),
           vz::LogText(session.id).c_str(), vz::LogText(session.meeting).c_str());
    presenter_ = nullptr;
    presenter_roster_.clear();
    control_.Clear();
    key_frame_asked_ = false;
    screen_.Clear();
    UnknownFieldSet end;
    AddHeader(&end, session.id, kServerDisconnect, true, kCodeConfEnd);
    const SharedPayload bytes = Serialized(end);
    const std::vector<Member*> members = session.members;
    for (Member* other : members) {
      if (other != &member && other->link != nullptr) replays_.SendOrHold(session, *other, bytes);
    }
    return false;
  }

  // Answers from the kept caches, each cache the request names once (in
  // the order named) with one block naming it, up to what the member may
  // be sent: the frame limit and its backlog room, counted before the
  // answer is built, and its credential's replay budget (the kept caches
  // answered spend it); of its first kMostBlocksLookedAt blocks only. The caches past that are not answered: the member
  // asks again for what it still misses. When a cache named before that
  // point is not kept, the presenter hears of the request (without its
  // blocks: see ToPresenter).
  bool GetCaches(Session& session, Member& member, const UnknownFieldSet& request, const SharedPayload& payload) {
    if (member.link == nullptr) return false;
    const size_t queued = member.link->Backlog() + HeldFor(member);
    const size_t limit = hub_.Options().member_backlog_limit;
    const size_t room = std::min<size_t>(kMaxDataPayload, queued < limit ? limit - queued : 0);
    size_t size = VarintSize(uint64_t{kFieldType} << 3) + VarintSize(kGetCaches) +
                  DelimitedSize(kFieldDsId, session.id.size());
    std::set<std::pair<uint64_t, uint64_t>> named;
    std::vector<const KeptCaches::Cache*> answered;
    std::vector<const std::string*> echoed;
    bool cut = false, budget_cut = false, missing = false;
    size_t looked_at = 0;
    for (int i = 0; i < request.field_count(); ++i) {
      const UnknownField& field = request.field(i);
      if (field.number() != kFieldBlocks || field.type() != UnknownField::TYPE_LENGTH_DELIMITED) continue;
      if (looked_at++ == kMostBlocksLookedAt) {
        cut = true;
        break;
      }
      const std::string* block = &field.length_delimited();
      uint64_t index = 0, pdu_id = 0;
      // Indices no attendee keeps are never kept here either.
      if (!BlockCache(*block, &index, &pdu_id) || index == 0 || index >= kKeptCacheIndexEnd) continue;
      if (named.count({index, pdu_id}) != 0) continue;
      const KeptCaches::Cache* kept = screen_.Caches().Find(index);
      const bool have = kept != nullptr && kept->pdu_id == pdu_id;
      const size_t more = DelimitedSize(kFieldBlocks, block->size()) +
                          (have ? DelimitedSize(kFieldCaches, kept->CacheSize()) : 0);
      if (size + more > room) {
        cut = true;
        break;
      }
      // Kept caches answered are the screen replayed: asked for over and
      // over, they spend the credential's replay budget as a join does.
      if (have && !hub_.TakeReplay(member, kept->CacheSize())) {
        cut = true;
        budget_cut = true;
        break;
      }
      named.emplace(index, pdu_id);
      size += more;
      echoed.push_back(block);
      if (have) answered.push_back(kept);
      missing = missing || !have;
    }
    if (cut && cut_answers_++ % 1000 == 0) {
      VZ_LOG("member %s asked for more caches than one answer may carry (%zu bytes of room%s); answered %zu, the "
             "rest is asked again (%llu answers cut so far)", vz::LogText(member.join.roster_id).c_str(), room,
             budget_cut ? ", its replay budget spent" : "", answered.size(),
             static_cast<unsigned long long>(cut_answers_));
    }
    if (!answered.empty()) {
      // The same blocks follow the caches, as the field order has it.
      std::vector<uint8_t> answer;
      answer.reserve(size);
      PutVarint(&answer, uint64_t{kFieldType} << 3);
      PutVarint(&answer, kGetCaches);
      PutDelimited(&answer, kFieldDsId, reinterpret_cast<const uint8_t*>(session.id.data()), session.id.size());
      for (const KeptCaches::Cache* cache : answered) {
        PutDelimited(&answer, kFieldCaches, cache->message->data() + cache->cache_at, cache->CacheSize());
      }
      for (const std::string* block : echoed) {
        PutDelimited(&answer, kFieldBlocks, reinterpret_cast<const uint8_t*>(block->data()), block->size());
      }
      hub_.SendTo(member, FrameKind::kDataBinary, MakeSharedPayload(std::move(answer)));
    }
    if (missing && hub_.MeterOnward(member, MemberMessageKind::kCacheRequestOnward, payload->size())) {
      ToPresenter(member, kGetCaches, request, payload);
    }
    return false;
  }

  MeetingHub& hub_;
  Member* presenter_ = nullptr;    // while connected
  std::string presenter_roster_;   // until STOP, so a reconnecting presenter finds its screen
  RemoteControl control_;  // who may send input
  KeptScreen screen_;  // what a late joiner needs to draw, as the presenter sent it
  uint64_t refused_records_ = 0;
  uint64_t undefined_types_ = 0;
  uint64_t stowaway_commands_ = 0;
  uint64_t cut_answers_ = 0;
  bool key_frame_asked_ = false;     // the presenter heard a key-frame request and sent no blocks since
  uint64_t key_frame_asked_ms_ = 0;  // when it heard it
  uint64_t key_frame_requests_coalesced_ = 0;
  SharedPayload join_answer_;  // made at the first JOIN
  LateJoinerReplays replays_{hub_, screen_};
  std::map<const Member*, Lag> lagging_;
};

}  // namespace

std::unique_ptr<SessionRole> MakeSharingServerRole(MeetingHub& hub) {
  return std::make_unique<SharingServerRole>(hub);
}

}  // namespace vzrelay
