// The program's controller: the platform-neutral part keeps the session
// states, and the main frame hears of every change through the delegate.
#include "client/controller/app_win_components_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/controller/fake_module_loader_testlib.h"
#include "client/controller/frame_dump_reader.h"
#include "client/controller/road_scenario_testlib.h"
#include "platform/clock.h"
#include "platform/run_loop.h"
#include "platform/scoped_test_folder_testlib.h"

namespace {

// Each call becomes one "name a b" entry in the order it came, so a test can compare the whole
// sequence at once; calls with fewer values fill in 0 (a sharing status reads "ds 2 0", a leave
// request "leave audio 0 0").
class RecordingDelegate : public AppWinComponentsControllerDelegate {
 public:
  void OnAppUpdateListenerStatus(int32_t status, int32_t code) override { Add("listener", status, code); }
  void OnAppUpdateDSSessionStatus(int32_t status) override { Add("ds", status, 0); }
  void OnAppUpdateDSSessionError(int32_t error, int32_t code_type) override { Add("ds error", error, code_type); }
  void OnAppUpdateACSessionStatus(int32_t status, int32_t muted) override { Add("ac", status, muted); }
  void OnAppUpdateACSessionError(int32_t error, int32_t code_type) override { Add("ac error", error, code_type); }
  void OnAppUpdateAVSessionStatus(int32_t status, int32_t broadcasted) override { Add("av", status, broadcasted); }
  void OnAppUpdateAVSessionError(int32_t error, int32_t code_type) override { Add("av error", error, code_type); }
  void OnAppRequestStopSharing() override { Add("stop sharing", 0, 0); }
  void OnAppRequestLeaveAudio() override { Add("leave audio", 0, 0); }

  std::vector<std::string> calls;

 private:
  void Add(const char* what, int32_t a, int32_t b) {
    calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
  }
};

// Members are destroyed in reverse order, so controller_ goes first, while the delegate it tells
// and the factory it was built from still exist. The factory is built over loader_, which is
// declared before it for that reason.
class WinController : public ::testing::Test {
 protected:
  WinController() : factory_(loader_) {
    ControllerPorts ports;
    // With no engine libraries, every engine the controller asks for is missing, so only the
    // base's state keeping and the delegate calls are exercised.
    ports.engines = &factory_;  // no engine libraries at all
    controller_ = std::make_unique<CAppWinComponentsController>(ports);
    controller_->SetDelegate(&delegate_);
  }
  vz::FakeModuleLoader loader_;
  EngineFactory factory_;
  RecordingDelegate delegate_;
  std::unique_ptr<CAppWinComponentsController> controller_;
};

TEST_F(WinController, StatesChangeAndTheFrameIsToldOfEachRoad) {
  controller_->NotifySharingStatusChanged(2);
  controller_->NotifyAudioStatusChanged(1, 1);
  controller_->NotifyVideoStatusChanged(2, 1);
  EXPECT_EQ(controller_->GetDSState(), 2);
  EXPECT_EQ(controller_->GetACState(), 1);
  EXPECT_EQ(controller_->GetAVStateForTesting(), 2);
  // Errors: sharing and audio end, video stays as it was.
  controller_->NotifySharingError(13, 2);
  controller_->NotifyAudioError(13, 2);
  controller_->NotifyVideoError(13, 2);
  EXPECT_EQ(controller_->GetDSState(), 4);
  EXPECT_EQ(controller_->GetACState(), 4);
  EXPECT_EQ(controller_->GetAVStateForTesting(), 2);
  EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"ds 2 0", "ac 1 1", "av 2 1", "ds error 13 2", "ac error 13 2",
                                                       "av error 13 2"}));
}

// An attendee without a display has no sharing UI, yet the rebuilt frame is
// still what a test reads.
TEST(WinControllerFrameDump, TheRebuiltFrameIsWrittenWithoutASharingUI) {
  // VZ_SHARE_FRAME_DUMP names the file the frame dump writes, here inside a folder that is removed
  // with the test.
  vz::ScopedTestFolder folder;
  const std::string path = folder.path() + "/frame.vzfd";
  vz::ScopedEnv env("VZ_SHARE_FRAME_DUMP", path.c_str());
  vz::FakeModuleLoader loader;
  EngineFactory factory(loader);
  ControllerPorts ports;
  ports.engines = &factory;
  CAppWinComponentsController controller(ports);  // no UI factory: no display
  MonitorInfo monitor{};
  monitor.MonitorId = 1;
  monitor.Rect = {0, 0, 4, 2};
  // A 4 by 2 monitor at 4 bytes a pixel gives 4*2*4 = 32 bytes, all 0x5a, which the dumped bgra
  // must equal byte for byte.
  std::vector<uint8_t> pixels(4 * 2 * 4, 0x5a);
  controller.OnMonitorShared(&monitor, pixels.data());
  controller.OnMonitorUpdated(&monitor, nullptr);
  DumpedFrame frame;
  std::string why;
  ASSERT_TRUE(ReadFrameDump(path, &frame, &why)) << why;
  EXPECT_EQ(frame.header.width, 4u);
  EXPECT_EQ(frame.header.height, 2u);
  EXPECT_EQ(frame.bgra, pixels);
  // Unshared before the scope ends, because pixels is destroyed before the controller and the dump
  // must not still hold its frame then.
  controller.OnMonitorUnshared(&monitor);
}

// Updates that follow each other closely (a 60 Hz source) each reach the
// file at once, so a reader can see every one; none waits for a timer.
TEST(WinControllerFrameDump, EveryUpdateIsWrittenAtOnce) {
  vz::ScopedTestFolder folder;
  const std::string path = folder.path() + "/frame.vzfd";
  vz::ScopedEnv env("VZ_SHARE_FRAME_DUMP", path.c_str());
  vz::FakeModuleLoader loader;
  EngineFactory factory(loader);
  ControllerPorts ports;
  ports.engines = &factory;
  CAppWinComponentsController controller(ports);
  MonitorInfo monitor{};
  monitor.MonitorId = 1;
  monitor.Rect = {0, 0, 4, 2};
  std::vector<uint8_t> pixels(4 * 2 * 4, 0x5a);
  controller.OnMonitorShared(&monitor, pixels.data());
  controller.OnMonitorUpdated(&monitor, nullptr);
  // The first 4*4 = 16 bytes are the 4 pixels of the top row; only that row is then reported as
  // updated.
  std::fill(pixels.begin(), pixels.begin() + 4 * 4, 0x77);  // the top row
  VzRect top_row{0, 0, 4, 1};
  controller.OnMonitorUpdated(&monitor, &top_row);
  DumpedFrame frame;
  std::string why;
  ASSERT_TRUE(ReadFrameDump(path, &frame, &why)) << why;
  // Two updates were made, the full one and the top row, and the header's sequence of 2 shows that
  // both reached the file without waiting.
  EXPECT_EQ(frame.header.sequence, 2u);
  EXPECT_EQ(frame.bgra, pixels);
  controller.OnMonitorUnshared(&monitor);
}

// A stopped engine frees its frames and tells the client nothing: the dump
// must neither read the freed frame (an update still held back) nor keep
// holding it, or the next session's monitor is never written.
TEST(WinControllerFrameDump, AStoppedSessionsFrameIsLetGoAndTheNextSessionsWritten) {
  vz::ScopedTestFolder folder;
  const std::string path = folder.path() + "/frame.vzfd";
  vz::ScopedEnv env("VZ_SHARE_FRAME_DUMP", path.c_str());
  vz::RunLoop& loop = vz::RunLoop::ForCurrentThread();
  vz::FakeModuleLoader loader;
  EngineFactory factory(loader);
  ControllerPorts ports;
  ports.engines = &factory;
  CAppWinComponentsController controller(ports);
  MonitorInfo first{};
  first.MonitorId = 1;
  first.Rect = {0, 0, 4, 2};
  // Held through a unique_ptr so the frame can be freed right after StopDs, as a stopped engine
  // frees its own.
  auto first_pixels = std::make_unique<std::vector<uint8_t>>(4 * 2 * 4, 0x5a);
  controller.OnMonitorShared(&first, first_pixels->data());
  controller.OnMonitorUpdated(&first, nullptr);
  controller.OnMonitorUpdated(&first, nullptr);  // inside the interval: held back
  // StopDs calls frame_dump_.Forget before the base stop, so the held-back update no longer points
  // at first_pixels when they are freed on the next line.
  controller.StopDs();
  first_pixels.reset();  // as the stopped engine frees its frame

  MonitorInfo second{};
  second.MonitorId = 2;
  second.Rect = {0, 0, 2, 2};
  const std::vector<uint8_t> second_pixels(2 * 2 * 4, 0x33);
  // The cast only fits the callback's non-const pointer; the dump is expected to read these
  // pixels, not write them.
  controller.OnMonitorShared(&second, const_cast<uint8_t*>(second_pixels.data()));
  controller.OnMonitorUpdated(&second, nullptr);
  FrameDumpHeader header{};
  // A write may have been deferred to the run loop, so pending tasks are run for up to 20 s until
  // the header shows the second monitor's width of 2.
  const uint64_t deadline = vz::MonotonicMs() + 20000;
  while (vz::MonotonicMs() < deadline) {
    loop.RunPending();
    if (ReadFrameDumpHeader(path, &header) && header.width == 2) break;
    std::this_thread::yield();
  }
  DumpedFrame frame;
  std::string why;
  ASSERT_TRUE(ReadFrameDump(path, &frame, &why)) << why;
  EXPECT_EQ(frame.header.width, 2u);
  EXPECT_EQ(frame.bgra, second_pixels);
  controller.OnMonitorUnshared(&second);
}

// OnAppRequestConfigProxy answers 1 but tells the delegate nothing, so only the listener status
// and the leave request are recorded.
TEST_F(WinController, ListenerStatusAndRequestsReachTheFrame) {
  EXPECT_EQ(controller_->OnAppSocketListener(1, 0), 1);
  EXPECT_EQ(controller_->OnAppRequestConfigProxy(0), 1);
  // The delegate hears the leave before the base handles it, so a waiting rejoin cannot undo it.
  EXPECT_EQ(controller_->OnACSessionRequestLeave(nullptr), 1);
  EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"listener 1 0", "leave audio 0 0"}));
  // A join without an audio library: connecting, then ended; nothing is left held.
  controller_->JoinAudio();
  EXPECT_EQ(controller_->GetACState(), 4);
  EXPECT_EQ(controller_->HasAudioEngine(), 0);
  EXPECT_EQ(delegate_.calls.back(), "ac 4 0");
  // Without a delegate nothing is told.
  controller_->SetDelegate(nullptr);
  controller_->NotifySharingStatusChanged(1);
  EXPECT_EQ(delegate_.calls.size(), 4u);
}

// The sharing UI: each call a "ui ..." entry of the journal.
class JournalingSharingUI : public IDSUIController {
 public:
  // Each entry goes into the hub's journal with a "ui#N " prefix, so the UI's calls keep their
  // order among the hub's other entries and can be told apart per UI.
  JournalingSharingUI(vz::FakeEngineHub& hub, int number) : hub_(hub), number_(number) {}
  // The destructor's entry shows exactly when the controller deletes its UI; outside a nested loop
  // StopDs does so at once, right after cleanUp.
  ~JournalingSharingUI() override { Add("destroyed"); }
  void updateMeetConfig(const MeetConfig* config) override {
    Add("updateMeetConfig(sharing=" + std::to_string(config->SharingEnabled) + ")");
  }
  void updateAudioStatus(int32_t status, int32_t muted) override { Add("updateAudioStatus", status, muted); }
  void updateRosterStatus(int32_t kind, RosterRecord*) override { Add("updateRosterStatus", kind); }
  void updateDSSessionStatus(int32_t status) override { Add("updateDSSessionStatus", status); }
  void updateDSSessionError(int32_t code, int32_t code_type) override { Add("updateDSSessionError", code, code_type); }
  void showDSSelectionWindow(int32_t show) override { Add("showDSSelectionWindow", show); }
  void setRemoteControlIndicator(int32_t on) override { Add("setRemoteControlIndicator", on); }
  void updateDSCommand(DSCommandRecord* command) override { Add("updateDSCommand", command->Type); }
  void monitorShared(MonitorInfo*, uint8_t*) override { Add("monitorShared"); }
  void monitorUnShared(MonitorInfo*) override { Add("monitorUnShared"); }
  void monitorUpdated(MonitorInfo*, VzRect*) override { Add("monitorUpdated"); }
  void mouseUpdated(CursorInfo*) override { Add("mouseUpdated"); }
  void updateDSSharingInfo(SharingInfo* info) override { Add("updateDSSharingInfo", info->IsDesktopSharing); }
  void cleanUp() override { Add("cleanUp"); }

 private:
  // The overloads put one or two numbers in parentheses, for example "ui#1
  // updateAudioStatus(2,1)".
  void Add(const std::string& what) { hub_.Add("ui#" + std::to_string(number_) + " " + what); }
  void Add(const std::string& what, int32_t a) { Add(what + "(" + std::to_string(a) + ")"); }
  void Add(const std::string& what, int32_t a, int32_t b) {
    Add(what + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  vz::FakeEngineHub& hub_;
  const int number_;
};

class SharingUIs : public IDSUIControllerFactory {
 public:
  explicit SharingUIs(vz::FakeEngineHub& hub) : hub_(hub) {}
  // made_ is incremented before both uses, so UIs are numbered from 1 in creation order and each
  // UI's entries carry the number from its "made" entry.
  std::unique_ptr<IDSUIController> CreateDSUIController(CAppWinComponentsController&) override {
    hub_.Add("ui#" + std::to_string(++made_) + " made");
    return std::make_unique<JournalingSharingUI>(hub_, made_);
  }

 private:
  vz::FakeEngineHub& hub_;
  int made_ = 0;
};

class SharingWithUI : public vz::RoadScenario {
 protected:
  // The factory is set before any start, so every start that the engine takes makes its UI through
  // uis_.
  SharingWithUI() : uis_(hub_) { controller_->SetSharingUIFactory(&uis_); }
  void Start(const std::u16string& ds_id = u"DS1") {
    DSSessionConfig request = SharingRequest(ds_id);
    // Sharing is started as the web page would start it, through the request handler, with DS1 as
    // the default id.
    controller_->OnDSSessionRequestStart(&request);
  }
  SharingUIs uis_;
};

using vz::Journal;

TEST_F(SharingWithUI, AStartTheEngineTookGetsAUIThatTheNextStopTakesDown) {
  Connect();
  // No session has run yet, so there is no UI and StopDs answers 0.
  EXPECT_EQ(controller_->StopDs(), 0);  // no UI
  hub_.share_start_result = 0;
  Start();
  EXPECT_EQ(hub_.Take("ui"), Journal{});  // a refused start gets none
  hub_.share_start_result = 1;
  Start();
  // A new UI first hears the meeting config and the audio state, here 0 with muted 0 because no
  // audio was joined.
  EXPECT_EQ(hub_.Take("ui"), (Journal{"ui#1 made", "ui#1 updateMeetConfig(sharing=1)", "ui#1 updateAudioStatus(0,0)"}));
  EXPECT_NE(controller_->sharing_ui_for_testing(), nullptr);

  // The session's changes reach it.
  hub_.share()->EmitStatus(2);
  AddRoster(u"R7");
  // R7 was added to the roster first, so FindRemoteControlRoster finds it and the indicator reads
  // 1.
  controller_->SetRemoteControlRosterId(u"R7");
  controller_->NotifyAudioStatusChanged(2, 1);
  // NotifyAudioMuted passes the current audio state, 2, with the new muted value, so the UI reads
  // (2,0). The error that follows reaches it as (4,0).
  controller_->NotifyAudioMuted(0);
  controller_->NotifyAudioError(13, 1);
  MeetConfig config = kDefaultMeetConfig;
  controller_->OnAppCmdMeetConfig(&config);
  EXPECT_EQ(hub_.Take("ui"),
            (Journal{"ui#1 updateDSSessionStatus(2)", "ui#1 updateRosterStatus(1)", "ui#1 setRemoteControlIndicator(1)",
                     "ui#1 updateAudioStatus(2,1)", "ui#1 updateAudioStatus(2,0)", "ui#1 updateAudioStatus(4,0)",
                     "ui#1 updateMeetConfig(sharing=1)"}));

  // A repeated start of the running session brings its selection back.
  Start();
  EXPECT_EQ(hub_.Take("ui"), (Journal{"ui#1 showDSSelectionWindow(1)"}));

  EXPECT_EQ(controller_->StopDs(), 1);
  // The indicator goes to 0 during the base stop, before the UI is cleaned up and destroyed.
  EXPECT_EQ(hub_.Take("ui"), (Journal{"ui#1 setRemoteControlIndicator(0)", "ui#1 cleanUp", "ui#1 destroyed"}));
  EXPECT_EQ(controller_->sharing_ui_for_testing(), nullptr);
}

TEST_F(SharingWithUI, TheEnginesUICallbacksReachTheUIOrAreDropped) {
  Connect();
  DSCommandRecord command{};
  command.Type = DSCommandRequestControl;
  MonitorInfo monitor{};
  SharingInfo info{};
  info.IsDesktopSharing = 1;
  // No session: nothing to hand them to.
  EXPECT_EQ(controller_->OnDSCommand(&command), 1);
  EXPECT_EQ(controller_->OnSharingInfo(&info), 1);
  EXPECT_EQ(hub_.Take(), Journal{});

  Start();
  hub_.Take();
  // The engine's sink is the controller, so these calls take the same path that real engine
  // callbacks take.
  IDSProviderSink* sink = hub_.share()->sink();
  sink->OnDSCommand(&command);
  sink->OnMonitorShared(&monitor, nullptr);
  sink->OnMonitorUpdated(&monitor, nullptr);
  sink->OnMonitorUnshared(&monitor);
  sink->OnMouseUpdated(nullptr);
  sink->OnSharingInfo(&info);
  sink->OnSharingStatus(1);
  // Seven calls give six entries, because OnSharingStatus only logs and hands nothing to the UI.
  EXPECT_EQ(hub_.Take(), (Journal{"ui#1 updateDSCommand(10)", "ui#1 monitorShared", "ui#1 monitorUpdated",
                                  "ui#1 monitorUnShared", "ui#1 mouseUpdated", "ui#1 updateDSSharingInfo(1)"}));
}

TEST_F(SharingWithUI, ARetryThroughTheNextProxyAndARestartAfterTheDialogGetANewUI) {
  proxies_.Add(u"A", 8080);
  proxies_.Add(u"B", 8081);
  Connect();
  Start();
  hub_.Take();
  // Error 9 with a second proxy left tears down UI 1 and makes UI 2 for the retry.
  hub_.share()->EmitError(9, 2);
  EXPECT_EQ(hub_.Take("ui"), (Journal{"ui#1 setRemoteControlIndicator(0)", "ui#1 cleanUp", "ui#1 destroyed",
                                      "ui#2 made", "ui#2 updateMeetConfig(sharing=1)", "ui#2 updateAudioStatus(0,0)"}));
  // Error 13 ends the session with no new UI, so none is made.
  hub_.share()->EmitError(13, 2);
  EXPECT_EQ(hub_.Take("ui"), (Journal{"ui#2 setRemoteControlIndicator(0)", "ui#2 cleanUp", "ui#2 destroyed"}));
  EXPECT_EQ(controller_->GetDSState(), kSessionEnded);
  // The frame restarts through the controller's StartDS, as a fresh start.
  CAppComponentsController& base = *controller_;
  EXPECT_EQ(base.StartDS(), 1);
  EXPECT_EQ(hub_.Take("ui"), (Journal{"ui#3 made", "ui#3 updateMeetConfig(sharing=1)", "ui#3 updateAudioStatus(0,0)"}));
  // Posted tasks are run before the fixture is torn down.
  RunPosted();
}

}  // namespace
