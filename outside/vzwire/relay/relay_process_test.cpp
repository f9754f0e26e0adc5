// vzrelay as a process, with the transport library as the system loads it.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_stream.h"
#include "contracts/vz_transport_wrapper.h"
#include "common/transport_records.h"
#include "outside/vzwire/relay/raw_member_testlib.h"
#include "outside/vzwire/relay/relay_process_testlib.h"
#include "outside/vzwire/recording_sink_testlib.h"
#include "outside/vzwire/transport_peer_testlib.h"

namespace {

using vzrelay_test::PlainJoin;
using vzrelay_test::RawMember;
using vzrelay_test::RelayProcess;
using vzwire_test::RecordingSink;
using vzwire_test::SessionRecord;
using vzwire_test::SharingPayload;

// A member through the transport library, of a sharing session unless told.
struct Peer : vzwire_test::TransportPeer {
  // The session type defaults to sharing. The video tests pass kTransportSessionVideo and pair it
  // with Video() join records instead of Sharing() ones.
  explicit Peer(uint8_t type = kTransportSessionSharing) : TransportPeer(type) {}
};

// Every sharing member built here joins meeting "meet-1" with DS "ds-1", so all of them land in
// one session. The token goes out as "VDS meet-1:" plus `token`, and `presenter` becomes 1 or 0.
// The default "tok" is used only against relays started without a --meeting secret.
SessionRecord Sharing(uint16_t port, const std::string& roster, bool presenter, const std::string& token = "tok") {
  SessionRecord record;
  record.ServerAddr("127.0.0.1").TcpPort(port).MeetId("meet-1").DSId("ds-1").RosterId(roster)
      .Token("VDS meet-1:" + token).IsPresenter(presenter ? 1 : 0);
  return record;
}

// The presenter sends 300 binary payloads with six commands among them. The viewer must get every
// payload byte for byte in send order, and every command in order.
TEST(RelayProcessTest, TwoMembersExchangeCommandsAndDataByteExactInOrder) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--unmetered"}));  // unmetered: hundreds of large commands at once
  Peer a, b;
  ASSERT_TRUE(a.Join(Sharing(relay.Port(), "alice", true)));
  ASSERT_TRUE(b.Join(Sharing(relay.Port(), "bob", false)));

  std::vector<std::string> sent;
  for (int i = 0; i < 300; ++i) {
    // Sizes step by 997 modulo 70000, from 1 to 70000 bytes. For example, payload 0 is 1 byte,
    // payload 1 is 998 bytes, and payload 71 is 1 + 70787 % 70000 = 788 bytes. The fill (i * 31 +
    // j) & 0xFF differs per payload, so a swapped or shifted payload fails the comparison.
    std::string payload(static_cast<size_t>(1 + i * 997 % 70000), '\0');
    for (size_t j = 0; j < payload.size(); ++j) payload[j] = static_cast<char>((i * 31 + j) & 0xFF);
    sent.push_back(SharingPayload(payload));
    ASSERT_EQ(a.wrapper.SendDataBinary(sent.back()), 1) << "payload " << i;
    // A command follows payloads 0, 50, …, 250, six in all. That is why six commands are awaited
    // below, and why command k carries k * 50 as its second byte.
    if (i % 50 == 0) {
      CByteStream command(nullptr, 64, false);
      const uint8_t message[] = {0x08, static_cast<uint8_t>(i)};
      ASSERT_TRUE(WriteCommandRecord(&command, message, 2)) << "command after payload " << i;
      ASSERT_EQ(a.wrapper.SendCommandData(&command), 1) << "command after payload " << i;
    }
  }
  // The 30 s allows for about 10 MB in all: 300 payloads of roughly 35 KB on average.
  ASSERT_TRUE(b.sink.WaitFor("binary", sent.size(), 30000));
  const auto received = b.sink.Events("binary");
  ASSERT_EQ(received.size(), sent.size());
  // ASSERT_EQ stops at the first mismatch and names its index, so one bad payload does not flood
  // the log with 300 failures.
  for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(received[i].bytes, sent[i]) << "payload " << i;
  ASSERT_TRUE(b.sink.WaitFor("command", 6));
  const auto commands = b.sink.Events("command");
  for (size_t i = 0; i < commands.size(); ++i) {
    // The expected record is rebuilt from the same two bytes. For i = 5, static_cast<char>(250)
    // wraps to a negative char but holds the same byte as the uint8_t 250 that was sent.
    const std::vector<uint8_t> record = vzrelay_test::CommandRecord(std::string("\x08", 1) + static_cast<char>(i * 50));
    EXPECT_EQ(commands[i].bytes, std::string(record.begin(), record.end())) << "command " << i;
  }
  EXPECT_TRUE(relay.Stop());
}

TEST(RelayProcessTest, WrongTokenIsRefusedWithAClearError) {
  RelayProcess relay;
  // The meeting "meet-1" now takes only the token "secret", so the default "tok" and the "guess"
  // below are refused.
  ASSERT_TRUE(relay.Start({"--meeting", "meet-1=secret"}));
  Peer mallory;
  // This calls the wrapper's Join directly rather than Peer::Join, because Join returns 1 here
  // even though the join fails. The refusal arrives later as a leave event, with 1 in `a` and 401
  // in `b`.
  ASSERT_EQ(mallory.wrapper.Join(Sharing(relay.Port(), "mallory", false, "guess").Data(), nullptr, &mallory.sink), 1);
  ASSERT_TRUE(mallory.sink.WaitFor("leave"));
  EXPECT_EQ(mallory.sink.Events("leave")[0].a, 1);
  EXPECT_EQ(mallory.sink.Events("leave")[0].b, 401);

  // The refusal as the relay words it.
  RawMember raw;
  // A raw member sees the relay's own refusal text, which the transport library reduces to the
  // codes checked above.
  vzrelay::JoinRequest join = PlainJoin("");
  join.token = "VDS meet-1:guess";
  ASSERT_FALSE(raw.Join(relay.Port(), join));
  EXPECT_EQ(raw.refusal, "wrong token for sharing session ds-1");
  EXPECT_TRUE(raw.client.WaitClosed());

  // After the refusals, a member with the right token still joins, so the refused attempts left
  // the meeting usable.
  Peer alice;
  EXPECT_TRUE(alice.Join(Sharing(relay.Port(), "alice", true, "secret")));
}

TEST(RelayProcessTest, KilledRelayGivesReconnectingAndARestartANewJoinConfirm) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({}));
  // The port is kept because the restarted relay must listen on the same one for the transport's
  // reconnection to reach it.
  const uint16_t port = relay.Port();
  Peer a;
  ASSERT_TRUE(a.Join(Sharing(port, "alice", true)));
  relay.Kill();
  ASSERT_TRUE(a.sink.WaitFor("reconnecting"));
  // While the relay is gone, sending returns 0 rather than queuing the payload.
  EXPECT_EQ(a.wrapper.SendDataBinary(SharingPayload("while away")), 0);
  ASSERT_TRUE(relay.Start({}, port));
  // The second confirm is the rejoin, since the first came from the original join. The long
  // timeout leaves room for the transport's own retry schedule.
  ASSERT_TRUE(a.sink.WaitFor("confirm", 2, 20000));
  Peer b;
  ASSERT_TRUE(b.Join(Sharing(port, "bob", false)));
  ASSERT_EQ(a.wrapper.SendDataBinary(SharingPayload("back")), 1);
  ASSERT_TRUE(b.sink.WaitFor("binary"));
  EXPECT_EQ(b.sink.Events("binary")[0].bytes, SharingPayload("back"));
}

// Each malformed stream comes from a fresh raw member, which the relay must close. The two library
// members keep exchanging data in both directions and never report reconnecting.
TEST(RelayProcessTest, HostileFramesCloseThatMemberOnly) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({}));
  Peer a, b;
  ASSERT_TRUE(a.Join(Sharing(relay.Port(), "alice", true)));
  ASSERT_TRUE(b.Join(Sharing(relay.Port(), "bob", false)));
  using vzrelay::FrameKind;
  using vzrelay_test::RawFrame;
  // The first frame announces the largest possible length. The last is a kind that only the server
  // sends.
  const std::vector<std::vector<uint8_t>> hostile = {
      RawFrame(FrameKind::kDataBinary, 0xFFFFFFFF, {1, 2, 3}),
      RawFrame(static_cast<FrameKind>(0x7F01), 1, {0}),  // an unknown kind
      RawFrame(FrameKind::kDataBinary, 100, {1, 2, 3}),  // 100 bytes announced, 3 sent, then the end
      RawFrame(FrameKind::kJoinConfirm, 8, {0, 0, 0, 1, 0, 0, 0, 1}),  // a frame only the server sends
  };
  // `round` labels the traces and also counts the payloads each library member should have
  // received once that round's exchange is through.
  size_t round = 0;
  for (const auto& bytes : hostile) {
    SCOPED_TRACE(round);
    RawMember raw;
    ASSERT_TRUE(raw.Join(relay.Port(), PlainJoin("mallory")));
    ASSERT_TRUE(raw.client.WriteAll(bytes));
    // Ending the write side makes the truncated frame (100 bytes announced, 3 sent) end early
    // instead of leaving the relay waiting for the rest.
    raw.client.ShutdownWrite();
    EXPECT_TRUE(raw.client.WaitClosed());
    // The session goes on for the others, in both directions.
    const std::string text = "after " + std::to_string(round);
    ASSERT_EQ(a.wrapper.SendDataBinary(SharingPayload(text)), 1);
    ASSERT_EQ(b.wrapper.SendDataBinary(SharingPayload(text)), 1);
    ++round;
    // These waits come after every hostile member, so each round proves the session still carries
    // data both ways.
    ASSERT_TRUE(b.sink.WaitFor("binary", round));
    ASSERT_TRUE(a.sink.WaitFor("binary", round));
    EXPECT_EQ(b.sink.Events("binary").back().bytes, SharingPayload(text));
  }
  // No reconnecting event means the library members' own connections were never disturbed by the
  // hostile ones.
  EXPECT_EQ(a.sink.Count("reconnecting"), 0u);
  EXPECT_EQ(b.sink.Count("reconnecting"), 0u);
  EXPECT_TRUE(relay.Stop());
}

}  // namespace

namespace {

// Video members all join meeting "meet-v" with the plain token "tok"; unlike Sharing(), no DS id
// or presenter flag is set.
SessionRecord Video(uint16_t port, const std::string& roster) {
  SessionRecord record;
  record.ServerAddr("127.0.0.1").TcpPort(port).MeetId("meet-v").RosterId(roster).Token("tok");
  return record;
}

// `count` RTP packets of the sender's stream, numbered from 0.
void SendRtpRun(Peer& sender, int count) {
  // The sender's SSRC is the `a` of its first confirm event, so the sender must have joined before
  // this call.
  const auto ssrc = static_cast<uint32_t>(sender.sink.Events("confirm")[0].a);
  CByteStream stream(nullptr, 2048, false);
  for (int i = 0; i < count; ++i) {
    // The stream is reused and cleared for each packet, so each SendRtpData carries exactly one
    // record.
    stream.Clear();
    // Sequence numbers run from 0 to count - 1, and every packet is 1200 bytes, which later tests
    // rely on when they order or count arrivals.
    const std::vector<uint8_t> packet = vzrelay_test::RtpPacket(ssrc, static_cast<uint16_t>(i), 1200);
    ASSERT_TRUE(WriteRtpRecord(&stream, 1, packet.data(), static_cast<uint32_t>(packet.size()))) << "packet " << i;
    ASSERT_EQ(sender.wrapper.SendRtpData(&stream), 1) << "packet " << i;
  }
}

TEST(RelayProcessTest, InjectedLossIsMeasuredAndReportedOnTheTransportsThread) {
  RelayProcess relay;
  // A fixed seed makes the injected drops the same on every run, so the bounds below do not flake.
  ASSERT_TRUE(relay.Start({"--loss", "0.3", "--seed", "5"}));
  Peer a(kTransportSessionVideo), b(kTransportSessionVideo);
  ASSERT_TRUE(a.Join(Video(relay.Port(), "alice")));
  ASSERT_TRUE(b.Join(Video(relay.Port(), "bob")));
  ASSERT_TRUE(vzwire_test::SubscribeVideo(b.wrapper, "bob", "alice", a.sink));  // the server forwards only then
  ASSERT_NO_FATAL_FAILURE(SendRtpRun(a, 500));
  // Some arrive, not all; the receiver's next report says how many were lost.
  ASSERT_TRUE(b.sink.WaitFor("rtp", 250));
  ASSERT_TRUE(b.sink.WaitUntil([](const auto&, const auto& adjustments) {
    for (const auto& adjustment : adjustments) {
      // The reported loss must fall within 0.1 of the injected 0.3.
      if (adjustment.lossrate > 0.2f && adjustment.lossrate < 0.4f) return true;
    }
    return false;
  }));
  // Strictly fewer than 500 received shows that loss really happened.
  EXPECT_LT(b.sink.Count("rtp"), 500u);
  bool sender_counted = false;
  ASSERT_TRUE(a.sink.WaitUntil([&](const auto&, const auto& adjustments) {
    for (const auto& adjustment : adjustments) {
      // Callbacks must come from the transport's own thread. A failure here names the loss value
      // of the offending adjustment.
      EXPECT_NE(adjustment.thread, std::this_thread::get_id())
          << "an adjustment of loss " << adjustment.lossrate << " came on the test's thread";
      // What went out counts in the sent-and-received rate (bits/s).
      sender_counted = sender_counted || adjustment.totalbw > 8 * 500 * 1200 / 2;
    }
    return sender_counted;
  }));
}

// The relay is stopped while a member sends until its queue grows (the
// kernel's buffers take megabytes first); once the relay goes on, the
// queue empties. Each report is waited for as it comes, however slowly the
// relay forwards.
TEST(RelayProcessTest, SendBacklogFollowsTheRealQueue) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--unmetered"}));  // unmetered: MiB binary payloads in a video session
  Peer a(kTransportSessionVideo), b(kTransportSessionVideo);
  ASSERT_TRUE(a.Join(Video(relay.Port(), "alice")));
  ASSERT_TRUE(b.Join(Video(relay.Port(), "bob")));
  // SIGSTOP freezes the relay, so it reads nothing and the sender's queue can only grow.
  ASSERT_EQ(::kill(relay.Pid(), SIGSTOP), 0);
  // Going on whatever happens below (a stopped relay would not end).
  struct GoesOn {
    int pid;
    // SIGCONT to a process that is already running does nothing, so this second signal after the
    // explicit one is harmless.
    ~GoesOn() { ::kill(pid, SIGCONT); }
  } goes_on{relay.Pid()};
  // A queue that grew is reported...
  const auto grown = [](const std::vector<vzwire_test::SinkEvent>& events, size_t* at) {
    for (size_t i = 0; i < events.size(); ++i) {
      // A backlog report whose `a` exceeds 16000 counts as growth. Its index is recorded so that
      // the emptying is searched for only after it.
      if (events[i].name == "backlog" && events[i].a > 16000) {
        *at = i;
        return true;
      }
    }
    return false;
  };
  // This is shared by reference between the two lambdas below, and `grown` sets it when it finds
  // the growth.
  size_t grown_at = 0;
  const auto reported_growth = [&](int timeout_ms) {
    return a.sink.WaitUntil([&](const auto& events, const auto&) { return grown(events, &grown_at); }, timeout_ms);
  };
  // A MiB at a time until the growth is reported, within the transport's
  // queue limit (16 MiB).
  const std::string chunk(1u << 20, 'x');
  size_t sent = 0;
  // Each turn sends one MiB, then waits up to 200 ms for a growth report. The cap of 12 chunks
  // keeps the total under the 16 MiB queue limit, so no send is refused.
  while (sent < 12 && !reported_growth(200)) {
    ASSERT_EQ(a.wrapper.SendDataBinary(chunk), 1) << "chunk " << sent;
    ++sent;
  }
  // After the last chunk the report may come slowly, hence the long wait.
  ASSERT_TRUE(reported_growth(120000)) << "no growth reported after " << sent << " MiB";
  // ...and so is its emptying, once the relay reads again.
  ASSERT_EQ(::kill(relay.Pid(), SIGCONT), 0);
  ASSERT_TRUE(a.sink.WaitUntil([&](const auto& events, const auto&) {
    // Starting at grown_at means a zero backlog reported before the relay was stopped cannot pass.
    for (size_t i = grown_at; i < events.size(); ++i) {
      if (events[i].name == "backlog" && events[i].a == 0) return true;
    }
    return false;
  }, 120000));
  // The viewer gets every chunk, so nothing was lost while the relay was frozen.
  ASSERT_TRUE(b.sink.WaitFor("binary", sent, 120000));
}

}  // namespace

namespace {

TEST(RelayProcessTest, ACutAfterSecondsGivesReconnectingThenANewConfirm) {
  RelayProcess relay;
  // Every connection is cut one second after the first join and stays refused for one second.
  ASSERT_TRUE(relay.Start({"--cut-after", "1", "--cut-for", "1"}));
  Peer a(kTransportSessionVideo);
  ASSERT_TRUE(a.Join(Video(relay.Port(), "alice")));
  ASSERT_TRUE(a.sink.WaitFor("reconnecting", 1, 10000));
  // A second confirm is the rejoin after the cut ends.
  ASSERT_TRUE(a.sink.WaitFor("confirm", 2, 15000));
  EXPECT_EQ(a.sink.Events("confirm")[1].a, a.sink.Events("confirm")[0].a);  // the same SSRC again
  EXPECT_TRUE(relay.Stop());
}

TEST(RelayProcessTest, ACutCountsFromTheJoinOfTheMemberItIsFor) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--cut-after", "1", "--cut-for", "1", "--cut-roster", "bob"}));
  // A slow start: longer than the cut's delay passes before bob joins.
  const uint64_t until = vz::MonotonicMs() + 2500;
  while (vz::MonotonicMs() < until) vz::PollDescriptors(nullptr, 0, static_cast<int>(until - vz::MonotonicMs()));
  Peer a(kTransportSessionVideo), b(kTransportSessionVideo);
  ASSERT_TRUE(a.Join(Video(relay.Port(), "alice")));
  ASSERT_TRUE(b.Join(Video(relay.Port(), "bob")));
  // This is taken after the join completes, a little after the relay starts counting, so the
  // elapsed time checked below can fall slightly short of the full second. Hence the 900 ms bound.
  const uint64_t joined = vz::MonotonicMs();
  ASSERT_TRUE(b.sink.WaitFor("reconnecting", 1, 15000));
  EXPECT_GE(vz::MonotonicMs() - joined, 900u);  // not before its time either
  ASSERT_TRUE(b.sink.WaitFor("confirm", 2, 15000));
  // The member outside the cut roster is never cut.
  EXPECT_EQ(a.sink.Count("reconnecting"), 0u);
  EXPECT_TRUE(relay.Stop());
}

// What vzrelay prints and how it ends, for arguments it does not take.
struct Outcome {
  std::string output;  // standard output and error
  // This stays -1 when the child cannot be started.
  int code = -1;
};

// The command runs through sh so that `arguments` splits on spaces and standard error is merged
// into the output.
Outcome RunRelay(const std::string& arguments) {
  vz::PipedChild child;
  Outcome outcome;
  if (!child.Start("/bin/sh", {"sh", "-c", std::string(VZ_RELAY_BINARY) + " " + arguments + " 2>&1"}, {})) {
    return outcome;
  }
  char c = 0;
  bool ended = false;
  while (outcome.output.size() < 8192 && child.ReadExactly(&c, 1, 10000, &ended)) outcome.output.push_back(c);
  child.Wait(10000, &outcome.code);
  return outcome;
}

TEST(RelayProcessTest, UnknownOptionsAreNamedAndHelpPrintsTheUsage) {
  // An unknown option exits with 2 wherever it stands. "--bogus 5" shows that a value after it
  // changes nothing.
  for (const std::string arguments : {"--bogus", "--port 0 --bogus", "--bogus 5"}) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = RunRelay(arguments);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.output.find("unknown option --bogus"), std::string::npos) << outcome.output;
  }
  // An option that needs a value, given last with none, also exits with 2.
  const Outcome missing = RunRelay("--port");
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.output.find("--port needs a value"), std::string::npos) << missing.output;
  // Help exits with 0 even after another option, and its usage lists the fault and deadline
  // options.
  for (const std::string arguments : {"--help", "-h", "--port 0 --help"}) {
    SCOPED_TRACE(arguments);
    const Outcome help = RunRelay(arguments);
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.output.find("usage: vzrelay [options]"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--cut-after S"), std::string::npos);
    EXPECT_NE(help.output.find("--join-deadline S"), std::string::npos);
  }
}

TEST(RelayProcessTest, ACutOfOneRosterLeavesTheOtherMembersJoined) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--cut-after", "1", "--cut-for", "1", "--cut-roster", "bob"}));
  Peer a(kTransportSessionVideo), b(kTransportSessionVideo);
  ASSERT_TRUE(a.Join(Video(relay.Port(), "alice")));
  ASSERT_TRUE(b.Join(Video(relay.Port(), "bob")));
  ASSERT_TRUE(b.sink.WaitFor("reconnecting", 1, 10000));
  ASSERT_TRUE(b.sink.WaitFor("confirm", 2, 15000));
  // alice was never cut and still hears bob after his return.
  ASSERT_EQ(b.wrapper.SendDataBinary(std::string("back")), 1);
  ASSERT_TRUE(a.sink.WaitFor("binary", 1, 10000));
  EXPECT_EQ(a.sink.Count("reconnecting"), 0u);
  // One confirm means the member outside the cut roster never had to rejoin.
  EXPECT_EQ(a.sink.Count("confirm"), 1u);
  EXPECT_TRUE(relay.Stop());
}

}  // namespace

namespace {

TEST(RelayProcessTest, AMemberThatStopsReadingIsDroppedAloneAndTheOthersGetEverything) {
  RelayProcess relay;
  ASSERT_TRUE(relay.Start({"--max-backlog", "8388614", "--unmetered"}));  // unmetered: as above
  Peer a(kTransportSessionVideo), b(kTransportSessionVideo);
  ASSERT_TRUE(a.Join(Video(relay.Port(), "alice")));
  ASSERT_TRUE(b.Join(Video(relay.Port(), "bob")));
  RawMember stalled;
  vzrelay::JoinRequest join = PlainJoin("", vzrelay_test::kVideo, "meet-v", "meet-v");
  join.token = "tok";  // the video members' own
  // This member joins with the video members' token and then never reads anything.
  ASSERT_TRUE(stalled.Join(relay.Port(), join));
  // 48 MB while the stalled member reads nothing: far past its backlog and
  // the kernel's buffers.
  const std::string payload(1u << 20, 'p');
  // Each payload is awaited before the next is sent, so the reading member keeps pace while the
  // stalled one falls ever further behind.
  for (int i = 0; i < 48; ++i) {
    ASSERT_EQ(a.wrapper.SendDataBinary(payload), 1) << "payload " << i;
    ASSERT_TRUE(b.sink.WaitFor("binary", static_cast<size_t>(i + 1), 30000)) << "payload " << i;
  }
  EXPECT_EQ(b.sink.Count("binary"), 48u);
  // The relay drops the stalled member once its backlog passes the limit, and its socket then
  // closes.
  EXPECT_TRUE(stalled.client.WaitClosed());  // what it had got, then the end
  // The reverse direction still works after the drop.
  ASSERT_EQ(b.wrapper.SendDataBinary(std::string("still here")), 1);
  ASSERT_TRUE(a.sink.WaitFor("binary"));
  // Neither library member reconnected, so only the stalled member was affected.
  EXPECT_EQ(a.sink.Count("reconnecting") + b.sink.Count("reconnecting"), 0u);
}

}  // namespace

namespace {

// The RTP sequence numbers b received, in arrival order.
std::vector<int> SequencesReceived(RecordingSink& sink) {
  std::vector<int> sequences;
  for (const auto& event : sink.Events("rtp")) {
    // Each event's bytes are an RTP record as sent, and RtpRecordSequence reads its sequence
    // number from them.
    sequences.push_back(vzrelay_test::RtpRecordSequence(reinterpret_cast<const uint8_t*>(event.bytes.data())));
  }
  return sequences;
}

TEST(RelayProcessTest, JitterKeepsTheOrderAndReorderingBreaksIt) {
  for (const bool reorder : {false, true}) {
    SCOPED_TRACE(reorder ? "reordering" : "jitter only");
    RelayProcess relay;
    // With jitter alone, packets are delayed but must still arrive in order. Adding reordering at
    // 0.2 must break that order.
    std::vector<std::string> args = {"--delay-ms", "5", "--jitter-ms", "20", "--seed", "2"};
    if (reorder) args.insert(args.end(), {"--reorder", "0.2"});
    ASSERT_TRUE(relay.Start(args));
    Peer a(kTransportSessionVideo), b(kTransportSessionVideo);
    ASSERT_TRUE(a.Join(Video(relay.Port(), "alice")));
    ASSERT_TRUE(b.Join(Video(relay.Port(), "bob")));
    ASSERT_TRUE(vzwire_test::SubscribeVideo(b.wrapper, "bob", "alice", a.sink));
    ASSERT_NO_FATAL_FAILURE(SendRtpRun(a, 200));
    // All 200 are awaited because these faults delay packets but drop none.
    ASSERT_TRUE(b.sink.WaitFor("rtp", 200));  // delayed, none lost
    const std::vector<int> sequences = SequencesReceived(b.sink);
    int out_of_order = 0;
    // This counts each place where a sequence is lower than the one before it. For example, 0, 1,
    // 3, 2, 4 counts 1.
    for (size_t i = 1; i < sequences.size(); ++i) out_of_order += sequences[i] < sequences[i - 1] ? 1 : 0;
    if (reorder) {
      EXPECT_GT(out_of_order, 0);
    } else {
      EXPECT_EQ(out_of_order, 0);
    }
  }
}

}  // namespace
