// The real vzbridge program, driven over its standard input and output as a
// browser drives it, with the fake client as VelzarHub.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "bridge/bridge_version.h"
#include "bridge/file_version.h"
#include "bridge/host_harness_testlib.h"
#include "platform/file_system.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kOwnVersion = ParseVersionText(VZ_BRIDGE_VERSION);
const std::string kStarted = "{\"code\":0,\"type\":\"MEET_APP_STARTED\"}";

class HostProgramTest : public ::testing::Test {
 protected:
  // Starts the host and a meeting whose client is installed in the required version.
  void StartMeeting() {
    ASSERT_TRUE(sandbox_.InstallClient("2.9.1.3"));
    ASSERT_TRUE(host_.Start(VZ_BRIDGE_BINARY, sandbox_.Environment()));
    ASSERT_TRUE(host_.Send(sandbox_.StartRequest(kOwnVersion, "2.9.1.3")));
    std::string message;
    ASSERT_TRUE(host_.ReadUntilType("MEET_APP_STARTED", &message, 10000));
    EXPECT_EQ(message, kStarted);
  }
  // Sends a text and expects it back unchanged from the client's echo.
  void ExpectEcho(const std::string& text) {
    SCOPED_TRACE(testing::Message() << "echo of " << text.size() << " bytes: " << text.substr(0, 40));
    ASSERT_TRUE(host_.Send(text));
    std::string message;
    ASSERT_TRUE(host_.ReadNonLog(&message));
    EXPECT_TRUE(message == text) << message.substr(0, 200);
  }
  // The next log line relayed from the client.
  std::string NextClientLog() {
    std::string message;
    while (host_.ReadUntilType("MEET_APP_LOG", &message)) {
      if (message.find("[APP] ") != std::string::npos) return message;
    }
    return std::string();
  }
  int ExitCode(int timeout_ms = 5000) {
    int code = -1;
    EXPECT_TRUE(host_.WaitOutputEnd(timeout_ms));
    EXPECT_TRUE(host_.WaitExit(timeout_ms, &code));
    return code;
  }

  HostSandbox sandbox_;
  HostHarness host_;
};

TEST_F(HostProgramTest, AStartLaunchesTheClientAndMessagesRelayBothWays) {
  StartMeeting();
  const std::vector<std::string> argv = sandbox_.RecordedArgv();
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(argv[0], sandbox_.ClientPath());
  EXPECT_EQ(argv[1], "/P:" + std::to_string(host_.Pid()));
  EXPECT_EQ(argv[2], "/W:0");
  EXPECT_EQ(argv[3], "/LAN:en");
  EXPECT_TRUE(std::regex_match(argv[4], std::regex(R"(^/PN:\\\\\.\\pipe\\[0-9a-f-]{36}$)"))) << argv[4];
  EXPECT_EQ(argv[5], "/MEET:M1");
  EXPECT_EQ(argv[6], "/ROSTER:R1");

  ExpectEcho("{\"type\":\"MEET_DS_REQUEST\",\"text\":\"gr\xc3\xbc\xc3\x9f\\u00e9 \\\"q\\\" / end\"}");
  // The browser takes at most 1 MiB from its host: a relayed message of that
  // size arrives whole, one byte more is refused and the link stays up.
  const std::string head = "{\"type\":\"BIG\",\"pad\":\"";
  const std::string at_limit = head + std::string(kNativeMessageMaxToBrowser - head.size() - 2, 'x') + "\"}";
  ExpectEcho(at_limit);
  ASSERT_TRUE(host_.Send(head + "y" + at_limit.substr(head.size())));
  {
    SCOPED_TRACE("after the message one byte over the limit");
    ExpectEcho("{\"type\":\"AFTER\"}");
  }
  // A crash report whose escaped form passes the limit arrives cut to fit.
  std::string control;
  for (int i = 0; i < 200000; ++i) control += "\\u0001";
  ASSERT_TRUE(host_.Send("{\"type\":\"FAKE_SEND\",\"kind\":1002,\"payload\":\"big.exception*" + control + "\"}"));
  std::string report;
  ASSERT_TRUE(host_.ReadNonLog(&report));
  EXPECT_LE(report.size(), kNativeMessageMaxToBrowser);
  EXPECT_EQ(report.rfind("{\"code\":0,\"type\":\"MEET_APP_CRASHREPORT\",\"filename\":\"big.exception\",\"report\":\"big.exception*\\u0001", 0), 0u);
  EXPECT_EQ(report.substr(report.size() - 8), "\\u0001\"}");
  {
    SCOPED_TRACE("after the crash report cut to fit");
    ExpectEcho("{\"type\":\"AFTER\"}");
  }

  // What the client sends of its own, as the host writes it.
  ASSERT_TRUE(host_.Send("{\"type\":\"FAKE_SEND\",\"kind\":1001,\"payload\":\"line \\\"q\\\" / \\\\ \\n \\u0001 \xff end\"}"));
  const std::string log = NextClientLog();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\{"code":0,"type":"MEET_APP_LOG","log":"M1\.R1\.win\.\[[0-9: .-]+\] \[\d+:\d+\] \[APP\] )")))
      << log;
  EXPECT_NE(log.find("[APP] line \\\"q\\\" \\/ \\\\ \\n \\u0001 \xef\xbf\xbd end\"}"), std::string::npos) << log;

  ASSERT_TRUE(host_.Send("{\"type\":\"FAKE_SEND\",\"kind\":1002,\"payload\":\"f.exception*body \\\"x\\\"\\n\"}"));
  std::string message;
  ASSERT_TRUE(host_.ReadNonLog(&message));
  EXPECT_EQ(message, "{\"code\":0,\"type\":\"MEET_APP_CRASHREPORT\",\"filename\":\"f.exception\","
                     "\"report\":\"f.exception*body \\\"x\\\"\\n\"}");
  ASSERT_TRUE(host_.Send("{\"type\":\"FAKE_SEND\",\"kind\":1002,\"payload\":\"no file name\"}"));
  ASSERT_TRUE(host_.Send("{\"type\":\"FAKE_SEND\",\"kind\":7,\"payload\":\"QUJD\"}"));
  ASSERT_TRUE(host_.ReadNonLog(&message));  // the report without "*" gave nothing
  EXPECT_EQ(message, "{\"code\":0,\"type\":\"MEET_APP_BASE64DATA\",\"datatype\":7,\"datacode\":\"QUJD\"}");

  // The host's own answers do not go through the client.
  ASSERT_TRUE(host_.Send("not json"));
  ASSERT_TRUE(host_.ReadNonLog(&message));
  EXPECT_EQ(message, "not json");

  // A closed input stops the host: no further message, exit code 0.
  host_.CloseInput();
  EXPECT_EQ(ExitCode(), 0);
  for (const std::string& skipped : host_.skipped) {
    EXPECT_EQ(skipped.find("MEET_APP_STOPPED"), std::string::npos) << skipped;
  }
}

TEST_F(HostProgramTest, TheHostsLogShowsNoTokenPasswordOrCredentialsOfAnAddress) {
  ASSERT_TRUE(sandbox_.InstallClient("2.9.1.3"));
  ASSERT_TRUE(host_.Start(VZ_BRIDGE_BINARY, sandbox_.Environment()));
  ASSERT_TRUE(host_.Send(sandbox_.StartRequest(kOwnVersion, "2.9.1.3", "http://user:pw-SECRET-1@127.0.0.1:9")));
  std::string message;
  ASSERT_TRUE(host_.ReadUntilType("MEET_APP_STARTED", &message, 10000));
  // Each is relayed to the client and echoed back, so it is logged both ways.
  ExpectEcho(R"({"type":"DS_SESSION_REQUEST_START","action":{"ds_conf":{"conf_id":"M1","token":"tk-SECRET-2"}}})");
  ExpectEcho(R"({"type":"AV_SESSION_REQUEST_JOIN","action":{"av_conf":{"conf_id":"M1","token":"vt-SECRET-3"}}})");
  ExpectEcho(R"({"type":"APP_PROXY_CONFIG","proxy":{"user":"u","password":"pw-SECRET-4"}})");
  const int pid = host_.Pid();
  host_.CloseInput();
  EXPECT_EQ(ExitCode(), 0);
  std::string log;
  ASSERT_TRUE(vz::ReadFileBytes(sandbox_.Root() + "/run/velzar/vzmeet-app." + std::to_string(pid) + ".log",
                                &log));
  EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("token":"***")"), std::string::npos);
  EXPECT_NE(log.find("http://***@127.0.0.1:9"), std::string::npos);
}

TEST_F(HostProgramTest, AStopDuringABurstEndsWithinFiveSeconds) {
  StartMeeting();
  ASSERT_TRUE(host_.Send("{\"type\":\"FAKE_BURST\",\"count\":4000,\"size\":2000}"));
  std::string message;
  ASSERT_TRUE(host_.ReadNonLog(&message));
  ASSERT_EQ(MessageType(message), "BURST");
  const auto stop_sent = Clock::now();
  ASSERT_TRUE(host_.Send("{\"type\":\"MEET_APP_REQUEST_STOP\"}"));
  EXPECT_EQ(ExitCode(5000), 0);
  EXPECT_LT(Clock::now() - stop_sent, std::chrono::seconds(5));
}

TEST_F(HostProgramTest, TheClientGoingAwayStopsTheHost) {
  StartMeeting();
  ASSERT_TRUE(host_.Send("{\"type\":\"FAKE_QUIT\"}"));
  std::string message;
  ASSERT_TRUE(host_.ReadNonLog(&message));
  EXPECT_EQ(message, "{\"code\":0,\"type\":\"MEET_APP_STOPPED\"}");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(HostProgramTest, BrokenOrEndedInputEndsTheHostQuietly) {
  const std::string kTooLong("\xff\xff\xff\xff" "abc", 7);
  for (const std::string& bytes : {std::string("\0\0\0\0", 4), std::string("\x05\x00", 2), kTooLong,
                                   std::string("\x0a\x00\x00\x00" "cut", 7)}) {
    SCOPED_TRACE("input " + testing::PrintToString(bytes));
    HostHarness host;
    ASSERT_TRUE(host.Start(VZ_BRIDGE_BINARY, sandbox_.Environment()));
    ASSERT_TRUE(host.SendRaw(bytes));
    host.CloseInput();
    std::string message;
    bool ended = false;
    EXPECT_FALSE(host.Read(&message, 5000, &ended));
    EXPECT_TRUE(ended);
    int code = -1;
    ASSERT_TRUE(host.WaitExit(5000, &code));
    EXPECT_EQ(code, 0);
  }
}

TEST_F(HostProgramTest, AMessageForAClientThatIsNotThereStopsTheHost) {
  ASSERT_TRUE(host_.Start(VZ_BRIDGE_BINARY, sandbox_.Environment()));
  ASSERT_TRUE(host_.Send("{\"type\":\"MEET_AC_REQUEST_JOIN\"}"));
  std::string message;
  ASSERT_TRUE(host_.ReadNonLog(&message));
  EXPECT_EQ(message, "{\"code\":0,\"type\":\"MEET_APP_STOPPED\"}");
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(HostProgramTest, AnOtherAddOnVersionRenamesTheHostForReplacement) {
  // A copy of the host with its library, so the build's own program stays.
  const std::string folder = sandbox_.Root() + "/host";
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/vzbridge";
  ASSERT_TRUE(vz::CopyFileBytes(VZ_BRIDGE_BINARY, program, 0755));
  ASSERT_TRUE(vz::CopyFileBytes(VZ_PLATFORM_LIBRARY, folder + "/" + vz::BaseName(VZ_PLATFORM_LIBRARY), 0755));
  std::ofstream(folder + "/com.velzar.meet.host.json") << "{}";
  std::ofstream(folder + "/readme.txt") << "kept";

  ASSERT_TRUE(host_.Start(program, sandbox_.Environment()));
  ASSERT_TRUE(host_.Send(sandbox_.StartRequest("0.0.0.1", "2.9.1.3")));
  std::string message;
  ASSERT_TRUE(host_.ReadNonLog(&message));
  EXPECT_EQ(message, "{\"code\":0,\"type\":\"MEET_ADDON_NEED_UPDATE\"}");
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_FALSE(vz::FileExists(program));
  EXPECT_TRUE(vz::FileExists(program + ".old"));
  EXPECT_FALSE(vz::FileExists(folder + "/com.velzar.meet.host.json"));
  EXPECT_TRUE(vz::FileExists(folder + "/readme.txt"));
}

TEST_F(HostProgramTest, AFailedUpgradeNeedsAnUpdateUntilTheClientAppears) {
  ASSERT_TRUE(sandbox_.InstallClient("2.9.1.2"));
  ASSERT_TRUE(host_.Start(VZ_BRIDGE_BINARY, sandbox_.Environment()));
  // Nothing listens on loopback port 9: the download fails at once.
  ASSERT_TRUE(host_.Send(sandbox_.StartRequest(kOwnVersion, "2.9.1.3")));
  std::string message;
  ASSERT_TRUE(host_.ReadUntilType("MEET_APP_NEED_UPDATE", &message, 10000));
  EXPECT_EQ(message, "{\"code\":0,\"type\":\"MEET_APP_NEED_UPDATE\"}");
  ASSERT_FALSE(host_.skipped.empty());
  EXPECT_EQ(host_.skipped.back(), "{\"code\":0,\"type\":\"MEET_APP_UPGRADE_PROGRESS\",\"percent\":100}");
  // Installed by other means, the client is found and started.
  ASSERT_TRUE(sandbox_.InstallClient("2.9.1.3"));
  ASSERT_TRUE(host_.ReadUntilType("MEET_APP_STARTED", &message, 10000));
  host_.CloseInput();
  EXPECT_EQ(ExitCode(), 0);
}

}  // namespace
