#include "sharing/transport/ds_tp_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/budgeted_log.h"
#include "common/log_capture_testlib.h"
#include "dsdef.pb.h"
#include "platform/run_loop.h"
#include "sharing/protocol/ds_bytes_testlib.h"
#include "sharing/transport/fake_media_transport_testlib.h"

namespace {

using ds_test::FakeMediaTransport;
using ds_test::Header;
using ds_test::Hex;

// What reaches the engine, in order, with the thread it ran on.
class RecordingSink : public IDSTpSink {
 public:
  int32_t OnTPStatusNotification(int32_t status) override {
    Note("status " + std::to_string(status));
    if (on_status) on_status(status);
    return 1;
  }
  int32_t OnTPErrorNotification(int32_t code, int32_t code_type) override {
    Note("error " + std::to_string(code) + " " + std::to_string(code_type));
    if (on_error) on_error();
    return 1;
  }
  int32_t OnDSTpSharingInfo(SharingInfo* info) override {
    return Note("sharing_info " + std::to_string(info->MonitorCount));
  }
  int32_t OnDSTpMouseInfo(CMouseEntry* mouse) override { return Note("mouse " + std::to_string(mouse->X)); }
  int32_t OnDSTpCaches(CCacheEntry** list, int32_t count) override {
    std::string text = "caches";
    for (int32_t i = 0; i < count; ++i) text += " " + std::to_string(list[i]->Index);
    return Note(text);
  }
  int32_t OnDSTpBlocks(CKeyframeEntry** list, int32_t count) override {
    return Note("blocks " + std::to_string(count) + " " + std::to_string(list[0]->Position));
  }
  int32_t OnDSTpRequestCaches(CKeyframeEntry** list, int32_t count) override {
    return Note("request " + std::to_string(count) + " " + std::to_string(list[0]->CacheIndex));
  }
  int32_t OnDSTpSendBacklog(int32_t value) override { return Note("backlog " + std::to_string(value)); }
  int32_t OnDSTpCommand(DSCommandRecord* command) override {
    return Note("command " + std::to_string(command->Type) + " " + std::to_string(command->MouseX));
  }
  int32_t OnDSTpWebBinary(CVZBinaryData* data) override {
    web_bytes.assign(reinterpret_cast<const char*>(data->data()), data->length());
    return Note("web " + std::to_string(data->length()));
  }

  int32_t Note(const std::string& call) {
    calls.push_back(call);
    threads.push_back(std::this_thread::get_id());
    return 1;
  }

  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  std::string web_bytes;
  std::function<void(int32_t)> on_status;
  std::function<void()> on_error;
};

std::string WithCode(unsigned char code, unsigned char type) { return Hex("50") + char(code) + Header(type); }

class DsTpControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeMediaTransport::Next() = &fake_;
    std::char_traits<char16_t>::copy(config_.RosterId, u"roster-1", 9);
    std::char_traits<char16_t>::copy(config_.DSId, ds_test::kDsId, 5);
    std::char_traits<char16_t>::copy(config_.Token, u"VDS m:secret-token", 19);
    config_.IsPresenter = 1;
  }
  void TearDown() override {
    if (tp_ != nullptr) DSReleaseTpInstance(tp_);
    loop_.RunUntilIdle();
    FakeMediaTransport::Next() = nullptr;
  }

  IDSTp* Create(const TransportLibraryLoader& loader = FakeMediaTransport::Loader()) {
    loader_ = loader;
    DsTpOptions options;
    options.loader = &loader_;
    options.guids = &ds_test::FixedGuid;
    options.clock = &clock_;
    // The fake calls back while the test's thread, the engine's, waits for
    // it, so nothing could drain the receive gate in between.
    options.receive_wait_ms = receive_wait_ms_;
    tp_ = DSCreateTpInstance(&sink_, options);
    return tp_;
  }
  // Connected and joined; the START (or JOIN) it sent is forgotten.
  void Join() {
    ASSERT_NE(Create(), nullptr);
    ASSERT_EQ(tp_->DSConnect(&config_, nullptr), 1);
    fake_.OnTransportThread([](IMediaTransportSink* s) { s->OnJoinSessionConfirm(0); });
    std::lock_guard<std::mutex> lock(fake_.mutex);
    fake_.sent.clear();
  }
  void Release() {
    DSReleaseTpInstance(tp_);
    tp_ = nullptr;
  }
  std::vector<std::string> Lines(const std::string& text) { return log_.Matching(text); }

  vz::LogLineCapture log_;  // first: bound before, and restored after, everything else
  vz::FakeClock clock_{1000};
  vz::RunLoop loop_{clock_};  // the engine thread's loop
  FakeMediaTransport fake_;
  TransportLibraryLoader loader_{};
  RecordingSink sink_;
  DSSessionConfig config_{};
  IDSTp* tp_ = nullptr;
  uint32_t receive_wait_ms_ = 0;
};

// A member's command as vzrelay relays it (stamped with its sender); the
// mouse x tags it, since the recording sink notes the type and the x.
std::string MemberCommand(const std::string& from, int32_t type, int64_t tag, int32_t annotation_type = 0,
                          int32_t mouse_type = DSMouseMove) {
  DsData message;
  message.set_type(DS_DATA_COMMAND);
  message.set_sequence(ds_test::kFixedSequence);
  DsCommand* command = message.mutable_command();
  command->set_type(static_cast<uint64_t>(type));
  command->set_src_roster_id(from);
  command->set_dst_roster_id("roster-1");
  command->mutable_mouse_event()->set_type(static_cast<uint64_t>(mouse_type));
  command->mutable_mouse_event()->set_monitor_id(1);
  command->mutable_mouse_event()->mutable_point()->set_x(tag);
  if (annotation_type != 0) {
    DsAnnotationEvent* annotation = command->mutable_annotation_event();
    annotation->set_type(static_cast<uint64_t>(annotation_type));
    annotation->set_monitor_id(1);
    DsPoint* point = annotation->add_points();
    point->set_x(tag);
    point->set_y(1);
  }
  return message.SerializeAsString();
}

size_t CountCalls(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

TEST_F(DsTpControllerTest, ConnectCompletesTheConfigItHandsToTheTransport) {
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(fake_.session_type, kTransportSessionSharing);
  ASSERT_EQ(tp_->DSConnect(&config_, nullptr), 1);
  EXPECT_EQ(std::u16string(fake_.joined.ApplicationName), u"Velzar-DS");
  EXPECT_EQ(std::u16string(fake_.joined.JoinParameters), u"sessionid=roster-1");
  EXPECT_EQ(std::u16string(fake_.joined.RosterId), u"roster-1");
  EXPECT_NE(fake_.proxy_given, nullptr);  // a zero-filled entry stands for none
  EXPECT_EQ(fake_.proxy.HttpProxy, 0);
  EXPECT_EQ(fake_.filter->GetSessionType(), kTransportSessionSharing);
  // The caller's record is not changed.
  EXPECT_EQ(config_.ApplicationName[0], u'\0');
}

TEST_F(DsTpControllerTest, ConnectKeepsAGivenNameAndTheLongestRosterIdFits) {
  ASSERT_NE(Create(), nullptr);
  std::char_traits<char16_t>::copy(config_.ApplicationName, u"Other", 6);
  const std::u16string roster(127, u'r');
  std::char_traits<char16_t>::copy(config_.RosterId, roster.c_str(), 128);
  NetworkProxyEntry proxy{};
  proxy.HttpsProxy = 1;
  proxy.Port = 8080;
  ASSERT_EQ(tp_->DSConnect(&config_, &proxy), 1);
  EXPECT_EQ(std::u16string(fake_.joined.ApplicationName), u"Other");
  EXPECT_EQ(std::u16string(fake_.joined.JoinParameters), u"sessionid=" + roster);
  EXPECT_EQ(fake_.proxy.Port, 8080);
}

TEST_F(DsTpControllerTest, ConnectFailsWithoutConfigTransportOrJoin) {
  ASSERT_NE(Create(FakeMediaTransport::MissingLibrary()), nullptr);
  EXPECT_EQ(tp_->DSConnect(&config_, nullptr), 0);
  EXPECT_EQ(Lines("Join failed, it is already joined.").size(), 1u);
  EXPECT_EQ(tp_->DSConnect(nullptr, nullptr), 0);
  Release();

  ASSERT_NE(Create(), nullptr);
  fake_.join_result = 0;
  EXPECT_EQ(tp_->DSConnect(&config_, nullptr), 0);
}

TEST_F(DsTpControllerTest, JoinConfirmSendsStartAndTheAnswerGivesStatusTwoOnTheEngineThread) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(tp_->DSConnect(&config_, nullptr), 1);
  fake_.OnTransportThread([](IMediaTransportSink* s) { s->OnJoinSessionConfirm(0); });
  EXPECT_EQ(fake_.Sent(), std::vector<std::string>{Header(10)});  // START, header only

  fake_.Receive(Header(10));  // the server's answer, code 0
  EXPECT_TRUE(sink_.calls.empty());  // nothing runs on the transport's thread
  loop_.RunUntilIdle();
  ASSERT_EQ(sink_.calls, std::vector<std::string>{"status 2"});
  EXPECT_EQ(sink_.threads[0], std::this_thread::get_id());
}

TEST_F(DsTpControllerTest, AnAttendeeJoinsAndARefusedJoinIsAnError) {
  config_.IsPresenter = 0;
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(tp_->DSConnect(&config_, nullptr), 1);
  fake_.OnTransportThread([](IMediaTransportSink* s) { s->OnJoinSessionConfirm(0); });
  EXPECT_EQ(fake_.Sent(), std::vector<std::string>{Header(30)});  // JOIN
  fake_.Receive(WithCode(50, 30));
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, std::vector<std::string>{"error 50 50"});
  // The error disconnected first: LEAVE sent, transport left and released.
  EXPECT_EQ(fake_.Sent().back(), Header(40));
  EXPECT_EQ(fake_.leaves, 1);
  EXPECT_EQ(fake_.released, 1);
}

TEST_F(DsTpControllerTest, ServerDisconnectEndsTheSessionOrReportsItsCode) {
  Join();
  fake_.Receive(WithCode(80, 120));
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, std::vector<std::string>{"status 4"});
  EXPECT_EQ(fake_.leaves, 0);

  fake_.Receive(WithCode(30, 120));
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"status 4", "error 30 50"}));
  EXPECT_EQ(fake_.Sent(), std::vector<std::string>{Header(20)});  // STOP, before leaving
  EXPECT_EQ(fake_.leaves, 1);
}

TEST_F(DsTpControllerTest, TransportLeavingDisconnectsThenReportsItsValues) {
  Join();
  fake_.OnTransportThread([](IMediaTransportSink* s) { s->OnLeaveSessionConfirm(5, 7); });
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, std::vector<std::string>{"error 5 7"});
  // Still joined when the error ran, so STOP was handed over.
  EXPECT_EQ(fake_.Sent(), std::vector<std::string>{Header(20)});
  EXPECT_EQ(fake_.released, 1);
}

TEST_F(DsTpControllerTest, ReconnectingReportsStatusOneAndTheNextConfirmStartsAgain) {
  Join();
  fake_.OnTransportThread([](IMediaTransportSink* s) {
    s->OnSessionReconnecting(3, 0);
    s->OnJoinSessionConfirm(0);
  });
  EXPECT_EQ(fake_.Sent(), std::vector<std::string>{Header(10)});
  fake_.Receive(Header(10));
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"status 1", "status 2"}));
}

TEST_F(DsTpControllerTest, SendsOnlyWhileJoinedAndCountsWhatTheTransportTook) {
  ASSERT_NE(Create(), nullptr);
  ASSERT_EQ(tp_->DSConnect(&config_, nullptr), 1);
  EXPECT_EQ(tp_->DSRequestKeyFrame(), 0);  // before the join confirm
  auto* controller = static_cast<CDSTpController*>(tp_);
  EXPECT_EQ(controller->TotalSentForTesting(), 0u);

  fake_.OnTransportThread([](IMediaTransportSink* s) { s->OnJoinSessionConfirm(0); });
  EXPECT_EQ(tp_->DSRequestKeyFrame(), 1);
  EXPECT_EQ(fake_.Sent().back(), Header(90));
  EXPECT_EQ(controller->TotalSentForTesting(), 2 * Header(10).size());

  fake_.send_result = 0;  // the transport refuses: a failure, not counted
  EXPECT_EQ(tp_->DSRequestKeyFrame(), 0);
  EXPECT_EQ(controller->TotalSentForTesting(), 2 * Header(10).size());
  fake_.send_result = 1;

  EXPECT_EQ(tp_->DSSendCaches(nullptr, 0), 1);  // nothing to send
  EXPECT_EQ(fake_.Sent().size(), 3u);

  tp_->DSDisconnect();
  const size_t sent = fake_.Sent().size();
  CMouseEntry mouse;
  EXPECT_EQ(tp_->DSSendMouseInfo(&mouse), 0);
  EXPECT_EQ(fake_.Sent().size(), sent);
}

TEST_F(DsTpControllerTest, WebBinaryGoesOutUnchangedAsText) {
  Join();
  CVZBinaryData data("\x01\x02raw", 5);
  EXPECT_EQ(tp_->DSSendWebBinary(&data), 1);
  ASSERT_EQ(fake_.text_sent.size(), 1u);
  EXPECT_EQ(fake_.text_sent[0], std::string("\x01\x02raw", 5));
}

TEST_F(DsTpControllerTest, SendersBuildTheirMessages) {
  Join();
  CMouseEntry mouse;
  mouse.MonitorId = 1;
  mouse.X = -5;
  mouse.Y = 10;
  mouse.Width = mouse.Height = 32;
  mouse.HotspotX = 3;
  mouse.HotspotY = 4;
  mouse.CacheIndex = 2;
  mouse.CachePduId = 11;
  EXPECT_EQ(tp_->DSSendMouseInfo(&mouse), 1);
  EXPECT_EQ(fake_.Sent().back(), Header(80) + ds_test::kMouseInfoField);

  auto cursor = std::make_unique<CKeyframeEntry>();
  cursor->CacheIndex = 2;
  cursor->CachePduId = 11;
  cursor->Rect = {-5, 10, 27, 42};
  CKeyframeEntry* request[] = {cursor.get()};
  EXPECT_EQ(tp_->DSRequestCaches(request, 1), 1);
  EXPECT_EQ(fake_.Sent().back(), Header(100) + ds_test::kCursorRequestField);
}

TEST_F(DsTpControllerTest, ReceivedPartsReachTheEngineInOrder) {
  config_.IsPresenter = 0;  // a presenter's take no screen records from members
  Join();
  fake_.Receive(Header(60) + ds_test::kCommandField + ds_test::kBlockField + ds_test::kMouseInfoField +
                ds_test::kCachesFields + ds_test::kSharingInfoField);
  fake_.Receive(Header(100) + ds_test::kCursorRequestField + ds_test::kCachesFields);
  fake_.OnTransportThread([](IMediaTransportSink* s) { s->OnSendBacklog(20000); });
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"sharing_info 2", "caches 21 3", "mouse -5", "blocks 1 20304",
                                                   "command 100 -3", "caches 21 3", "request 1 2", "backlog 20000"}));
  for (size_t i = 0; i < sink_.threads.size(); ++i) {
    EXPECT_EQ(sink_.threads[i], std::this_thread::get_id()) << "call " << i;
  }
}

// Every message sent moves the backlog (up when queued, down when the server
// takes it); only its crossings of the capture's limit reach the engine's
// thread, each waking it.
TEST_F(DsTpControllerTest, OnlyBacklogsCrossingTheCapturesLimitReachTheEngine) {
  Join();
  fake_.OnTransportThread([](IMediaTransportSink* s) {
    for (uint32_t value : {300u, 0u, kCaptureBacklogLimit, 20000u, 17000u, 9000u, 0u, 16001u})
      s->OnSendBacklog(value);
  });
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"backlog 20000", "backlog 9000", "backlog 16001"}));
}

TEST_F(DsTpControllerTest, AWebAttendeeGetsCommandsAsRawBytes) {
  config_.IsPresenter = 0;
  config_.IsWebAttendee = 1;
  Join();
  const std::string command = Header(110) + ds_test::kCommandField;
  fake_.Receive(command);
  fake_.Receive(WithCode(60, 110));  // with a code: dropped
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, std::vector<std::string>{"web " + std::to_string(command.size())});
  EXPECT_EQ(sink_.web_bytes, command);
}

TEST_F(DsTpControllerTest, ReleasingFromInsideTheStatusCallbackDropsTheRestCleanly) {
  Join();
  sink_.on_status = [this](int32_t) { Release(); };
  fake_.Receive(Header(10));
  fake_.Receive(Header(50) + ds_test::kCachesFields);  // queued behind, never delivered
  fake_.Receive(Header(110) + ds_test::kCommandField);
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, std::vector<std::string>{"status 2"});
  EXPECT_EQ(fake_.Sent(), std::vector<std::string>{Header(20)});  // STOP on release
  EXPECT_EQ(fake_.released, 1);
}

TEST_F(DsTpControllerTest, ReleasingWithQueuedMessagesFreesThem) {
  Join();
  for (int i = 0; i < 100; ++i) {
    fake_.Receive(Header(60) + ds_test::kCommandField + ds_test::kBlockField + ds_test::kMouseInfoField +
                  ds_test::kCachesFields + ds_test::kSharingInfoField);
  }
  Release();  // the sanitizer build's leak check holds the records to account
  loop_.RunUntilIdle();
  EXPECT_TRUE(sink_.calls.empty());
}

TEST_F(DsTpControllerTest, ReleasingFromInsideTheErrorCallbackIsClean) {
  Join();
  // The engine's error handling stops the session, as the client does.
  sink_.on_error = [this] { Release(); };
  fake_.Receive(WithCode(30, 120));
  fake_.Receive(Header(50) + ds_test::kCachesFields);
  loop_.RunUntilIdle();
  EXPECT_EQ(sink_.calls, std::vector<std::string>{"error 30 50"});
  EXPECT_EQ(tp_, nullptr);
  EXPECT_EQ(fake_.released, 1);
}

TEST_F(DsTpControllerTest, FilterLeavesTheTransportAloneAndLogsAdjustmentsEvery10Seconds) {
  Join();
  IMediaTransportFilter* filter = fake_.filter;
  int32_t out = 99;
  EXPECT_EQ(filter->Filter(1, 2, &out, 4), 0);
  EXPECT_EQ(out, 0);
  out = 99;
  EXPECT_EQ(filter->QueryValue(kTransportQueryMaxSendBandwidth, &out), 0);
  EXPECT_EQ(out, 99);
  EXPECT_EQ(filter->NotifyFlag(1), 0);
  for (int second = 0; second < 25; ++second) {
    filter->OnAdjustment(2, 500000, 3, 0.25f, 40, 900000);
    clock_.AdvanceMs(1000);
  }
  // At 0, 10 and 20 s, to the log and to the collect channel each.
  const auto lines = Lines("state=2,bandwidth=500000,jitter=3,lossrate=0.2500,rtt=40,totalbw=900000");
  EXPECT_EQ(lines.size(), 6u);
}

TEST_F(DsTpControllerTest, ThroughputIsLoggedOnceMoreThanFiveSecondsPassed) {
  Join();  // START: the first send starts the clock
  std::string big(1000, 'x');
  auto cache = std::make_unique<CCacheEntry>(21);
  cache->SetSlot(0, DS_CACHE_JPEG, big.data(), static_cast<uint32_t>(big.size()));
  CCacheEntry* list[] = {cache.get()};
  clock_.AdvanceMs(5000);
  EXPECT_EQ(tp_->DSSendCaches(list, 1), 1);  // not more than 5 s yet
  EXPECT_TRUE(Lines("total sent data size").empty());
  clock_.AdvanceMs(1);
  EXPECT_EQ(tp_->DSSendCaches(list, 1), 1);
  EXPECT_EQ(Lines("total sent data size [2K] diff(2K) (0K)/second").size(), 2u);  // log and collect
}

TEST_F(DsTpControllerTest, TheTokenNeverReachesTheLog) {
  Join();
  Release();
  EXPECT_EQ(Lines("Roster [roster-1] Token:").size(), 1u);
  EXPECT_TRUE(Lines("secret-token").empty());
}

// Attendees' commands flooded a presenter whose one transport thread, which
// also writes the screen, waited at the receive gate for the UI to take each:
// every attendee's picture stopped. Now the presenter's reading never waits,
// three members flooding together get no more than their budgets, their
// pointers wait merged, and an honest member's stroke among them passes.
TEST_F(DsTpControllerTest, APresentersReadingNeverWaitsAndFloodingMembersPassOnlyTheirBudgets) {
  receive_wait_ms_ = 600000;  // a wait would outlast the test
  Join();
  const std::vector<std::string> hostile{"mallory", "trudy", "eve"};
  std::vector<std::string> flood;
  for (int i = 0; i < 1000; ++i) {
    for (const std::string& member : hostile) {
      flood.push_back(MemberCommand(member, 40, 1000 + i));                         // a click without control
      flood.push_back(MemberCommand(member, DSCommandAnnotation, 2000 + i, DSAnnotationPointer));
      flood.push_back(MemberCommand(member, DSCommandAnnotation, 5000 + i, DSAnnotationErase));
    }
    if (i == 500) flood.push_back(MemberCommand("bob", DSCommandAnnotation, 7, DSAnnotationRectangle));
  }
  // All of it on the transport's thread while the engine's thread handles
  // nothing: it returns only because nothing waits.
  fake_.OnTransportThread([&](IMediaTransportSink* s) {
    for (const std::string& bytes : flood) {
      s->OnReceiveDataBinary(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }
  });
  loop_.RunUntilIdle();
  const vz::RateLimit eraser = DsAttendeeKindRowOf(DsAttendeeKind::kEraser).budget;
  size_t clicks = 0, erasers = 0, pointers = 0;
  for (const std::string& call : sink_.calls) {
    clicks += call.rfind("command 40 1", 0) == 0;
    erasers += call.rfind("command 30 5", 0) == 0;
    pointers += call.rfind("command 30 2", 0) == 0;
  }
  EXPECT_EQ(clicks, hostile.size());  // one each, for the UI to answer with a stop
  EXPECT_EQ(erasers, hostile.size() * eraser.burst);
  // The latest pointer of each, however many came while they waited.
  EXPECT_EQ(CountCalls(sink_.calls, "command 30 2999"), hostile.size());
  EXPECT_EQ(pointers, hostile.size());
  EXPECT_EQ(CountCalls(sink_.calls, "command 30 7"), 1u);  // the honest stroke
  // The drops are logged within a budget.
  EXPECT_LE(Lines("eraser event from member").size(), vz::kBudgetedLogBurst);
}

// Input passes only from the member this presenter gave control (its grant
// goes out through the same connection), its held clicks a few at a time; a
// member's spent budget outlives the presenter's reconnection, and comes
// back with time.
TEST_F(DsTpControllerTest, InputPassesOnlyFromTheMemberGivenControlAndBudgetsOutliveAReconnection) {
  Join();
  const auto clicks_from = [&](const std::string& member, int count) {
    sink_.calls.clear();
    for (int i = 0; i < count; ++i) fake_.Receive(MemberCommand(member, 40, 1));
    loop_.RunUntilIdle();
    return CountCalls(sink_.calls, "command 40 1");
  };
  EXPECT_EQ(clicks_from("mallory", 50), 1u);
  DSCommandRecord grant{};
  std::char_traits<char16_t>::copy(grant.SrcRosterId, u"roster-1", 9);
  std::char_traits<char16_t>::copy(grant.DstRosterId, u"bob", 4);
  grant.Type = DSCommandGiveControl;
  ASSERT_EQ(tp_->DSSendCommand(&grant), 1);
  EXPECT_EQ(clicks_from("bob", 50), 50u);
  EXPECT_EQ(clicks_from("mallory", 50), 0u);  // its one a second is spent
  // A held click keeps the UI thread a tenth of a second: a few at a time.
  sink_.calls.clear();
  for (int i = 0; i < 50; ++i) fake_.Receive(MemberCommand("bob", 40, 1, 0, DSMouseLeftClick));
  loop_.RunUntilIdle();
  EXPECT_EQ(CountCalls(sink_.calls, "command 40 1"), DsAttendeeKindRowOf(DsAttendeeKind::kRemoteHeldClick).budget.burst);

  fake_.OnTransportThread([](IMediaTransportSink* s) {
    s->OnSessionReconnecting(1, 0);
    s->OnJoinSessionConfirm(0);
  });
  loop_.RunUntilIdle();
  EXPECT_EQ(clicks_from("mallory", 50), 0u);
  clock_.AdvanceMs(DsAttendeeKindRowOf(DsAttendeeKind::kRefusedInput).budget.refill_ms);
  EXPECT_EQ(clicks_from("mallory", 50), 1u);

  DSCommandRecord stop = grant;
  stop.Type = DSCommandStopControl;
  ASSERT_EQ(tp_->DSSendCommand(&stop), 1);
  EXPECT_EQ(clicks_from("bob", 50), 1u);

  // Given control again: every held or double click has the held click's
  // budget (each with it refilled first).
  ASSERT_EQ(tp_->DSSendCommand(&grant), 1);
  const vz::RateLimit held = DsAttendeeKindRowOf(DsAttendeeKind::kRemoteHeldClick).budget;
  for (const int32_t type : {DSMouseLeftClick, DSMouseRightClickHeld, DSMouseDoubleClick, DSMouseDoubleClick2}) {
    clock_.AdvanceMs(held.burst * held.refill_ms);
    sink_.calls.clear();
    for (int i = 0; i < 50; ++i) fake_.Receive(MemberCommand("bob", 40, 1, 0, type));
    loop_.RunUntilIdle();
    EXPECT_EQ(CountCalls(sink_.calls, "command 40 1"), held.burst) << "mouse type " << type;
  }
  // The presenter answers a click from a member without control with a
  // stop addressed to that member: control stays with its holder.
  DSCommandRecord stop_other = grant;
  std::char_traits<char16_t>::copy(stop_other.DstRosterId, u"mallory", 8);
  stop_other.Type = DSCommandStopControl;
  ASSERT_EQ(tp_->DSSendCommand(&stop_other), 1);
  clock_.AdvanceMs(1000);
  EXPECT_EQ(clicks_from("bob", 20), 20u) << "a stop to another member took control from its holder";
}

// While the presenter's engine thread is behind, members' commands are
// dropped, never waited for; the server's answers still pass.
TEST_F(DsTpControllerTest, WhileThePresentersEngineIsBehindMembersCommandsAreDroppedNotWaitedFor) {
  receive_wait_ms_ = 600000;
  Join();
  fake_.OnTransportThread([](IMediaTransportSink* s) {
    for (int member = 0; member < 100; ++member) {
      for (int i = 0; i < 40; ++i) {
        const std::string bytes =
            MemberCommand("m" + std::to_string(member), DSCommandAnnotation, 3, DSAnnotationRectangle);
        s->OnReceiveDataBinary(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
      }
    }
    const std::string answer = Header(10);
    s->OnReceiveDataBinary(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<uint32_t>(answer.size()));
  });
  loop_.RunUntilIdle();
  const size_t passed = CountCalls(sink_.calls, "command 30 3");
  EXPECT_GT(passed, 0u);
  EXPECT_LT(passed, 4000u / 4);  // within every budget, but past what may wait
  EXPECT_EQ(sink_.calls.back(), "status 2");
  EXPECT_FALSE(Lines("the presenter's engine thread is behind").empty());

  // Waiting pointers count too: roster ids claimed by the thousand, a
  // pointer each, fill no more than what may wait.
  fake_.OnTransportThread([](IMediaTransportSink* s) {
    for (int member = 0; member < 4000; ++member) {
      const std::string bytes = MemberCommand("c" + std::to_string(member), DSCommandAnnotation, 4, DSAnnotationPointer);
      s->OnReceiveDataBinary(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }
  });
  loop_.RunUntilIdle();
  EXPECT_LT(CountCalls(sink_.calls, "command 30 4"), 4000u / 4);
}

// Members flooding within their budgets, some under roster ids claimed
// afresh each second (each with budgets of its own), kept the waiting space
// that all members shared full, and an honest member's strokes and eraser
// steps were dropped. Each member now holds at most its share of it: every
// one of the honest member's events arrives, in order.
TEST_F(DsTpControllerTest, MembersFloodingTogetherNeverCrowdOutAnHonestMembersStrokes) {
  receive_wait_ms_ = 600000;
  Join();
  const std::vector<std::string> hostile{"mallory", "trudy", "eve", "oscar", "sybil", "wendy"};
  const vz::RateLimit eraser = DsAttendeeKindRowOf(DsAttendeeKind::kEraser).budget;
  const vz::RateLimit shapes = DsAttendeeKindRowOf(DsAttendeeKind::kAnnotation).budget;
  const uint32_t eraser_a_second = 1000 / eraser.refill_ms;
  const uint32_t shapes_a_second = 1000 / shapes.refill_ms;
  constexpr int kSeconds = 20;
  constexpr int kHonestTag = 100000;
  std::vector<std::string> honest_sent;
  for (int second = 0; second < kSeconds; ++second) {
    std::vector<std::string> flooding = hostile;
    for (const std::string& member : hostile) flooding.push_back(member + "-" + std::to_string(second));
    // A second of every flooding member's budgets, the honest member's two
    // strokes and two eraser steps among them; the engine's thread handles
    // what waits only once the second's messages were read.
    fake_.OnTransportThread([&](IMediaTransportSink* s) {
      const auto receive = [s](const std::string& bytes) {
        s->OnReceiveDataBinary(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
      };
      for (uint32_t i = 0; i < eraser_a_second; ++i) {
        for (const std::string& member : flooding) {
          receive(MemberCommand(member, DSCommandAnnotation, 5, DSAnnotationErase));
          if (i < shapes_a_second) receive(MemberCommand(member, DSCommandAnnotation, 3, DSAnnotationRectangle));
        }
        if (i % (eraser_a_second / 4) == eraser_a_second / 8) {
          const int tag = kHonestTag + static_cast<int>(honest_sent.size());
          const int type = honest_sent.size() % 2 == 0 ? DSAnnotationStroke : DSAnnotationErase;
          receive(MemberCommand("bob", DSCommandAnnotation, tag, type));
          honest_sent.push_back("command 30 " + std::to_string(tag));
        }
      }
    });
    loop_.RunUntilIdle();
    clock_.AdvanceMs(1000);
  }
  std::vector<std::string> honest_arrived;
  const std::string annotation = "command 30 ";
  for (const std::string& call : sink_.calls) {
    if (call.rfind(annotation, 0) == 0 && std::stoi(call.substr(annotation.size())) >= kHonestTag) {
      honest_arrived.push_back(call);
    }
  }
  ASSERT_EQ(honest_sent.size(), 4u * kSeconds);
  EXPECT_EQ(honest_arrived, honest_sent);
  EXPECT_GT(CountCalls(sink_.calls, "command 30 5"), 0u);  // the others had their shares
}

// Others flooding within their budgets keep the presenter's engine thread
// behind, yet the input of the member given control passes whole: a lost
// button or key release would stay held on the presenter's desktop.
TEST_F(DsTpControllerTest, WhileThePresentersEngineIsBehindTheControlHoldersInputStillPasses) {
  receive_wait_ms_ = 600000;
  Join();
  DSCommandRecord grant{};
  std::char_traits<char16_t>::copy(grant.SrcRosterId, u"roster-1", 9);
  std::char_traits<char16_t>::copy(grant.DstRosterId, u"bob", 4);
  grant.Type = DSCommandGiveControl;
  ASSERT_EQ(tp_->DSSendCommand(&grant), 1);
  fake_.OnTransportThread([this](IMediaTransportSink* s) {
    const auto receive = [s](const std::string& bytes) {
      s->OnReceiveDataBinary(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    };
    for (int member = 0; member < 100; ++member) {
      for (int i = 0; i < 40; ++i) {
        receive(MemberCommand("m" + std::to_string(member), DSCommandAnnotation, 3, DSAnnotationRectangle));
      }
    }
    receive(MemberCommand("bob", 40, 7, 0, DSMouseLeftDown));
    receive(MemberCommand("bob", 40, 8, 0, DSMouseLeftUp));
    // Held and double clicks keep the holder's room too.
    receive(MemberCommand("bob", 40, 10, 0, DSMouseLeftClick));
    receive(MemberCommand("bob", 40, 11, 0, DSMouseRightClickHeld));
    receive(MemberCommand("bob", 40, 12, 0, DSMouseDoubleClick));
    receive(MemberCommand("bob", 40, 13, 0, DSMouseDoubleClick2));
    // Still nothing handled, for a minute and a half of the holder's
    // input at its whole budget: what waits for the engine stays bounded.
    const vz::RateLimit input = DsAttendeeKindRowOf(DsAttendeeKind::kRemoteInput).budget;
    for (int second = 0; second < 90; ++second) {
      clock_.AdvanceMs(input.burst * input.refill_ms);
      for (uint32_t i = 0; i < input.burst; ++i) receive(MemberCommand("bob", 40, 9));
    }
  });
  loop_.RunUntilIdle();
  EXPECT_EQ(CountCalls(sink_.calls, "command 40 7"), 1u);
  EXPECT_EQ(CountCalls(sink_.calls, "command 40 8"), 1u);
  for (const char* click : {"command 40 10", "command 40 11", "command 40 12", "command 40 13"}) {
    EXPECT_EQ(CountCalls(sink_.calls, click), 1u) << click;
  }
  EXPECT_LT(CountCalls(sink_.calls, "command 30 3"), 4000u / 4);  // the others' still dropped
  const size_t moves = CountCalls(sink_.calls, "command 40 9");
  EXPECT_GT(moves, 0u);
  EXPECT_LT(moves, 90u * DsAttendeeKindRowOf(DsAttendeeKind::kRemoteInput).budget.burst / 2);
}

// The attendee keeps its gate: short of CPU, its transport's thread waits
// for the engine before reading on (here until the wait's limit, since the
// engine's thread handles nothing), so the server holds the presenter back.
TEST_F(DsTpControllerTest, AnAttendeesReadingStillWaitsForItsEngine) {
  config_.IsPresenter = 0;
  receive_wait_ms_ = 50;
  Join();
  fake_.OnTransportThread([](IMediaTransportSink* s) {
    for (int i = 0; i < 3; ++i) {
      const std::string bytes = MemberCommand("pat", DSCommandAnnotation, i, DSAnnotationRectangle);
      s->OnReceiveDataBinary(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }
  });
  EXPECT_EQ(Lines("received bytes to handle after 50 ms; taking more (1 so far)").size(), 1u);
  loop_.RunUntilIdle();
  EXPECT_EQ(CountCalls(sink_.calls, "command 30 2"), 1u);
}

}  // namespace

namespace {

// An attendee's peers pass its intake: a flood of control requests (each of
// which its UI would answer with a refusal while a question is open) reaches
// the engine only as far as each sender's budget goes, another sender's
// untouched.
TEST_F(DsTpControllerTest, AnAttendeesPeersReachItsEngineWithinTheirBudgetsPerSender) {
  config_.IsPresenter = 0;
  Join();
  for (int i = 0; i < 200; ++i) {
    fake_.Receive(MemberCommand("mallory", DSCommandRequestControl, 1));
    if (i % 100 == 0) fake_.Receive(MemberCommand("bob", DSCommandRequestControl, 2));
  }
  loop_.RunUntilIdle();
  const uint32_t burst = DsPeerKindRowOf(DsPeerKind::kControlRequest).budget.burst;
  EXPECT_EQ(CountCalls(sink_.calls, "command 10 1"), burst);
  EXPECT_EQ(CountCalls(sink_.calls, "command 10 2"), 2u);
  EXPECT_LE(Lines("control request from member").size(), vz::kBudgetedLogBurst);
}

}  // namespace
