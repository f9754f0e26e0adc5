// The relay's meter where it reads a member's messages: what passes a
// credential's budget of a kind reaches no one, whatever connection it came
// on, and spends no one else's.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "contracts/transport_session_types.h"
#include "outside/vzwire/relay/meeting_hub.h"
#include "outside/vzwire/relay/message_shape.h"
#include "outside/vzwire/relay/plain_join_testlib.h"
#include "outside/vzwire/relay/relay_messages_testlib.h"
#include "outside/vzwire/relay/relay_roles.h"
#include "platform/big_endian.h"
#include "platform/clock.h"

namespace vzrelay {
namespace {

using vzrelay_test::Header;

// A member's link that counts what it was given and never fills.
class CountingLink : public IMemberLink {
 public:
  bool Deliver(FrameKind kind, const uint8_t* payload, size_t size) override {
    if (kind == FrameKind::kJoinConfirm && size >= 4) ssrc = vz::Load32(payload);
    if (kind == FrameKind::kDataBinary) {
      DsData message;
      if (message.ParseFromArray(payload, static_cast<int>(size))) ++types[message.type()];
    }
    ++kinds[kind];
    return true;
  }
  size_t Backlog() const override { return 0; }
  void Close(const char* why) override { closed = why; }
  std::map<uint64_t, int> types;  // sharing messages given, by type
  std::map<FrameKind, int> kinds;
  uint32_t ssrc = 0;
  std::string closed;
};

class MeetingHubMeterTest : public ::testing::Test {
 protected:
  MeetingHubMeterTest() : hub_(Options(&clock_)) { InstallRelayRoles(hub_); }
  static HubOptions Options(const vz::Clock* clock) {
    HubOptions options;
    options.clock = clock;
    return options;
  }

  MemberId Join(CountingLink& link, const std::string& roster, bool presenter, uint8_t type = kTransportSessionSharing,
                const std::string& meeting = "meet-1") {
    const std::string session = type == kTransportSessionSharing ? "ds-1" : meeting;
    return vzrelay_test::JoinInProcess(hub_, &link, vzrelay_test::PlainJoin(roster, type, session, meeting, presenter));
  }
  void Send(MemberId id, const DsData& message) { Send(id, message.SerializeAsString()); }
  void Send(MemberId id, const std::string& bytes) {
    hub_.OnFrame(id, {FrameKind::kDataBinary, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  MemberId Present(CountingLink& link, const std::string& meeting = "meet-1") {
    const MemberId id = Join(link, "alice", true, kTransportSessionSharing, meeting);
    Send(id, Header(DS_DATA_START));
    return id;
  }

  vz::FakeClock clock_{1000000};
  MeetingHub hub_;
};

DsData Stroke() {
  DsData stroke = vzrelay_test::Command(DSCommandAnnotation, "", "");
  stroke.mutable_command()->mutable_annotation_event()->set_type(DSAnnotationPointer);
  return stroke;
}

// One attendee's annotation flood: the presenter gets its burst, then one a
// refill; its reconnection has no fresh budget; its other kinds, another
// member's, and the same roster id's in another meeting are untouched.
TEST_F(MeetingHubMeterTest, AFloodPassesItsBudgetOnlyAcrossReconnectionsAndMeetings) {
  const SendBudget& budget = SendBudgetOf(false, MemberMessageKind::kCommandAnnotation);
  CountingLink presenter, mallory, bob, elsewhere_presenter, elsewhere;
  Present(presenter);
  const MemberId m = Join(mallory, "mallory", false);
  const MemberId b = Join(bob, "bob", false);
  for (int i = 0; i < 10000; ++i) Send(m, Stroke());
  EXPECT_EQ(presenter.types[DS_DATA_COMMAND], static_cast<int>(budget.messages.burst));
  EXPECT_EQ(bob.types[DS_DATA_COMMAND], static_cast<int>(budget.messages.burst));
  EXPECT_EQ(hub_.FindMember(m)->over_budget, 10000u - budget.messages.burst);

  CountingLink again;
  const MemberId m2 = Join(again, "mallory", false);
  ASSERT_TRUE(mallory.closed.size() > 0);  // replaced
  for (int i = 0; i < 100; ++i) Send(m2, Stroke());
  Send(b, Stroke());
  Send(m2, vzrelay_test::Command(DSCommandRequestControl, "", ""));
  EXPECT_EQ(presenter.types[DS_DATA_COMMAND], static_cast<int>(budget.messages.burst) + 2);

  const MemberId other = Join(elsewhere, "mallory", false, kTransportSessionSharing, "meet-2");
  Present(elsewhere_presenter, "meet-2");
  for (int i = 0; i < 10000; ++i) Send(other, Stroke());
  EXPECT_EQ(elsewhere_presenter.types[DS_DATA_COMMAND], static_cast<int>(budget.messages.burst));

  clock_.AdvanceMs(budget.messages.refill_ms);
  for (int i = 0; i < 100; ++i) Send(m2, Stroke());
  EXPECT_EQ(presenter.types[DS_DATA_COMMAND], static_cast<int>(budget.messages.burst) + 3);
  EXPECT_TRUE(again.closed.empty() && bob.closed.empty()) << again.closed;
}

// What is remote input is the one list's: from an attendee without
// control, a command of every type the list names reaches the presenter, and
// one of any other type (input) does not.
TEST_F(MeetingHubMeterTest, RemoteInputIsWhatTheOneListSaysItIs) {
  CountingLink presenter, bob;
  Present(presenter);
  const MemberId b = Join(bob, "bob", false);
  for (const DsCommandTypeRow& row : kDsCommandTypes) Send(b, vzrelay_test::Command(row.type, "", "alice"));
  EXPECT_EQ(presenter.types[DS_DATA_COMMAND], static_cast<int>(kDsCommandTypes.size()));
  for (const int input : {3, 40, 31, 1000}) Send(b, vzrelay_test::Command(input, "", "alice"));
  EXPECT_EQ(presenter.types[DS_DATA_COMMAND], static_cast<int>(kDsCommandTypes.size()));
}

// An 8 MiB command of 4 million unknown fields is dropped before anything
// reads it (it reaches no one, the sender stays), as is a sharing info of
// more monitors than a desktop has.
TEST_F(MeetingHubMeterTest, AMessagePastWhatItsKindCarriesIsDroppedBeforeItIsRead) {
  CountingLink presenter, mallory;
  const MemberId p = Present(presenter);
  const MemberId m = Join(mallory, "mallory", false);
  std::string fields = vzrelay_test::Command(DSCommandAnnotation, "", "").SerializeAsString();
  while (fields.size() + 2 <= (8u << 20)) fields += "\x78\x01";  // field 15 (no DsData field), 1
  Send(m, fields);
  EXPECT_EQ(presenter.types[DS_DATA_COMMAND], 0);
  EXPECT_EQ(hub_.FindMember(m)->misshapen, 1u);
  EXPECT_TRUE(mallory.closed.empty());

  CountingLink attendee;
  Join(attendee, "bob", false);
  DsData info = Header(DS_DATA_CREATE_SHARINGINFO);
  for (size_t i = 0; i <= kMostMonitors; ++i) info.mutable_sharing_info()->add_monitors()->set_monitor_id(i);
  Send(p, info);
  EXPECT_EQ(attendee.types[DS_DATA_CREATE_SHARINGINFO], 0);
  info.mutable_sharing_info()->mutable_monitors()->RemoveLast();
  Send(p, info);
  EXPECT_EQ(attendee.types[DS_DATA_CREATE_SHARINGINFO], 1);
}

// Cache requests the relay cannot answer reach the presenter within each
// credential's budget: one attendee's flood does not spend the session's
// budget at the presenter, and an honest attendee's repairs get through.
TEST_F(MeetingHubMeterTest, AFloodOfCacheRequestsLeavesAnHonestAttendeesRepairsTheirWay) {
  const SendBudget& onward = SendBudgetOf(false, MemberMessageKind::kCacheRequestOnward);
  CountingLink presenter, mallory, bob;
  Present(presenter);
  const MemberId m = Join(mallory, "mallory", false);
  const MemberId b = Join(bob, "bob", false);
  DsData request = Header(DS_DATA_GET_CACHES);
  vzrelay_test::AddBlock(&request, 1, 1, 7, 70);  // a cache never kept
  for (int i = 0; i < 1000; ++i) Send(m, request);
  EXPECT_EQ(presenter.types[DS_DATA_GET_CACHES], static_cast<int>(onward.messages.burst));
  for (int second = 0; second < 4; ++second) {
    for (int i = 0; i < 1000; ++i) Send(m, request);
    Send(b, request);
    clock_.AdvanceMs(1000);
  }
  // Mallory's one a refill, and every one of Bob's.
  EXPECT_EQ(presenter.types[DS_DATA_GET_CACHES],
            static_cast<int>(onward.messages.burst + 4 * (1000 / onward.messages.refill_ms) + 4 - 1));
}

// A video member's media is held to what a stream may send: a flood
// reaches its subscriber as a key frame's burst, then a stream's pace.
TEST_F(MeetingHubMeterTest, MediaIsHeldToWhatAStreamMaySend) {
  CountingLink camera, viewer;
  const MemberId c = Join(camera, "cam", false, kTransportSessionVideo);
  const MemberId v = Join(viewer, "viewer", false, kTransportSessionVideo);
  hub_.OnFrame(v, {FrameKind::kCommand, vzrelay_test::SignallingRecord(vzrelay_test::SubscribeRequest("viewer", "cam"))});
  const auto packets = [&](int count) {
    const int before = viewer.kinds[FrameKind::kRtp];
    for (int i = 0; i < count; ++i) {
      hub_.OnFrame(c, {FrameKind::kRtp, vzrelay_test::RtpRecord(camera.ssrc, static_cast<uint16_t>(i), 1200)});
    }
    return viewer.kinds[FrameKind::kRtp] - before;
  };
  const SendBudget& media = SendBudgetOf(false, MemberMessageKind::kMedia);
  const int burst = packets(100000);
  EXPECT_GT(burst, 0);
  EXPECT_LE(burst, static_cast<int>(media.messages.burst));
  clock_.AdvanceMs(1000);
  const int second = packets(100000);
  EXPECT_GT(second, 0);
  EXPECT_LE(second, static_cast<int>(1000 / media.messages.refill_ms * media.messages.per_refill));
  EXPECT_EQ(hub_.FindMember(c)->over_budget, 200000u - burst - second);
}

}  // namespace
}  // namespace vzrelay
