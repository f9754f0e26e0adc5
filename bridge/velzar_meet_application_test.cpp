/*
 * Exercises CVelzarMeetApplication against fakes: MessageSink decodes the length-framed messages
 * the host writes, RecordingExit records exit requests instead of ending the process, and
 * MemoryInput hands RunMessageLoop a fixed byte stream. ApplicationTest wires HostPorts to these
 * fakes, to fake version, process and download sources, to a FileSelfReplace and to a FakeClock
 * under a temporary folder. Tests either feed extension messages through FeedExtensionJSON or call
 * the pipe and launcher callbacks directly, then compare the decoded output. Work done on the
 * launcher thread is awaited by polling with a 30-second bound. Host log capture is process-wide
 * once a test binds it, so TakeHostLogLines clears what earlier tests left.
 */
#include "bridge/velzar_meet_application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <new>
#include <chrono>
#include <thread>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "bridge/native_message.h"
#include "bridge/page_log_budget.h"
#include "bridge/self_replace.h"
#include "bridge/launcher_fakes_testlib.h"
#include "platform/scoped_test_folder_testlib.h"
#include "common/text_scrambler.h"
#include "common/trace_client.h"
#include "platform/file_system.h"
#include "platform/pipe_name_testlib.h"
#include "platform/scoped_environment_testlib.h"
#include "weblink/json/json_lookup.h"
#include "weblink/json/json_parser.h"

namespace {

// The extension's side of the host's standard output.
class MessageSink : public IByteOutput {
 public:
  // The flag is exchanged, so only one write fails; it throws before the bytes are appended, so
  // the failed message leaves no trace in the output.
  bool Write(const void* data, size_t size) override {
    if (throw_next.exchange(false)) throw std::bad_alloc();  // as when memory runs out writing
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.append(static_cast<const char*>(data), size);
    return true;
  }
  // The messages written so far, cut at their headers.
  std::vector<std::string> Messages() {
    // Decodes from the start each time: a 4-byte native-order length, then that many bytes. For
    // example, "\x04\0\0\0echo" on a little-endian machine gives length 4, the message "echo", and
    // the next header at offset 8. A trailing partial header is ignored.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> messages;
    size_t at = 0;
    while (at + 4 <= bytes_.size()) {
      uint32_t length;
      std::memcpy(&length, bytes_.data() + at, 4);
      messages.push_back(bytes_.substr(at + 4, length));
      at += 4 + length;
    }
    return messages;
  }
  // Waits (up to 30 s: a loaded machine) until a message holds `text`.
  bool WaitFor(const std::string& text) {
    // Polls by decoding everything again, since the host writes from other threads and there is no
    // signal to wait on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      for (const std::string& message : Messages()) {
        if (message.find(text) != std::string::npos) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }
  // Drops the MEET_APP_LOG messages that onLog writes between the others, so tests can compare
  // only the messages they are about.
  std::vector<std::string> NonLog() {
    std::vector<std::string> all = Messages(), kept;
    for (const std::string& message : all) {
      if (message.find("\"type\":\"MEET_APP_LOG\"") == std::string::npos) kept.push_back(message);
    }
    return kept;
  }

 // Public and atomic, so a test can set it on its own thread while the host writes on another.
 std::atomic<bool> throw_next{false};

 private:
  std::mutex mutex_;
  std::string bytes_;
};

// Records exit codes instead of ending the test process, so the host keeps running after an exit
// request and tests can check that the exit was asked for exactly once.
class RecordingExit : public IProcessExit {
 public:
  void ExitProcess(int exit_code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    codes.push_back(exit_code);
  }
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes;
  }
  // Waits (up to 30 s: a loaded machine) for a call from another thread.
  std::vector<int> WaitForCodes() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Codes().empty() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return Codes();
  }

 private:
  std::mutex mutex_;
  std::vector<int> codes;
};

class MemoryInput : public IByteInput {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  // Returns 0 once the bytes are used up, which the message loop reads as closed input.
  long Read(void* buffer, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// Writes the length in native byte order, the same way Messages decodes it.
std::string Framed(const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &length, 4);
  return bytes + text;
}

// A start request must carry this as add_on_version to pass the version check.
const char kOwnVersion[] = "1.2.3.4";

// The host's own log lines, from the moment a test binds this as the log
// writer (for the rest of the run: the other tests' lines land here too).
std::mutex g_host_log_lock;
// Global because the tracer binding is process-wide and has no per-test context.
std::vector<std::string> g_host_log;

void CaptureHostLogLine(const char* /*tag*/, const char* format, va_list args) {
  char line[4096];
  // Formats into a 4096-byte buffer; longer lines are cut.
  std::vsnprintf(line, sizeof(line), format, args);
  std::lock_guard<std::mutex> hold(g_host_log_lock);
  g_host_log.push_back(line);
}

// Wide-character lines are bound but discarded.
void CaptureHostLogLineW(const char16_t* /*tag*/, const char16_t* /*format*/, va_list /*args*/) {}

// The host's log lines since the last call that hold `text`.
std::vector<std::string> TakeHostLogLines(const std::string& text) {
  // Clears every line, matching or not, so TakeHostLogLines("") just discards what came before.
  std::lock_guard<std::mutex> hold(g_host_log_lock);
  std::vector<std::string> kept;
  for (const std::string& line : g_host_log) {
    if (line.find(text) != std::string::npos) kept.push_back(line);
  }
  g_host_log.clear();
  return kept;
}

class ApplicationTest : public ::testing::Test {
 protected:
  // The members are built in declaration order, so clock_ exists before runner_ and root_ exists
  // before self_replace_ takes its path; the host folder itself is made in the body.
  ApplicationTest() : runner_(clock_), self_replace_(root_.path() + "/host/vzbridge") {
    root_.Sub("host");
    ports_.output = &output_;
    ports_.own_version = kOwnVersion;
    ports_.self_replace = &self_replace_;
    ports_.process_exit = &exit_;
    ports_.launcher.paths.data_folder = root_.Sub("data");
    ports_.launcher.paths.own_folder = root_.Sub("own");
    ports_.launcher.paths.temp_folder = root_.Sub("tmp");
    ports_.launcher.paths.own_process_id = 77;
    ports_.launcher.versions = &versions_;
    ports_.launcher.processes = &runner_;
    ports_.launcher.downloader = &downloader_;
    ports_.clock = &clock_;
  }
  // A fresh host reads ports_ when it is made, so a test changes ports_ or the environment before
  // calling Make.
  std::unique_ptr<CVelzarMeetApplication> Make() { return std::make_unique<CVelzarMeetApplication>(ports_); }
  // The explicit size keeps embedded zero bytes, and c_str provides the terminating zero the
  // header asks for after `length`.
  static int Feed(CVelzarMeetApplication& app, const std::string& text) {
    return app.FeedExtensionJSON(text.c_str(), static_cast<int>(text.size()));
  }

  vz::ScopedPipeTestFolder runtime_;
  vz::ScopedTestFolder root_;
  vz::FakeClock clock_;
  MessageSink output_;
  RecordingExit exit_;
  FakeVersionSource versions_;
  FakeProcessRunner runner_;
  FakeDownloader downloader_;
  FileSelfReplace self_replace_;
  HostPorts ports_;
};

TEST_F(ApplicationTest, AVersionMismatchRenamesTheHostAndCleansTheManifestsBesideIt) {
  const std::string host = root_.path() + "/host/";
  std::ofstream(host + "vzbridge") << "program";
  std::ofstream(host + "vzbridge.old") << "older";
  std::ofstream(host + "com.velzar.meet.host.json") << "{}";
  std::ofstream(host + "other.json") << "{}";
  std::ofstream(host + "notes.txt") << "kept";
  auto app = Make();
  // This request has no add_on_version, so the empty string differs from kOwnVersion and the
  // mismatch path runs.
  EXPECT_EQ(Feed(*app, "{\"type\":\"MEET_APP_REQUEST_START\",\"domain\":\"d\"}"), 0);
  EXPECT_EQ(output_.Messages(), std::vector<std::string>{"{\"code\":0,\"type\":\"MEET_ADDON_NEED_UPDATE\"}"});
  EXPECT_EQ(exit_.Codes(), std::vector<int>{0});
  // The running program is moved to vzbridge.old, replacing the older copy, and the .json files
  // beside it go; other files stay.
  EXPECT_FALSE(vz::FileExists(host + "vzbridge"));
  std::string moved;
  ASSERT_TRUE(vz::ReadFileBytes(host + "vzbridge.old", &moved));
  EXPECT_EQ(moved, "program");
  EXPECT_FALSE(vz::FileExists(host + "com.velzar.meet.host.json"));
  EXPECT_FALSE(vz::FileExists(host + "other.json"));
  EXPECT_TRUE(vz::FileExists(host + "notes.txt"));
}

TEST_F(ApplicationTest, AnUnreadableOwnVersionIsNoMismatch) {
  const std::string host = root_.path() + "/host/";
  std::ofstream(host + "vzbridge") << "program";
  ports_.own_version.clear();
  auto app = Make();
  EXPECT_EQ(Feed(*app, "{\"type\":\"MEET_APP_REQUEST_START\",\"add_on_version\":\"9.9.9.9\"}"), 1);
  // Past the gate the start goes on to the launcher, which ends it for the
  // missing meeting parameters: stopped, never "needs an update".
  EXPECT_EQ(exit_.WaitForCodes(), std::vector<int>{0});
  EXPECT_EQ(output_.NonLog(), std::vector<std::string>{"{\"code\":0,\"type\":\"MEET_APP_STOPPED\"}"});
  app->stopApplication();
  EXPECT_TRUE(vz::FileExists(host + "vzbridge"));
  for (const std::string& message : output_.Messages()) {
    EXPECT_EQ(message.find("NEED_UPDATE"), std::string::npos) << message;
  }
}

TEST_F(ApplicationTest, UnknownTextsComeBackAndStrayMessagesEndTheHost) {
  auto app = Make();
  // Each of the next four has no usable "type" (not JSON, no key, empty, or an array without
  // members), so each is echoed unchanged and returns 1.
  EXPECT_EQ(Feed(*app, "not json at all"), 1);
  EXPECT_EQ(Feed(*app, "{\"notype\":1,  \"x\":[1,2]}"), 1);
  EXPECT_EQ(Feed(*app, "{\"type\":\"\"}"), 1);
  EXPECT_EQ(Feed(*app, "[\"type\"]"), 1);
  EXPECT_EQ(Feed(*app, "{\"type\":\"MEET_APP_UPGRADEDISABLED\"}"), 1);
  // A relayed type with no pipe server answers MEET_APP_STOPPED and returns 0.
  EXPECT_EQ(Feed(*app, "{\"type\":\"MEET_DS_REQUEST\"}"), 0);  // no pipe server
  const std::vector<std::string> messages = output_.NonLog();
  EXPECT_EQ(messages, (std::vector<std::string>{"not json at all", "{\"notype\":1,  \"x\":[1,2]}", "{\"type\":\"\"}",
                                                "[\"type\"]", "{\"code\":0,\"type\":\"MEET_APP_STOPPED\"}"}));
  const std::vector<std::string> all = output_.Messages();
  ASSERT_EQ(all.size(), 6u);
  // all[4] is the log line from the upgrade-disabled request; the meeting and roster ids are still
  // empty before any start, so the line begins with "..win.".
  EXPECT_TRUE(std::regex_search(all[4], std::regex("\"log\":\"\\.\\.win\\.\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "
                                                   "\\[\\d+:\\d+\\] \\[host\\] Request ->MEET_APP_UPGRADEDISABLED\"")))
      << all[4];
  // A stop with nothing running still returns 0.
  EXPECT_EQ(Feed(*app, "{\"type\":\"MEET_APP_REQUEST_STOP\"}"), 0);
}

TEST_F(ApplicationTest, ATextHoldingAZeroByteComesBackWhole) {
  auto app = Make();
  // Explicit lengths keep the bytes after the zero, which the echo must include.
  const std::string not_json("{\"type\":\0\"MEET_DS_REQUEST\"}", 27);
  const std::string no_type("{\"x\":1}\0{\"type\":\"MEET_DS_REQUEST\"}", 34);
  const std::string leading_zero("\0not json", 9);
  EXPECT_EQ(Feed(*app, not_json), 1);
  EXPECT_EQ(Feed(*app, no_type), 1);
  EXPECT_EQ(Feed(*app, leading_zero), 1);
  EXPECT_EQ(output_.NonLog(), (std::vector<std::string>{not_json, no_type, leading_zero}));
}

TEST_F(ApplicationTest, OwnMessagesAreKnownHoweverTheirTypeIsWritten) {
  auto app = Make();
  // Each would end the host with "stopped" if it were taken for a relay
  // (there is no pipe server).
  EXPECT_EQ(Feed(*app, " {\"a\":[1,{\"type\":\"X\"}],\"type\":\"MEET_APP_UPGRADEDISABLED\"}\n"), 1);
  EXPECT_EQ(Feed(*app, "{\"type\":\"MEET_DS_REQUEST\",\"type\":\"MEET_APP_UPGRADEDISABLE\\u0044\"}"), 1);
  EXPECT_TRUE(output_.NonLog().empty());
  // A stop written with an escape is still a stop: 0 and no MEET_APP_STOPPED.
  EXPECT_EQ(Feed(*app, "{\"type\":\"MEET_APP_REQUEST_STO\\u0050\"}"), 0);
  EXPECT_TRUE(output_.NonLog().empty());
}

TEST_F(ApplicationTest, TheMessageLoopEndsOnEveryBrokenInputWithZero) {
  // In order: end of input, a zero length, a 2-byte header, a length of 0xffffffff over the limit,
  // and a length of 9 with only 3 bytes behind it.
  for (const std::string& input : {std::string(), std::string("\0\0\0\0", 4), std::string("\x03\x00", 2),
                                   std::string("\xff\xff\xff\xff", 4) + "abc", std::string("\x09\x00\x00\x00", 4) + "cut"}) {
    SCOPED_TRACE("input " + testing::PrintToString(input));
    auto app = Make();
    MemoryInput stream(Framed("echo") + input);
    EXPECT_EQ(app->RunMessageLoop(stream), 0);
  }
  // A new host each round but one shared sink, so five echoes: each loop handled the good message
  // before the broken one ended it.
  EXPECT_EQ(output_.NonLog(), std::vector<std::string>(5, "echo"));
}

TEST_F(ApplicationTest, LauncherAndPipeReportsBecomeTheirMessages) {
  auto app = Make();
  app->onUpgradeProgress(40);
  app->OnReceiveBase64Data(7, "QUJD");
  app->OnReceiveReport("f.exception*body/\"x\"\x01");
  // No '*' means no file name, so this report is dropped.
  app->OnReceiveReport("no star");
  app->OnReceiveTextData("{\"code\":0,\"type\":\"X\"}");
  app->onSystemErrorCode(-5);
  EXPECT_EQ(output_.Messages(),
            (std::vector<std::string>{
                "{\"code\":0,\"type\":\"MEET_APP_UPGRADE_PROGRESS\",\"percent\":40}",
                "{\"code\":0,\"type\":\"MEET_APP_BASE64DATA\",\"datatype\":7,\"datacode\":\"QUJD\"}",
                "{\"code\":0,\"type\":\"MEET_APP_CRASHREPORT\",\"filename\":\"f.exception\","
                "\"report\":\"f.exception*body\\/\\\"x\\\"\\u0001\"}",
                "{\"code\":0,\"type\":\"X\"}",
                "{\"code\":4294967291,\"type\":\"PLUGIN_RESPONSE_SYSTEMERROR\"}"}));
  // The system error also asks for the exit, once.
  EXPECT_EQ(exit_.Codes(), std::vector<int>{0});
}

TEST_F(ApplicationTest, NothingOverTheBrowsersLimitIsWrittenAndTheHostGoesOn) {
  auto app = Make();
  // A crash report whose escaped form is six times its size is cut to fit,
  // after escaping, and stays valid JSON.
  const std::string report = "big.exception*" + std::string(300000, '\x01');
  app->OnReceiveReport(report);
  // Binary data and texts over the limit are refused.
  app->OnReceiveBase64Data(7, std::string(kNativeMessageMaxToBrowser + 1, 'A'));
  // Under the limit as data alone but over it with the JSON wrapper, so the write refuses it.
  app->OnReceiveTextData("{\"type\":\"X\",\"pad\":\"" + std::string(kNativeMessageMaxToBrowser, 'p') + "\"}");
  app->OnReceiveBase64Data(7, "QUJD");
  const std::vector<std::string> messages = output_.NonLog();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_LE(messages[0].size(), kNativeMessageMaxToBrowser);
  // The cut leaves at most 8 bytes of room, and what remains still parses, its report a prefix of
  // the original.
  EXPECT_GT(messages[0].size(), kNativeMessageMaxToBrowser - 8);
  const JsonDocument parsed = JsonParse(messages[0]);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(JsonGetString(parsed->members(), "filename"), "big.exception");
  const std::string kept = JsonGetString(parsed->members(), "report");
  EXPECT_EQ(kept, report.substr(0, kept.size()));
  EXPECT_EQ(messages[1], "{\"code\":0,\"type\":\"MEET_APP_BASE64DATA\",\"datatype\":7,\"datacode\":\"QUJD\"}");
}

// Binary data goes out as it lies when it is base64; anything that would
// break the JSON is escaped; and the envelope counts toward the limit.
TEST_F(ApplicationTest, BinaryDataStaysValidJsonAndWithinTheLimit) {
  auto app = Make();
  const std::string base64(100 * 1024, 'Q');
  app->OnReceiveBase64Data(1, base64);
  // Quote, backslash and a control byte are not a plain run, so this goes through the escaped
  // path.
  app->OnReceiveBase64Data(9, std::string("a\"b\\c\x01", 6));
  // Under the limit alone, over it with its envelope: refused, the host goes on.
  app->OnReceiveBase64Data(1, std::string(kNativeMessageMaxToBrowser - 20, 'B'));
  app->OnReceiveBase64Data(2, "QQ==");
  const std::vector<std::string> messages = output_.NonLog();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "{\"code\":0,\"type\":\"MEET_APP_BASE64DATA\",\"datatype\":1,\"datacode\":\"" + base64 + "\"}");
  const JsonDocument escaped = JsonParse(messages[1]);
  ASSERT_TRUE(escaped);
  EXPECT_EQ(JsonGetString(escaped->members(), "datacode"), std::string("a\"b\\c\x01", 6));
  EXPECT_EQ(messages[2], "{\"code\":0,\"type\":\"MEET_APP_BASE64DATA\",\"datatype\":2,\"datacode\":\"QQ==\"}");
}

TEST_F(ApplicationTest, AnExitWritesNothingMoreAndIsAskedForOnce) {
  auto app = Make();
  // Sets the exit request; from here on every write is suppressed and the later exit requests
  // return early.
  app->OnDisconnect();
  app->onLog("host", "after the end");
  app->OnReceiveTextData("{\"type\":\"LATE\"}");
  app->onSystemErrorCode(5);
  app->OnStartApplicationResult(2);
  // FeedChecked sees the exit request and returns 0 without parsing or echoing.
  EXPECT_EQ(Feed(*app, "not json"), 0);  // not echoed: the host ends
  EXPECT_EQ(output_.Messages(), std::vector<std::string>{"{\"code\":0,\"type\":\"MEET_APP_STOPPED\"}"});
  EXPECT_EQ(exit_.Codes(), std::vector<int>{0});
}

TEST_F(ApplicationTest, AMessageThatFailsByAnExceptionFailsAloneAndTheHostGoesOn) {
  auto app = Make();
  // The echo of the first message throws inside the write; FeedExtensionJSON catches it and still
  // returns 1.
  output_.throw_next = true;
  EXPECT_EQ(Feed(*app, "not json"), 1);  // its echo ran out of memory
  EXPECT_EQ(Feed(*app, "again"), 1);
  EXPECT_EQ(output_.NonLog(), std::vector<std::string>{"again"});
}

TEST_F(ApplicationTest, ItsOwnOperationsAreRefusedOffItsThread) {
  auto app = Make();
  int fed = -1;
  // On another thread FeedExtensionJSON returns 1 and RunMessageLoop returns 0 without reading its
  // input.
  std::thread other([&] {
    fed = Feed(*app, "{\"type\":\"MEET_APP_REQUEST_STOP\"}");
    MemoryInput stream(Framed("echo"));
    app->RunMessageLoop(stream);
  });
  other.join();
  EXPECT_EQ(fed, 1);  // not the stop's 0: nothing was handled
  EXPECT_TRUE(output_.NonLog().empty());
  // Back on the thread that made the host, the same calls work.
  EXPECT_EQ(Feed(*app, "echo"), 1);
  EXPECT_EQ(output_.NonLog(), std::vector<std::string>{"echo"});
}

TEST_F(ApplicationTest, WithUpgradesDisabledTheClientBesideTheHostStartsAndLogsCarryTheMeeting) {
  auto app = Make();
  // With upgrades disabled, the launcher must not look up versions.
  ASSERT_EQ(Feed(*app, "{\"type\":\"MEET_APP_UPGRADEDISABLED\"}"), 1);
  std::string once, package;
  vz::ScrambleHexText("application_pkg:/p/x.run;application_folder:F;application_ver:3.0.0.1;application_name:Hub",
                      4096, &once);
  vz::ScrambleHexText(once, 4096, &package);
  ASSERT_EQ(Feed(*app, std::string("{\"type\":\"MEET_APP_REQUEST_START\",\"add_on_version\":\"") + kOwnVersion +
                           "\",\"meetid\":\"M7\",\"rosterid\":\"R9\",\"domain\":\"http://h\",\"language\":\"\","
                           "\"application_pkg\":\"" + package + "\"}"),
            1);
  // Result 0 sets the client deadline and quits the launcher thread's loop; stopApplication then
  // joins it.
  ASSERT_TRUE(output_.WaitFor("start application with result error [0]"));
  app->stopApplication();
  ASSERT_EQ(runner_.started.size(), 1u);
  EXPECT_EQ(runner_.started[0].path, ports_.launcher.paths.own_folder + "/Hub");
  EXPECT_TRUE(versions_.lookups.empty());
  // The host's own process id, 77 from the fixture, is handed on to the client.
  EXPECT_EQ(runner_.started[0].argv[1], "/P:77");
  // rfind from position 0 returns 0 only when argv[3] begins with that prefix.
  EXPECT_EQ(runner_.started[0].argv[3].rfind("/PN:\\\\.\\pipe\\", 0), 0u) << runner_.started[0].argv[3];

  // onLog formats into a 4096-byte buffer, so the 5000 bytes are cut; the prefix now carries the
  // meeting and roster ids from the start.
  app->OnReceiveLog(std::string(5000, 'z'));
  const std::string last = output_.Messages().back();
  EXPECT_NE(last.find("\"log\":\"M7.R9.win.["), std::string::npos) << last;
  EXPECT_NE(last.find("] [APP] zzz"), std::string::npos);
  EXPECT_LE(last.size(), 4095u + 64u);  // the line is cut at its 4,096-byte buffer
}

// What VelzarHub sends at a member's pace (a log line, a report for each
// command the member sends) reaches the page and the host's log within
// budgets: log lines past the page's budget are counted and said in one line
// before the next, reports all go on but the host's line for each within its
// own budget.
TEST_F(ApplicationTest, AFloodOfTheApplicationsLinesAndReportsIsBudgetedAndSummarised) {
  // From here on the host's log lines go to g_host_log for the rest of the run.
  vz::BindLinkedTracer(CaptureHostLogLine, CaptureHostLogLineW, nullptr, nullptr);
  auto app = Make();
  TakeHostLogLines("");
  constexpr int kFlood = 10000;
  // The fake clock does not move, so only the page budget's burst reaches the page.
  for (int i = 0; i < kFlood; ++i) app->OnReceiveLog("refused click " + std::to_string(i));
  std::vector<std::string> messages = output_.Messages();
  ASSERT_EQ(messages.size(), vzbridge::kPageLogBurst);
  EXPECT_NE(messages.back().find("refused click " + std::to_string(vzbridge::kPageLogBurst - 1)), std::string::npos);
  // Each line that reached the page gave one host "msg [" line.
  EXPECT_EQ(TakeHostLogLines("msg [").size(), vzbridge::kPageLogBurst);

  // After one refill interval the next line is let through, preceded by a host line counting the
  // 9,800 it held back.
  clock_.AdvanceMs(vzbridge::kPageLogRefillMs);
  app->OnReceiveLog("the next line");
  messages = output_.Messages();
  ASSERT_EQ(messages.size(), vzbridge::kPageLogBurst + 2);
  EXPECT_NE(messages[vzbridge::kPageLogBurst].find(
                "[host] " + std::to_string(kFlood - vzbridge::kPageLogBurst) +
                " lines of the application's log were not handed on to the page before the next one"),
            std::string::npos)
      << messages[vzbridge::kPageLogBurst];
  EXPECT_NE(messages.back().find("[APP] the next line"), std::string::npos);
  // One line held back is said too.
  app->OnReceiveLog("held back");
  // A single held-back line is still reported, as "1 lines".
  clock_.AdvanceMs(vzbridge::kPageLogRefillMs);
  app->OnReceiveLog("after one held back");
  messages = output_.Messages();
  ASSERT_EQ(messages.size(), vzbridge::kPageLogBurst + 4);
  EXPECT_NE(messages[vzbridge::kPageLogBurst + 2].find(
                "[host] 1 lines of the application's log were not handed on to the page before the next one"),
            std::string::npos)
      << messages[vzbridge::kPageLogBurst + 2];

  TakeHostLogLines("");
  // Messages relayed from the pipe have no page budget, so all 10,000 are written; only the host's
  // log line for each is budgeted.
  for (int i = 0; i < kFlood; ++i) app->OnReceiveTextData("{\"code\":0,\"type\":\"DS_SESSION_RESPONSE_X\"}");
  EXPECT_EQ(output_.NonLog().size(), static_cast<size_t>(kFlood));  // reports are never dropped
  const size_t before = TakeHostLogLines("DS_SESSION_RESPONSE_X").size();
  EXPECT_LE(before, kMessageLogBurst);
  clock_.AdvanceMs(kMessageLogRefillMs);
  app->OnReceiveTextData("{\"code\":0,\"type\":\"DS_SESSION_RESPONSE_X\"}");
  const std::vector<std::string> after = TakeHostLogLines("DS_SESSION_RESPONSE_X");
  ASSERT_EQ(after.size(), 1u);
  // The first line after the refill counts the ones left out since the budget ran dry.
  EXPECT_NE(after[0].find("(" + std::to_string(kFlood - before) + " more like it left out of the log before this one)"),
            std::string::npos)
      << after[0];
}

TEST_F(ApplicationTest, AStartWithMissingParametersSaysStoppedInsteadOfWaiting) {
  auto app = Make();
  // No domain and no application_pkg, so the launcher fails with result 1, which stops the pipe
  // server and answers MEET_APP_STOPPED.
  ASSERT_EQ(Feed(*app, std::string("{\"type\":\"MEET_APP_REQUEST_START\",\"add_on_version\":\"") + kOwnVersion +
                           "\",\"meetid\":\"M1\",\"rosterid\":\"R1\"}"),
            1);
  EXPECT_EQ(exit_.WaitForCodes(), std::vector<int>{0});
  EXPECT_EQ(output_.NonLog(), std::vector<std::string>{"{\"code\":0,\"type\":\"MEET_APP_STOPPED\"}"});
  // Joins the launcher thread before the fakes it uses go away.
  app->stopApplication();
}

// A start that fails is a failure to the page, with its cause: never the
// plain stop an orderly end gives.
TEST_F(ApplicationTest, APipeThatCannotBeMadeIsASystemErrorWithItsCause) {
  const std::string not_a_folder = root_.path() + "/file";
  std::ofstream(not_a_folder) << "x";
  // The runtime folder would have to be made inside a regular file, so the pipe cannot be made and
  // the start fails with ENOTDIR.
  vz::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", not_a_folder.c_str());
  auto app = Make();
  EXPECT_EQ(Feed(*app, std::string("{\"type\":\"MEET_APP_REQUEST_START\",\"add_on_version\":\"") + kOwnVersion +
                           "\",\"meetid\":\"M1\",\"rosterid\":\"R1\"}"),
            0);
  // The runtime folder cannot be made inside a file: ENOTDIR, the path not found.
  EXPECT_EQ(output_.NonLog(), std::vector<std::string>{"{\"code\":3,\"type\":\"PLUGIN_RESPONSE_SYSTEMERROR\"}"});
  const std::vector<std::string> all = output_.Messages();
  // The "host" log line comes first, then the system error: two messages in all.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0].find("[host] start failed: the pipe to VelzarHub could not be made: Not a directory"),
            std::string::npos)
      << all[0];
  // The launcher is never reached, so no process was started.
  EXPECT_TRUE(runner_.started.empty());
}

}  // namespace
