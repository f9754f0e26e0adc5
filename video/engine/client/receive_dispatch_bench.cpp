// Received RTP through the conference client to the sender's listen channel
// (a counting stand-in) with 2, 25 and 100 participants, beside the floor:
// the same SSRC found in a std::map under a std::mutex.
#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/run_loop.h"
#include "video/engine/client/fake_video_conference_testlib.h"
#include "video/engine/client/video_client_controller.h"
#include "platform/big_endian.h"

namespace {

// Every client callback is ignored here, so the benchmark times packet dispatch without any sink
// work.
class NoSink : public IVideoClientSink {
 public:
  void OnJoinVideoConference(int32_t) override {}
  void OnLeftVideoConference(int32_t, int32_t) override {}
  void OnVideoConfReconnecting() override {}
  void OnUserStateUpdated(const std::string&) override {}
  void OnUserEnter(const std::string&, int32_t) override {}
  void OnUserLeft(const std::string&) override {}
  void OnActiveSpeaker(const std::string&) override {}
  void OnSetSpotlightRoster(const std::string&) override {}
  void OnVCNetworkIndication(int32_t) override {}
  void OnVCStatusNotification(int32_t) override {}
  void OnVCErrorNotification(int32_t, int32_t) override {}
  void OnVCSendingProcess(VideoSendingProgress) override {}
  void OnVCConnectCamera(IVideoCapDevice*, int32_t) override {}
  void OnVCMyStatusChanged(int32_t) override {}
  void GetChiefSender() override {}
  void OnRenderBlocked(const std::string&, int32_t) override {}
  void OnVideoSizeChanged(const std::string&, int32_t, int32_t) override {}
};

// Joins a fake conference and adds `users` participants, each with SSRC 1000+i and one 1200-byte
// RTP packet carrying that SSRC. Each iteration then hands the next packet to OnReceiveRtpData,
// cycling through them in turn.
void BM_ClientReceiveDispatch(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  ScopedFakeConference fakes;
  NoSink sink;
  CVideoClientController client(&sink);
  AVSessionConfig join = MakeJoin("me");
  client.JoinVideoConference(&join, nullptr);
  // The join has to come first: OnReceiveRtpData drops every packet while the client has no
  // engine, and HandleSessionJoin is where the engine is made.
  client.OnSessionJoin(1, 1);  // on the owner thread: at once
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < users; ++i) {
    const std::string id = "user" + std::to_string(i);
    RosterRecord record = MakeRoster(id.c_str());
    client.AppRosterEnter(&record, 0);
    // The SSRC given to the server roster matches the one written into this participant's packet,
    // so each packet's lookup finds a participant.
    ServerRoster roster{id, 1, 0, 0, static_cast<uint32_t>(1000 + i)};
    client.OnServerRosterEnter(roster);
    client.RequestSourceVideo(id, 1, 0);
    packets.push_back(MakeRtp(static_cast<uint32_t>(1000 + i), 1200));
  }
  size_t next = 0;
  for (auto _ : state) {
    const auto& p = packets[next];
    client.OnReceiveRtpData(p.data(), static_cast<uint32_t>(p.size()));
    // The index wraps around the packet list; with 2 users the packets go 0, 1, 0, 1.
    next = next + 1 == packets.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientReceiveDispatch)->Arg(2)->Arg(25)->Arg(100);

// The floor: the SSRC read and looked up in an ordered map under a mutex,
// the packet handed to the same stand-in channel.
void BM_MapDispatchFloor(benchmark::State& state) {
  // This is the same workload without the client: the same SSRCs and packets, a plain ordered map,
  // and one mutex.
  const int users = static_cast<int>(state.range(0));
  std::mutex lock;
  std::map<uint32_t, FakeListenChannel*> channels;
  std::vector<std::unique_ptr<FakeListenChannel>> owned;
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < users; ++i) {
    owned.push_back(std::make_unique<FakeListenChannel>(1000 + i));
    channels[static_cast<uint32_t>(1000 + i)] = owned.back().get();
    packets.push_back(MakeRtp(static_cast<uint32_t>(1000 + i), 1200));
  }
  size_t next = 0;
  for (auto _ : state) {
    const auto& p = packets[next];
    // The RTP SSRC sits big-endian at bytes 8 to 11, read the same way the client's ReadSsrc does.
    const uint32_t ssrc = vz::Load32(p.data() + 8);
    // The lock is taken per packet, as the client takes its participants' lock on every received
    // packet.
    std::lock_guard<std::mutex> hold(lock);
    auto found = channels.find(ssrc);
    if (found != channels.end()) found->second->InputPacket(p.data(), static_cast<int32_t>(p.size()), 0, 0);
    next = next + 1 == packets.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapDispatchFloor)->Arg(2)->Arg(25)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
