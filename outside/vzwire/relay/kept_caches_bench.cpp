// What a presenter's cache message costs the relay's thread after it
// replaced caches 1, 1,000 and 1,000,000 times: a meeting hub with the
// sharing role, a presenter and an attendee that takes all it is sent, and
// one cache message after another, each replacing a kept cache. An honest
// busy screen replaces tiles all meeting long, so the cost must stay flat.
// Rows: the cache index cycles over a few indices (a flood on five), and
// over the whole range an attendee keeps, with tiles large enough that the
// cache budget lets the oldest go on every message.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/vzwire/relay/meeting_hub.h"
#include "outside/vzwire/relay/plain_join_testlib.h"
#include "outside/vzwire/relay/relay_messages_testlib.h"
#include "outside/vzwire/relay/relay_roles.h"
#include "outside/vzwire/relay/sharing_server_role.h"

namespace {

using vzrelay::FrameKind;

// A link that takes every frame at once (its queue stays empty).
class TakingLink : public vzrelay::IMemberLink {
 public:
  bool Deliver(FrameKind /*kind*/, const uint8_t* /*payload*/, size_t /*size*/) override { return true; }
  bool DeliverShared(FrameKind /*kind*/, const vzrelay::SharedPayload& /*payload*/) override { return true; }
  size_t Backlog() const override { return 0; }
  void Close(const char* /*why*/) override {}
};

vzrelay::Frame FrameOf(FrameKind kind, const std::string& bytes) {
  return {kind, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

class Meeting {
 public:
  Meeting() : hub_(vzrelay::HubOptions{}) {
    vzrelay::InstallRelayRoles(hub_);
    presenter_ = Join(presenter_link_, "alice", true);
    attendee_ = Join(attendee_link_, "bob", false);
    hub_.OnFrame(presenter_, FrameOf(FrameKind::kDataBinary,
                                     vzrelay_test::Header(DS_DATA_START).SerializeAsString()));
    hub_.OnFrame(attendee_, FrameOf(FrameKind::kDataBinary,
                                    vzrelay_test::Header(DS_DATA_JOIN).SerializeAsString()));
  }
  // A cache message replacing the cache of `index` (a new PDU id each time).
  void Replace(uint64_t index, const std::string& tile) {
    DsData message = vzrelay_test::Header(DS_DATA_CREATE_CACHES);
    vzrelay_test::AddCache(&message, index, ++pdu_id_, tile);
    hub_.OnFrame(presenter_, FrameOf(FrameKind::kDataBinary, message.SerializeAsString()));
  }

 private:
  vzrelay::MemberId Join(TakingLink& link, const std::string& roster, bool presenter) {
    return vzrelay_test::JoinInProcess(hub_, &link, vzrelay_test::PlainJoin(roster, vzrelay_test::kSharing, "ds-1",
                                                                            "meet-1", presenter));
  }

  vzrelay::MeetingHub hub_;
  TakingLink presenter_link_, attendee_link_;
  vzrelay::MemberId presenter_ = 0, attendee_ = 0;
  uint64_t pdu_id_ = 0;
};

// Args: replacements made before the timing, the indices cycled over, the
// tile's bytes. The timing is of further replacements (as many as the
// iterations, a few thousand: the state moves little from where it was).
void BM_CacheMessageAfterReplacements(benchmark::State& state) {
  const uint64_t before = static_cast<uint64_t>(state.range(0));
  const uint64_t indices = static_cast<uint64_t>(state.range(1));
  const std::string tile(static_cast<size_t>(state.range(2)), 't');
  constexpr uint64_t kFirstIndex = 20;  // the presenter's tile range starts here
  Meeting meeting;
  uint64_t next = 0;
  for (uint64_t i = 0; i < before; ++i) meeting.Replace(kFirstIndex + next++ % indices, tile);
  for (auto _ : state) meeting.Replace(kFirstIndex + next++ % indices, tile);
  state.counters["replaced_before"] = static_cast<double>(before);
}

// Five indices of 1 KiB tiles (kept bytes far below the budget), and the
// whole tile range of 16 KiB tiles (about 78 MiB: past the budget, so the
// oldest are let go as the newest come).
constexpr int64_t kTileRange = vzrelay::kKeptCacheIndexEnd - 20;
BENCHMARK(BM_CacheMessageAfterReplacements)
    ->ArgNames({"before", "indices", "bytes"})
    ->Args({1, 5, 1024})
    ->Args({1000, 5, 1024})
    ->Args({30000, 5, 1024})
    ->Args({1000000, 5, 1024})
    ->Args({1, kTileRange, 16384})
    ->Args({1000, kTileRange, 16384})
    ->Args({1000000, kTileRange, 16384})
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
