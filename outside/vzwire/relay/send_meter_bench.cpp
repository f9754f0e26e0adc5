// What the relay's read point costs a message now that it bounds its shape
// and meters its sender (message_shape.h, send_meter.h): a presenter's
// blocks message of one 1080p screen round (135 blocks), an attendee's
// pointer event and a video member's RTP packet, each handed to the hub
// (MeetingHub::OnFrame, relayed to two members over in-memory links) with the
// meter on and off (off: the read point as it was), and beside it protobuf's
// own field-set parse of the same sharing message, which the sharing role
// makes of every message it reads.
#include <benchmark/benchmark.h>
#include <google/protobuf/unknown_field_set.h>

#include <string>
#include <vector>

#include "contracts/transport_session_types.h"
#include "outside/vzwire/relay/meeting_hub.h"
#include "outside/vzwire/relay/message_shape.h"
#include "outside/vzwire/relay/relay_messages_testlib.h"
#include "outside/vzwire/relay/relay_roles.h"
#include "platform/big_endian.h"
#include "platform/clock.h"

namespace {

using vzrelay::FrameKind;

constexpr int kBlocksARound = 135;  // 1920x1080 in 128-pixel blocks

// A link that takes everything and keeps nothing.
class SinkLink : public vzrelay::IMemberLink {
 public:
  bool Deliver(FrameKind kind, const uint8_t* payload, size_t size) override {
    if (kind == FrameKind::kJoinConfirm && size >= 4) ssrc = vz::Load32(payload);
    return true;
  }
  bool DeliverShared(FrameKind, const vzrelay::SharedPayload&) override { return true; }
  size_t Backlog() const override { return 0; }
  void Close(const char*) override {}
  uint32_t ssrc = 0;
};

std::vector<uint8_t> Bytes(const DsData& message) {
  const std::string bytes = message.SerializeAsString();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> BlocksRound() {
  DsData blocks = vzrelay_test::Header(DS_DATA_CREATE_BLOCKS);
  for (int i = 0; i < kBlocksARound; ++i) vzrelay_test::AddBlock(&blocks, i, i, 1 + i % 4000, 7);
  return Bytes(blocks);
}

std::vector<uint8_t> Pointer() {
  DsData pointer = vzrelay_test::Command(DSCommandAnnotation, "", "");
  DsAnnotationEvent* event = pointer.mutable_command()->mutable_annotation_event();
  event->set_type(DSAnnotationPointer);
  event->add_points()->set_x(640);
  return Bytes(pointer);
}

// A meeting of three: the sender and two others, in a session of `type`.
struct Meeting {
  explicit Meeting(bool metered, uint8_t type) : hub(Options(metered)) {
    vzrelay::InstallRelayRoles(hub);
    sender = Join("alice", true, type, &links[0]);
    Join("bob", false, type, &links[1]);
    Join("carol", false, type, &links[2]);
    if (type == kTransportSessionSharing) Send(FrameKind::kDataBinary, Bytes(vzrelay_test::Header(DS_DATA_START)));
  }
  static vzrelay::HubOptions Options(bool metered) {
    vzrelay::HubOptions options;
    options.meter_sending = metered;
    options.clock = &clock;
    return options;
  }
  vzrelay::MemberId Join(const std::string& roster, bool presenter, uint8_t type, SinkLink* link) {
    vzrelay::JoinRequest join;
    join.session_type = type;
    join.session_id = "s";
    join.meet_id = "m";
    join.token = "t";
    join.roster_id = roster;
    join.presenter = presenter;
    const vzrelay::MemberId id = hub.Connect(link);
    hub.OnFrame(id, {FrameKind::kJoin, vzrelay::EncodeJoinRequest(join)});
    return id;
  }
  void Send(FrameKind kind, std::vector<uint8_t> payload) { hub.OnFrame(sender, {kind, std::move(payload)}); }

  // The budgets come back between messages: an honest sender's pace.
  static vz::FakeClock clock;
  SinkLink links[3];
  vzrelay::MeetingHub hub;
  vzrelay::MemberId sender = 0;
};
vz::FakeClock Meeting::clock{1000000};

template <typename Make>
void Run(benchmark::State& state, bool metered, uint8_t type, FrameKind kind, Make make) {
  Meeting meeting(metered, type);
  const std::vector<uint8_t> message = make(meeting);
  for (auto _ : state) {
    Meeting::clock.AdvanceMs(100);
    meeting.Send(kind, message);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ReadPointBlocks(benchmark::State& state) {
  Run(state, state.range(0) != 0, kTransportSessionSharing, FrameKind::kDataBinary,
      [](const Meeting&) { return BlocksRound(); });
}
void BM_ReadPointPointer(benchmark::State& state) {
  Run(state, state.range(0) != 0, kTransportSessionSharing, FrameKind::kDataBinary,
      [](const Meeting&) { return Pointer(); });
}
void BM_ReadPointRtp(benchmark::State& state) {
  // (The others subscribed to nothing: the role forwards it to no one.)
  Run(state, state.range(0) != 0, kTransportSessionVideo, FrameKind::kRtp,
      [](const Meeting& meeting) { return vzrelay_test::RtpRecord(meeting.links[0].ssrc, 1, 1200); });
}

// The shape alone, and protobuf's field-set parse of the same bytes.
void BM_ShapeOfBlocks(benchmark::State& state) {
  const std::vector<uint8_t> message = BlocksRound();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vzrelay::ShapeOf(kTransportSessionSharing, FrameKind::kDataBinary, message.data(), message.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
void BM_ProtobufFieldSetOfBlocks(benchmark::State& state) {
  const std::vector<uint8_t> message = BlocksRound();
  for (auto _ : state) {
    google::protobuf::UnknownFieldSet fields;
    benchmark::DoNotOptimize(fields.ParseFromArray(message.data(), static_cast<int>(message.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}

BENCHMARK(BM_ReadPointBlocks)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadPointPointer)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadPointRtp)->Arg(0)->Arg(1);
BENCHMARK(BM_ShapeOfBlocks);
BENCHMARK(BM_ProtobufFieldSetOfBlocks);

}  // namespace

BENCHMARK_MAIN();
