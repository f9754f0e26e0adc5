// vzrelay as a process under members that take more than their share: late
// joiners that never read, a member that lies about what it took, idle
// connections by the hundred, a member that sends nothing, subscriptions
// without end. Each is played over the relay's real socket; the others must
// be served on, and the relay's memory stay bounded.
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "outside/vzwire/relay/meeting_hub.h"
#include "outside/vzwire/relay/presenter_frames_testlib.h"
#include "outside/vzwire/relay/raw_member_testlib.h"
#include "outside/vzwire/relay/relay_process_testlib.h"

namespace {

using vzrelay::Frame;
using vzrelay::FrameKind;
using namespace vzrelay_test;  // the raw member, the relay process and the messages they send

// The relay's memory and speed are checked only where they mean something (kUnsanitized):
// the sanitizers' shadow memory (and the quarantine of freed blocks) take
// hundreds of MiB, and their checks slow the relay several times.

// Bytes that wait in a socket's receive buffer, not read.
int Unread(RawClient& client) {
  int pending = 0;
  return ioctl(client.Socket().Fd(), FIONREAD, &pending) == 0 ? pending : 0;
}

bool StartPresenting(RawMember* presenter, uint16_t port) {
  return presenter->Join(port, PresenterJoin("alice")) &&
         Ask(*presenter, DS_DATA_START) == DS_CODE_SUCCESS;
}

// 200 late joiners that never read, with 62.5 MiB of caches kept: the
// replay's payloads are the kept ones, shared, so the joiners cost the
// relay little; and what the presenter sends meanwhile counts toward each
// one's backlog limit, so they are dropped there.
TEST(RelayFairShareTest, LateJoinersThatNeverReadShareTheReplayAndAreDroppedAtTheLimit) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--unmetered"}));  // unmetered: 100 MiB of caches at once
  RawMember presenter;
  ASSERT_TRUE(StartPresenting(&presenter, relay.Port()));
  constexpr int kCaches = 250;
  constexpr size_t kCacheBytes = 256u << 10;
  for (int i = 1; i <= kCaches; ++i) {
    ASSERT_TRUE(presenter.Send(Cache(static_cast<uint64_t>(i), 1, kCacheBytes))) << "cache " << i;
  }
  ASSERT_TRUE(presenter.Send(Block(1, 1, 1)));
  ASSERT_TRUE(presenter.Synced());
  const size_t before = ProcessKib(relay.Pid(), "VmRSS");

  constexpr int kJoiners = 200;
  std::vector<RawMember> joiners(kJoiners);
  for (int i = 0; i < kJoiners; ++i) {
    ASSERT_TRUE(joiners[i].Join(relay.Port(), PlainJoin("late-" + std::to_string(i)))) << "joiner " << i;
    ASSERT_TRUE(joiners[i].Send(Header(DS_DATA_JOIN))) << "joiner " << i;
  }
  // Each one's join answer waits in its socket: the relay queued its
  // replay in the same turn (what the kernel then takes of it depends on
  // its buffers, not on the relay).
  const uint64_t deadline = vz::MonotonicMs() + 60000;
  for (int i = 0; i < kJoiners; ++i) {
    while (Unread(joiners[i].client) == 0 && vz::MonotonicMs() < deadline) vz::SleepMs(10);
    ASSERT_GT(Unread(joiners[i].client), 0) << "the join of joiner " << i << " was not answered";
  }
  ASSERT_TRUE(presenter.Synced());
  const size_t with_joiners = ProcessKib(relay.Pid(), "VmRSS");
  std::printf("relay with %d caches of %zu KiB kept: VmRSS %zu KiB; with %d late joiners that never read: VmRSS %zu "
              "KiB, VmHWM %zu KiB\n",
              kCaches, kCacheBytes >> 10, before, kJoiners, with_joiners, ProcessKib(relay.Pid(), "VmHWM"));
  if (kUnsanitized) {
    EXPECT_LT(ProcessKib(relay.Pid(), "VmHWM"), 256u << 10);
    EXPECT_LT(with_joiners - std::min(with_joiners, before), 64u << 10) << "the joiners' replays are copies";
  }

  // The presenter goes on with 40 MiB of new caches: past the backlog limit
  // of every joiner that takes none of it.
  for (int i = 1; i <= 160; ++i) {
    ASSERT_TRUE(presenter.Send(Cache(static_cast<uint64_t>(i), 2, kCacheBytes))) << "new cache " << i;
  }
  ASSERT_TRUE(presenter.Synced());
  for (int i = 0; i < kJoiners; ++i) EXPECT_TRUE(joiners[i].client.WaitClosed(60000)) << "joiner " << i;
  // The presenter is still served: a late joiner that reads gets the latest.
  RawMember reader;
  ASSERT_TRUE(reader.Join(relay.Port(), PlainJoin("carol")));
  ASSERT_TRUE(reader.Send(Header(DS_DATA_JOIN)));
  DsData seen;
  ASSERT_TRUE(reader.Next(&seen));
  EXPECT_EQ(seen.type(), DS_DATA_JOIN);
  ASSERT_TRUE(reader.Next(&seen));
  ASSERT_EQ(seen.type(), DS_DATA_CREATE_CACHES);
  EXPECT_EQ(seen.caches(0).index(), 1u);
  EXPECT_EQ(seen.caches(0).pdu_id(), 2u);
  EXPECT_TRUE(relay.Stop());
}

// A member that never reads and says it took one byte more every second
// held the presenter 2.5 s at a time for as long as it stayed. Now it is
// found behind at once and holds no one: the honest attendee beside it
// gets the frames without long gaps. Once it reads, it gets the latest
// screen.
TEST(RelayFairShareTest, AMemberThatTakesAByteASecondDoesNotHoldThePresenter) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({}));
  RawMember presenter, honest, liar;
  ASSERT_TRUE(StartPresenting(&presenter, relay.Port()));
  ASSERT_TRUE(honest.Join(relay.Port(), PlainJoin("bob")));
  ASSERT_TRUE(honest.Send(Header(DS_DATA_JOIN)));
  ASSERT_TRUE(liar.Join(relay.Port(), PlainJoin("mallory")));
  ASSERT_TRUE(liar.Send(Header(DS_DATA_JOIN)));
  DsData seen;
  ASSERT_TRUE(honest.Next(&seen));  // its join answer

  constexpr uint64_t kFrames = 60;
  // The liar's count: one byte more every second (of the join confirm's 14).
  uint64_t said = 1;
  uint64_t next_count = vz::MonotonicMs();
  const Gaps gaps = GapsBeside(presenter, honest, kFrames, [&] {
    if (vz::MonotonicMs() < next_count) return true;
    next_count += 1000;
    return liar.client.Send(FrameKind::kConsumed, ConsumedCount(said++));
  });
  const uint64_t largest_gap = gaps.largest;
  std::printf("honest attendee beside a member that takes a byte a second: %zu frames in %.1f s, largest gap %llu ms\n",
              gaps.frames, gaps.seconds, static_cast<unsigned long long>(largest_gap));
  // About 300 ms here, up to a second beside busy loops under the address
  // sanitizer; still far below the 2.5 s a hold ran. That the member is
  // behind within the stall time is SenderHold's own test.
  EXPECT_LT(largest_gap, 1500u);

  // The liar reads now, saying truly what it took: it ends with the latest
  // screen, the last frame's block and its cache.
  vzrelay::FrameReader reader;
  uint64_t taken = 0, reported = 0;
  bool block_seen = false, cache_seen = false;
  const uint64_t catch_up = vz::MonotonicMs() + 60000;
  while (!(block_seen && cache_seen) && vz::MonotonicMs() < catch_up) {
    vz::PollItem item{liar.client.Socket().Fd(), vz::kPollReadable, 0};
    if (vz::PollDescriptors(&item, 1, 100) <= 0) continue;
    uint8_t buffer[65536];
    const vz::IoResult result = liar.client.Socket().Read(buffer, sizeof(buffer));
    ASSERT_EQ(result.status, vz::IoStatus::kOk) << "the liar was closed";
    reader.Append(buffer, result.bytes);
    Frame frame;
    while (reader.Next(&frame) == vzrelay::FrameReader::Result::kFrame) {
      taken += vzrelay::kFrameHeaderSize + frame.payload.size();
      DsData message;
      if (frame.kind != FrameKind::kDataBinary ||
          !message.ParseFromArray(frame.payload.data(), static_cast<int>(frame.payload.size()))) {
        continue;
      }
      if (message.type() == DS_DATA_CREATE_BLOCKS) {
        for (const DsBlock& block : message.blocks()) block_seen = block_seen || block.cache_pdu_id() == kFrames;
      } else if (message.type() == DS_DATA_CREATE_CACHES) {
        for (const DsCache& cache : message.caches()) cache_seen = cache_seen || cache.pdu_id() == kFrames;
      }
    }
    if (taken - reported >= 4096) {
      ASSERT_TRUE(liar.client.Send(FrameKind::kConsumed, ConsumedCount(taken))) << "a count of " << taken;
      reported = taken;
    }
  }
  EXPECT_TRUE(block_seen && cache_seen) << "the member that caught up did not get the latest screen";
  EXPECT_TRUE(relay.Stop());
}

// One meeting's 256 idle joined connections and hundreds of unjoined ones
// leave every other meeting joinable; the full meeting refuses a join
// with a code of its own.
TEST(RelayFairShareTest, AMeetingFullOfIdleConnectionsLeavesOtherMeetingsJoinable) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({}));
  std::vector<RawMember> hoard(256);
  for (size_t i = 0; i < hoard.size(); ++i) {
    ASSERT_TRUE(hoard[i].Join(relay.Port(), PlainJoin("idle-" + std::to_string(i), kVideo, "v-a", "meet-a")))
        << "idle member " << i;
  }
  RawMember one_more;
  EXPECT_FALSE(one_more.Join(relay.Port(), PlainJoin("idle-more", kVideo, "v-a", "meet-a")));
  EXPECT_EQ(one_more.refused, vzrelay::kRefusedMeetingFull);
  std::vector<RawClient> unjoined(300);
  for (size_t i = 0; i < unjoined.size(); ++i) ASSERT_TRUE(unjoined[i].Connect(relay.Port())) << "connection " << i;

  int joined = 0;
  std::vector<RawMember> honest(22);
  for (size_t i = 0; i < honest.size(); ++i) {
    if (honest[i].Join(relay.Port(), PlainJoin("honest-" + std::to_string(i), kVideo, "v-b", "meet-b"))) ++joined;
  }
  std::printf("honest joins into another meeting beside 256 idle joined and 300 unjoined connections: %d of %zu\n",
              joined, honest.size());
  EXPECT_EQ(joined, static_cast<int>(honest.size()));
  // The honest members hear each other.
  ASSERT_TRUE(honest[0].client.Send(FrameKind::kDataBinary, {1, 2, 3}));
  Frame frame;
  EXPECT_TRUE(honest[1].NextOfKind(FrameKind::kDataBinary, &frame));
  EXPECT_TRUE(relay.Stop());
}

// A joined member that sends nothing, not even its pings, is closed after
// the silence deadline; one that pings stays.
TEST(RelayFairShareTest, AJoinedMemberThatSendsNothingIsClosedAfterTheSilenceDeadline) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--silence-deadline", "2"}));
  RawMember silent, pinging;
  ASSERT_TRUE(silent.Join(relay.Port(), PlainJoin("silent", kVideo, "v-1")));
  const uint64_t joined = vz::MonotonicMs();
  ASSERT_TRUE(pinging.Join(relay.Port(), PlainJoin("pinging", kVideo, "v-1")));
  std::atomic<bool> closed{false};
  std::thread waiter([&] { closed = silent.client.WaitClosed(60000); });
  while (!closed && vz::MonotonicMs() < joined + 60000) {
    ASSERT_TRUE(pinging.Synced()) << "the member that pings was not answered after "
                                  << vz::MonotonicMs() - joined << " ms";
    vz::SleepMs(300);
  }
  waiter.join();
  EXPECT_TRUE(closed.load());
  EXPECT_GE(vz::MonotonicMs() - joined, 2000u) << "closed before the deadline";
  ASSERT_TRUE(pinging.Synced()) << "the member that pings was closed too";
  EXPECT_TRUE(relay.Stop());
}

// A subscribe request naming `count` roster ids of `size` bytes each.
std::vector<uint8_t> SubscribeRecord(const std::string& subscriber, int first, int count, size_t size) {
  AvData message = AvRequest(AV_SUBSCRIBE_VIDEO_REQUEST, subscriber);
  message.clear_client_version();
  for (int i = first; i < first + count; ++i) {
    AvRoster* roster = message.add_rosters();
    std::string id = std::to_string(i);
    id.resize(size, '#');
    roster->set_roster_id(id);
    roster->set_videotype(1);
  }
  return SignallingRecord(message);
}

// Subscriptions to roster ids that are not there, by the hundred thousand,
// and media subscriptions to two million SSRCs: bounded per member, and a
// subscription to a member present still works.
TEST(RelayFairShareTest, SubscriptionsAreBoundedPerMemberWhateverItAsks) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({}));
  RawMember subscriber;
  ASSERT_TRUE(subscriber.Join(relay.Port(), PlainJoin("sub", kVideo, "v-1")));
  ASSERT_TRUE(subscriber.Synced());
  const size_t before = ProcessKib(relay.Pid(), "VmRSS");
  constexpr int kPerRecord = 60, kRecords = 2000;
  constexpr size_t kIdBytes = 1000;
  std::vector<uint8_t> frames;
  for (int r = 0; r < kRecords; ++r) {
    const std::vector<uint8_t> record = SubscribeRecord("sub", r * kPerRecord, kPerRecord, kIdBytes);
    ASSERT_TRUE(vzrelay::AppendFrame(&frames, FrameKind::kCommand, record.data(), record.size())) << "record " << r;
    if (frames.size() > (4u << 20)) {
      ASSERT_TRUE(subscriber.client.WriteAll(frames)) << "up to record " << r;
      frames.clear();
    }
  }
  for (uint32_t ssrc = 1; ssrc <= 2000000; ++ssrc) {
    std::vector<uint8_t> payload;
    vzrelay::PutU32(&payload, ssrc);
    payload.push_back(1);
    vzrelay::AppendFrame(&frames, FrameKind::kSubscribe, payload.data(), payload.size());
    if (frames.size() > (4u << 20)) {
      ASSERT_TRUE(subscriber.client.WriteAll(frames)) << "up to ssrc " << ssrc;
      frames.clear();
    }
  }
  ASSERT_TRUE(subscriber.client.WriteAll(frames));
  ASSERT_TRUE(subscriber.Synced());
  const size_t after = ProcessKib(relay.Pid(), "VmRSS");
  std::printf("relay after %d subscriptions of %zu-byte roster ids and 2 million SSRC subscriptions: VmRSS %zu KiB "
              "(%zu before), VmHWM %zu KiB\n",
              kPerRecord * kRecords, kIdBytes, after, before, ProcessKib(relay.Pid(), "VmHWM"));
  if (kUnsanitized) {
    EXPECT_LT(after - std::min(after, before), 64u << 10);
  }

  // A member that comes is subscribed to still, and told so.
  RawMember bob;
  ASSERT_TRUE(bob.Join(relay.Port(), PlainJoin("bob", kVideo, "v-1")));
  AvData request = SubscribeRequest("", "bob");
  request.clear_client_version();
  request.clear_roster_id();
  ASSERT_TRUE(subscriber.Send(request));
  AvData told;
  while (bob.Next(AV_SUBSCRIBE_VIDEO_REQUEST, &told) && told.roster_id() != "sub") {
  }
  EXPECT_EQ(told.roster_id(), "sub") << "a subscription to a member present was refused";
  EXPECT_TRUE(relay.Stop());
}

// A member that reads everything but says it stays just full for 0.9 s
// (taking 4 KiB every quarter second, so it never stalls), then says it
// took everything and fills again, was never behind and held the presenter
// 0.9 s a time. Its holding time counts across such cycles now.
TEST(RelayFairShareTest, AMemberThatDrainsAMomentAndFillsAgainHoldsThePresenterOnlyBriefly) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({}));
  RawMember presenter, honest, liar;
  ASSERT_TRUE(StartPresenting(&presenter, relay.Port()));
  ASSERT_TRUE(honest.Join(relay.Port(), PlainJoin("bob")));
  ASSERT_TRUE(honest.Send(Header(DS_DATA_JOIN)));
  ASSERT_TRUE(liar.Join(relay.Port(), PlainJoin("mallory")));
  ASSERT_TRUE(liar.Send(Header(DS_DATA_JOIN)));
  DsData seen;
  ASSERT_TRUE(honest.Next(&seen));  // its join answer

  // The liar's count: what it read, the confirm included.
  uint64_t taken = vzrelay::kFrameHeaderSize + 8, said = 0;
  uint64_t cycle_start = vz::MonotonicMs(), next_step = cycle_start;
  vzrelay::FrameReader reader;
  const auto lie = [&]() {
    for (;;) {  // everything that came, read at once
      vz::PollItem item{liar.client.Socket().Fd(), vz::kPollReadable, 0};
      if (vz::PollDescriptors(&item, 1, 0) <= 0) break;
      uint8_t buffer[65536];
      const vz::IoResult result = liar.client.Socket().Read(buffer, sizeof(buffer));
      if (result.status != vz::IoStatus::kOk) return false;
      taken += result.bytes;
    }
    const uint64_t now = vz::MonotonicMs();
    if (now < next_step) return true;
    next_step = now + 250;
    if (now - cycle_start >= 900) {
      said = taken;  // everything, for a moment
      cycle_start = now;
    } else {
      said = std::min(taken, said + 4096);
    }
    return liar.client.Send(FrameKind::kConsumed, ConsumedCount(said));
  };
  const Gaps gaps = GapsBeside(presenter, honest, 80, lie);
  std::printf("honest attendee beside a member that stays just full 0.9 s at a time: largest gap %llu ms, %zu gaps "
              "over 0.5 s\n",
              static_cast<unsigned long long>(gaps.largest), gaps.over_half_second);
  // About 350 ms on an idle machine (the holding time, a frame's 100 ms);
  // generous for a loaded one, and below the 0.9 s the member held before.
  EXPECT_LT(gaps.largest, 700u);
  EXPECT_LE(gaps.over_half_second, 2u);
  EXPECT_TRUE(relay.Stop());
}

// An attendee writing 1 MiB text frames as fast as its socket takes them,
// which the relay passes to every other member: it used to be read a
// mebibyte a turn while each of the others was written a quarter of that,
// so the others' queues passed their limit and they were closed within a
// second, the presenter first. Its frames now wait in its own socket while
// those of them that take what they are sent have a mebibyte of them
// queued: the presenter and an honest attendee, both reading all they get,
// are served on with their usual gaps.
TEST(RelayFairShareTest, AnAttendeeWritingLargeFramesAsFastAsItCanIsHeldNotTheOthersClosed) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({}));
  RawMember presenter, honest, flooder;
  ASSERT_TRUE(StartPresenting(&presenter, relay.Port()));
  ASSERT_TRUE(honest.Join(relay.Port(), PlainJoin("bob")));
  ASSERT_TRUE(honest.Send(Header(DS_DATA_JOIN)));
  ASSERT_TRUE(flooder.Join(relay.Port(), PlainJoin("mallory")));
  ASSERT_TRUE(flooder.Send(Header(DS_DATA_JOIN)));
  DsData seen;
  ASSERT_TRUE(honest.Next(&seen));  // its join answer

  // The presenter's program reads all it is sent, as its writer writes.
  std::atomic<bool> done{false}, presenter_closed{false};
  std::thread presenter_reader([&] {
    Frame frame;
    bool ended = false;
    while (!done && !ended) presenter.client.Next(&frame, &ended, 50);
    presenter_closed = ended;
  });
  // The same run's baseline: the honest attendee's gaps without the flood.
  const Gaps baseline = GapsBeside(presenter, honest, 20, [&] { return !presenter_closed; });
  std::atomic<uint64_t> flooded{0};
  std::thread flood([&] {
    const std::vector<uint8_t> text(1u << 20, 'x');
    const std::vector<uint8_t> frame = vzrelay::MakeFrame(FrameKind::kDataUtf8, text.data(), text.size());
    size_t at = 0;
    while (!done) {
      const size_t written = flooder.client.WriteFor({frame.begin() + static_cast<ptrdiff_t>(at), frame.end()}, 50);
      flooded += written;
      at = (at + written) % frame.size();
    }
  });
  constexpr uint64_t kFrames = 40;
  const Gaps gaps = GapsBeside(presenter, honest, kFrames, [&] { return !presenter_closed; });
  done = true;
  flood.join();
  presenter_reader.join();
  std::printf("honest attendee beside an attendee flooding 1 MiB text frames: %zu frames in %.1f s, largest gap %llu "
              "ms (%llu ms not the writer's; %llu ms without the flood); %.1f MiB flooded\n",
              gaps.frames, gaps.seconds, static_cast<unsigned long long>(gaps.largest),
              static_cast<unsigned long long>(gaps.largest_not_the_writers),
              static_cast<unsigned long long>(baseline.largest_not_the_writers),
              static_cast<double>(flooded.load()) / (1 << 20));
  EXPECT_FALSE(presenter_closed) << "the presenter was closed";
  EXPECT_LT(gaps.largest_not_the_writers, 1500u);
  EXPECT_TRUE(presenter.Synced()) << "the presenter is not answered";
  EXPECT_TRUE(honest.Synced(120000)) << "the honest attendee is not answered";
  EXPECT_TRUE(relay.Stop());
}

// A frame of 8 MiB sent but for its last 4 KiB, then a byte every 2 s: each
// such connection pinned 8 MiB for as long as it trickled. Only whole
// frames count as heard now, a frame must arrive at a floor rate, and the
// frames in progress of one meeting are bounded, so two dozen of them pin
// little and are closed; the meeting's honest members are served on.
TEST(RelayFairShareTest, FramesThatNeverEndPinLittleMemoryAndTheirConnectionsClose) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--silence-deadline", "5"}));
  RawMember alice, bob;
  ASSERT_TRUE(alice.Join(relay.Port(), PlainJoin("alice", kVideo, "v-1")));
  ASSERT_TRUE(bob.Join(relay.Port(), PlainJoin("bob", kVideo, "v-1")));
  const size_t before = ProcessKib(relay.Pid(), "VmHWM");

  constexpr int kPinners = 24;
  std::vector<RawMember> pinners(kPinners);
  std::vector<uint8_t> almost(vzrelay::kFrameHeaderSize + vzrelay::kMaxDataPayload - 4096, 0x5A);
  vzrelay::WriteFrameHeader(almost.data(), FrameKind::kDataBinary, vzrelay::kMaxDataPayload);
  for (int i = 0; i < kPinners; ++i) {
    ASSERT_TRUE(pinners[i].Join(relay.Port(), PlainJoin("pin-" + std::to_string(i), kVideo, "v-1"))) << i;
    pinners[i].client.WriteFor(almost, 2000);
    // alice and bob ping as the transport does: on a loaded machine the
    // pinners' writes take longer than the silence deadline.
    ASSERT_TRUE(alice.Synced()) << "alice was not answered after pinner " << i;
    ASSERT_TRUE(bob.Synced()) << "bob was not answered after pinner " << i;
  }
  // An honest member's large frame passes while they hold the meeting's
  // bound: the oldest frames in progress give way, not the newest.
  const std::vector<uint8_t> large(4u << 20, 0x33);
  ASSERT_TRUE(bob.client.Send(FrameKind::kDataBinary, large));
  Frame passed;
  ASSERT_TRUE(alice.NextOfKind(FrameKind::kDataBinary, &passed)) << "an honest member's large frame was refused";
  EXPECT_EQ(passed.payload.size(), large.size());
  // A byte every 2 s from each, while alice and bob ping each other.
  std::vector<bool> closed(kPinners, false);
  const uint64_t start = vz::MonotonicMs();
  uint64_t next_trickle = start;
  int closed_count = 0;
  while (closed_count < kPinners && vz::MonotonicMs() < start + 60000) {
    if (vz::MonotonicMs() >= next_trickle) {
      next_trickle += 2000;
      for (int i = 0; i < kPinners; ++i) {
        if (!closed[i]) pinners[i].client.WriteFor({0x5A}, 100);
      }
    }
    ASSERT_TRUE(alice.Synced()) << "alice was not answered, " << closed_count << " connections closed so far";
    ASSERT_TRUE(bob.Synced()) << "bob was not answered, " << closed_count << " connections closed so far";
    for (int i = 0; i < kPinners; ++i) {
      if (closed[i]) continue;
      vzrelay::Frame frame;
      bool ended = false;
      pinners[i].client.Next(&frame, &ended, 1);
      if (ended) {
        closed[i] = true;
        ++closed_count;
      }
    }
    vz::SleepMs(100);
  }
  const size_t peak = ProcessKib(relay.Pid(), "VmHWM");
  std::printf("relay with %d frames of 8 MiB that never end: VmHWM %zu KiB before, %zu KiB after; %d closed in %.1f s\n",
              kPinners, before, peak, closed_count, static_cast<double>(vz::MonotonicMs() - start) / 1000.0);
  EXPECT_EQ(closed_count, kPinners) << "connections whose frames never end stay open";
  if (kUnsanitized) {
    // 64 MiB of frames in progress in one meeting, and what each connection
    // may hold besides; 24 x 8 MiB without the bound.
    EXPECT_LT(peak - std::min(peak, before), 128u << 10) << "the frames in progress are not bounded";
  }
  ASSERT_TRUE(bob.client.Send(FrameKind::kDataBinary, {1, 2, 3}));
  Frame frame;
  EXPECT_TRUE(alice.NextOfKind(FrameKind::kDataBinary, &frame));
  EXPECT_TRUE(relay.Stop());
}

}  // namespace
