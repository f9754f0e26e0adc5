// vzshare_demo: a local meeting with screen sharing, without a browser. It
// starts vzrelay (the local meeting server) on loopback and plays the browser
// extension of two participants, each against its own vzbridge, which starts
// its own VelzarHub in a sandbox of its own: the start request, the meeting
// config, the roster, then the presenter's sharing request (share monitor 1
// at once) and the attendee's, both naming the relay's address, port, token
// and the session ids. It measures the first frame, screens per second while
// a window moves, the change-to-frame latency and the presenter's CPU time,
// writes the attendee's rebuilt frame beside a grab of the presenter's
// screen as PNG files with the PSNR between them. Then a third participant,
// a browser attendee played by vzwebattendee (a plain client of the sharing
// session), annotates the presenter's screen, asks for remote control (the
// demonstration accepts the presenter's consent question by a click) and
// clicks a test window of the desktop remotely (web_attendee_scenario.h).
// Then it stops everything.
//
//   vzshare_demo --bin <folder of vzbridge, VelzarHub, vzrelay> [--work <folder>]
//                [--display :N] [--size WxH] [--duration S] [--min-psnr DB]
//                [--cut-attendee-after S] [--web-attendee <vzwebattendee>]
//                [--language TAG] [--changes-per-second N]
//
// --changes-per-second is how often the desktop's clock changes (and the
// moving window steps) while frames are measured: 30 unless given, 60 for a
// source as fast as a display. The screens measured are the clock's distinct
// times seen in the attendee's frame, against the changes drawn.
//
// --language is the web page's language (the start request's, "en-us"
// unless given, for example "de-de"): the programs' windows speak it.
//
// vzwebattendee is looked for in the --bin folder, then beside the
// demonstration itself.
//
// Display: --display, else $DISPLAY, else a private Xvfb of --size. The
// presenter's screen shows a desktop picture of the demonstration's own.
// Under a window manager its windows, the consent question and the click
// target are found where the manager put them, not where they were asked.
// The attendee's frame comes from VelzarHub's diagnostic dump of its
// rebuilt frame (VZ_SHARE_FRAME_DUMP). With --cut-attendee-after, vzrelay
// cuts the attendee's connection that long after it started; the run then
// also needs the attendee's reconnecting report, started again, and a
// matching frame after that. Exit code 0 when every stage held.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/app/demo/demo_display.h"
#include "client/app/demo/demo_options.h"
#include "client/app/demo/demo_report.h"
#include "client/app/demo/demo_relay.h"
#include "client/app/demo/desktop_picture.h"
#include "client/app/demo/frame_measures.h"
#include "client/app/demo/meeting_entry.h"
#include "client/app/demo/meeting_participant.h"
#include "client/app/demo/web_attendee_scenario.h"
#include "client/controller/frame_dump_reader.h"
#include "platform/clock.h"
#include "platform/load_following_deadline_testlib.h"
#include "platform/piped_child_testlib.h"
#include "platform/process_stat.h"
#include "platform/screen/screen_source.h"
#include "platform/ui/image.h"

namespace {

constexpr char kMeetId[] = "M2001";
constexpr char kDsId[] = "DS-M2001";
// The browser attendee's roster id: a participant in the web page.
constexpr char kWebRoster[] = "vzweb-R3";
// A step's limit as an idle machine counts it; a loaded one stretches it
// (vz::LoadFollowingDeadline), as it slows the programs.
constexpr int kStepTimeoutMs = 30000;
// How long the still screen's comparison waits for the attendee's frame to
// reach the PSNR asked (its last updates may still be on the way), counted
// the same way.
constexpr int kCompareSettleMs = 10000;
// The smallest screen the meeting holds on: on a smaller one the desktop's
// moving window passes over the clock whose stamp the latency is read by,
// and the attendee's frame falls below the PSNR asked (800x600 gave 35.3 dB
// of the 35.0 asked, 640x480 33.5).
constexpr int kMinScreenWidth = 1024;
constexpr int kMinScreenHeight = 720;

// How often the desktop's clock may change: today's 30 a second by default,
// up to a display's 60 and a little beyond.
struct DesktopTickerRate {
  static constexpr int kDefault = 30;
  static constexpr int kMin = 1;
  static constexpr int kMax = 120;
};

struct Options {
  std::string bin;
  std::string language = "en-us";  // the web page's, in the start request
  std::string work;
  std::string display;
  int width = 1920;
  int height = 1080;
  int duration_s = 10;
  double min_psnr = 35.0;
  int cut_attendee_after_s = 0;  // vzrelay cuts the attendee's connection this long after it started
  int changes_per_second = DesktopTickerRate::kDefault;
  std::string web_attendee;      // vzwebattendee; empty: looked for
};

std::vector<DemoOption> OptionsOf(Options* options) {
  std::vector<DemoOption> list = DemoMeetingOptions(&options->bin, &options->language, &options->work, &options->display);
  list.insert(list.end(), {
      {"--size", true, false,
       [options](const std::string& v) {
         return ParseDemoSize(v, kMinScreenWidth, kMinScreenHeight, &options->width, &options->height);
       }},
      {"--duration", true, false,
       [options](const std::string& v) { return ParseDemoInt(v, 2, 3600, &options->duration_s); }},
      {"--cut-attendee-after", true, false,
       [options](const std::string& v) { return ParseDemoInt(v, 1, 3600, &options->cut_attendee_after_s); }},
      {"--web-attendee", true, false,
       [options](const std::string& v) { options->web_attendee = v; return !v.empty(); }},
      {"--changes-per-second", true, false,
       [options](const std::string& v) {
         return ParseDemoInt(v, DesktopTickerRate::kMin, DesktopTickerRate::kMax, &options->changes_per_second);
       }},
      {"--min-psnr", true, false,
       [options](const std::string& v) { return ParseDemoDouble(v, 0, kIdenticalPsnr, &options->min_psnr); }},
  });
  return list;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
  return values[index];
}

// The desktop's clock, ticking `per_second` times a second on a thread of its
// own (each tick due at its own time from the start, so drawing does not slow
// the rate, and a tick missed is left out); the moving window moves while
// `moving` is set.
class DesktopTicker {
 public:
  DesktopTicker(DesktopPicture& desktop, int per_second) : desktop_(desktop) {
    thread_ = std::thread([this, per_second] {
      const uint64_t start_us = vz::MonotonicUs();
      for (uint64_t tick = 0; !stop_; ++tick) {
        const uint64_t now = vz::MonotonicMs();
        desktop_.ShowTime(now);
        // Read again each time: a window manager may move the clock.
        int x = 0, y = 0;
        const bool placed = desktop_.StampPlace(&x, &y);
        {
          std::lock_guard<std::mutex> hold(lock_);
          shown_.push_back(now);
          if (placed) stamp_ = {x, y, true};
        }
        if (moving_) desktop_.Step();
        // A tick already past due (the thread was held up) is left out, not
        // drawn at once after the last: a source keeps its rate, it does not
        // make up for lost time.
        const uint64_t period_us = 1000000 / static_cast<uint64_t>(per_second);
        const uint64_t after_us = vz::MonotonicUs();
        tick = std::max(tick, (after_us - start_us) / period_us);
        const uint64_t due_us = start_us + (tick + 1) * period_us;
        vz::SleepMs(static_cast<uint32_t>((due_us - after_us + 999) / 1000));
      }
    });
  }
  // The times the clock showed (when each was put on the screen).
  std::vector<uint64_t> Shown() {
    std::lock_guard<std::mutex> hold(lock_);
    return shown_;
  }
  // Where the clock's stamp was on the screen when it last ticked; false
  // before the first tick found the clock window.
  bool StampPlace(int* x, int* y) {
    std::lock_guard<std::mutex> hold(lock_);
    *x = stamp_.x;
    *y = stamp_.y;
    return stamp_.known;
  }
  ~DesktopTicker() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void SetMoving(bool moving) { moving_ = moving; }

 private:
  DesktopPicture& desktop_;
  std::mutex lock_;
  std::vector<uint64_t> shown_;
  struct {
    int x = 0;
    int y = 0;
    bool known = false;
  } stamp_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> moving_{false};
  std::thread thread_;
};

class SharingDemo {
 public:
  explicit SharingDemo(const Options& options) : options_(options) {}

  int Run() {
    if (!MakeWorkFolder(options_.work, "vzshare-demo", &work_)) {
      return Fail("setup", "cannot make the work folder " + work_, "");
    }
    const uint64_t start_ms = vz::MonotonicMs();
    bool missing = false;
    if (!ShowDesktop(&missing)) {
      const int code = Fail(failed_stage_, why_, "");
      return missing ? DemoDisplay::kNoDisplayExitCode : code;
    }
    if (!StartMeeting() || !StartSharing()) return Fail(failed_stage_, why_, failed_log_);
    if (!Measure()) return Fail("frames", why_, attendee_->HubLog());
    if (options_.cut_attendee_after_s > 0 && !Reconnected()) return Fail("reconnect", why_, attendee_->HubLog());
    if (!Compare()) return Fail("compare", why_, attendee_->HubLog());
    if (!WebAttendee()) return Fail(web_stage_, why_, presenter_->HubLog());
    if (!StopAll()) return Fail("stop", why_, failed_log_);
    PrintSummary(start_ms);
    return 0;
  }

 private:
  // A step that failed: its stage, why, and the log to show (or "").
  bool Failed(const std::string& stage, const std::string& why, const std::string& log = "") {
    failed_stage_ = stage;
    why_ = why;
    failed_log_ = log;
    return false;
  }

  // The display, the desktop picture on it and its clock ticking.
  bool ShowDesktop(bool* missing) {
    std::string why, detail;
    if (!display_source_.Open(options_.display, options_.width, options_.height, &detail, &why, missing)) {
      return Failed("display", why);
    }
    Stage("display", detail);
    display_ = display_source_.name();
    desktop_ = DesktopPicture::Open(display_, &why);
    if (!desktop_) return Failed("desktop picture", why);
    if (desktop_->width() < kMinScreenWidth || desktop_->height() < kMinScreenHeight) {
      return Failed("desktop picture", "monitor 1 is " + std::to_string(desktop_->width()) + "x" +
                                           std::to_string(desktop_->height()) + ", smaller than the " +
                                           std::to_string(kMinScreenWidth) + "x" + std::to_string(kMinScreenHeight) +
                                           " the meeting needs (--size, or a larger display)");
    }
    ticker_ = std::make_unique<DesktopTicker>(*desktop_, options_.changes_per_second);
    int stamp_x = 0, stamp_y = 0;
    if (!WaitStampPlace(&stamp_x, &stamp_y)) return Failed("desktop picture", why_);
    Stage("desktop picture", std::to_string(desktop_->width()) + "x" + std::to_string(desktop_->height()) +
                                 ", a clock asked at the bottom left (" + std::to_string(desktop_->clock_asked_x()) +
                                 "," + std::to_string(desktop_->clock_asked_y()) + ") that changes " +
                                 std::to_string(options_.changes_per_second) + " times a second, its stamp found at " +
                                 std::to_string(stamp_x) + "," + std::to_string(stamp_y));
    return true;
  }

  // The relay, then both participants' programs in the meeting.
  bool StartMeeting() {
    std::string why;
    relay_ = std::make_unique<vz::PipedChild>();
    std::vector<std::string> relay_args;
    if (options_.cut_attendee_after_s > 0) {
      relay_args = {"--cut-after", std::to_string(options_.cut_attendee_after_s), "--cut-for", "1", "--cut-roster",
                    "R2"};
    }
    if (!StartDemoMeetingRelay(options_.bin, work_, relay_args, kMeetId, {{"R1", true}, {"R2"}, {kWebRoster}},
                               relay_.get(), &port_, &tokens_, &why)) {
      return Failed("relay", why);
    }
    Stage("relay up", DemoRelayDetail(*relay_, port_));

    // Both participants' programs.
    dump_path_ = work_ + "/attendee-frame.vzfd";
    presenter_ = std::make_unique<MeetingParticipant>("presenter", work_ + "/presenter");
    attendee_ = std::make_unique<MeetingParticipant>("attendee", work_ + "/attendee");
    std::remove(dump_path_.c_str());
    if (!StartParticipant(*presenter_, "R1", {"DISPLAY=" + display_})) return Failed("presenter start", why_);
    if (!StartParticipant(*attendee_, "R2", {"DISPLAY=" + display_, "VZ_SHARE_FRAME_DUMP=" + dump_path_})) {
      return Failed("attendee start", why_);
    }
    return true;
  }

  // The presenter shares monitor 1 at once, the attendee joins and rebuilds
  // its first frame.
  bool StartSharing() {
    const uint64_t share_ms = vz::MonotonicMs();
    presenter_->Send(SharingRequest("DS_SESSION_REQUEST_QUICKSTART", "R1", true));
    if (!presenter_->WaitForFollowingLoad("DS_SESSION_RESPONSE_STARTED", kStepTimeoutMs)) {
      return Failed("presenter joined", "no DS_SESSION_RESPONSE_STARTED for the presenter", presenter_->HubLog());
    }
    Stage("presenter joined", "sharing monitor 1, " + Ms(vz::MonotonicMs() - share_ms));
    const uint64_t join_ms = vz::MonotonicMs();
    vz::LoadFollowingDeadline first_frame_limit(kStepTimeoutMs);
    attendee_->Send(SharingRequest("DS_SESSION_REQUEST_START", "R2", false));
    if (!attendee_->WaitForFollowingLoad("DS_SESSION_RESPONSE_STARTED", kStepTimeoutMs)) {
      return Failed("attendee joined", "no DS_SESSION_RESPONSE_STARTED for the attendee", attendee_->HubLog());
    }
    Stage("attendee joined", Ms(vz::MonotonicMs() - join_ms));
    FrameDumpHeader header{};
    while (!ReadFrameDumpHeader(dump_path_, &header)) {
      if (first_frame_limit.Passed()) {
        return Failed("first frame", "the attendee wrote no rebuilt frame", attendee_->HubLog());
      }
      vz::SleepMs(5);
    }
    first_frame_ms_ = vz::MonotonicMs() - join_ms;
    Stage("first frame", Ms(first_frame_ms_) + " after the attendee's join request, " + std::to_string(header.width) +
                             "x" + std::to_string(header.height));
    return true;
  }

  // The stop: the sharing, then both programs, the clock and the relay.
  bool StopAll() {
    presenter_->Send(std::string("{\"type\":\"DS_SESSION_REQUEST_STOP\",\"action\":{\"ds_conf\":{\"conf_id\":") +
                     Quote(kMeetId) + "}}}");
    attendee_->Send(std::string("{\"type\":\"DS_SESSION_REQUEST_STOP\",\"action\":{\"ds_conf\":{\"conf_id\":") +
                    Quote(kMeetId) + "}}}");
    if (!presenter_->WaitForFollowingLoad("DS_SESSION_RESPONSE_STOPPED", kStepTimeoutMs)) {
      return Failed("stop", "the presenter's sharing did not report stopped", presenter_->HubLog());
    }
    if (!attendee_->WaitForFollowingLoad("DS_SESSION_RESPONSE_STOPPED", kStepTimeoutMs)) {
      return Failed("stop", "the attendee's sharing did not report stopped", attendee_->HubLog());
    }
    MeetingParticipant* unended = nullptr;
    std::string why;
    if (!StopParticipants({presenter_.get(), attendee_.get()}, kStepTimeoutMs, &unended, &why)) {
      return Failed("stop", why, unended->HubLog());
    }
    Stage("stopped", "both VelzarHubs and vzbridges ended");
    ticker_.reset();
    relay_.reset();
    return true;
  }

  void PrintSummary(uint64_t start_ms) {
    std::printf("\nsummary\n");
    std::printf("  display           %s (%dx%d)%s\n", display_.c_str(), desktop_->width(), desktop_->height(),
                display_source_.is_private() ? ", a private Xvfb" : "");
    std::printf("  first frame       %llu ms after the attendee's join request\n",
                static_cast<unsigned long long>(first_frame_ms_));
    std::printf("  screens           %.1f distinct per second while a window moves: %zu of the %zu drawn (%.1f %%),\n"
                "                    in %.1f attendee updates per second\n",
                fps_, screens_.shown, screens_.drawn,
                screens_.drawn > 0
                    ? 100.0 * static_cast<double>(screens_.shown) / static_cast<double>(screens_.drawn)
                    : 0.0,
                updates_per_second_);
    if (updates_missed_ > 0)
      std::printf("                    (%llu updates came and went between two reads of the frame dump)\n",
                  static_cast<unsigned long long>(updates_missed_));
    if (screens_.between_reads > 0)
      std::printf("                    (of the %zu not seen, %zu fell where such updates came and went: the attendee\n"
                  "                    may have shown them while the measuring was held up)\n",
                  screens_.drawn - screens_.shown, screens_.between_reads);
    std::printf("  latency           p50 %.0f ms, p95 %.0f ms (over %zu clock changes)\n", Percentile(latencies_, 0.5),
                Percentile(latencies_, 0.95), latencies_.size());
    std::printf("  presenter CPU     %.0f ms per second of sharing, %.1f ms per screen shown\n", cpu_per_second_,
                cpu_per_screen_);
    if (x_cpu_per_screen_ >= 0)
      std::printf("  X server CPU      %.2f ms per screen shown (the private Xvfb: its drawing and the reads)\n",
                  x_cpu_per_screen_);
    std::printf("  PSNR              %s inside the sharing border (at least %.1f dB asked), %s whole\n",
                PsnrText(psnr_).c_str(), options_.min_psnr, PsnrText(whole_psnr_).c_str());
    std::printf("  pictures          %s/presenter-screen.png, %s/attendee-frame.png\n", work_.c_str(), work_.c_str());
    std::printf("  logs              presenter: %s (VelzarHub), %s (vzbridge)\n", presenter_->HubLog().c_str(),
                presenter_->BridgeLog().c_str());
    std::printf("                    attendee: %s (VelzarHub), %s (vzbridge)\n", attendee_->HubLog().c_str(),
                attendee_->BridgeLog().c_str());
    std::printf("  log lines         %d from the presenter's programs, %d from the attendee's came up the pipe\n"
                "                    (counted, not printed; the log files hold them)\n",
                presenter_->hidden_log_messages(), attendee_->hidden_log_messages());
    std::printf("  total             %s\n", Ms(vz::MonotonicMs() - start_ms).c_str());
    std::printf("local meeting with sharing: passed\n");
  }

  static std::string Ms(uint64_t ms) { return std::to_string(ms) + " ms"; }

  void Stage(const std::string& stage, const std::string& detail) { PrintStage(stage, detail); }

  std::string SharingRequest(const char* type, const char* roster, bool presenter) const {
    return std::string("{\"type\":\"") + type + "\",\"action\":{\"ds_conf\":{\"conf_id\":" + Quote(kMeetId) +
           ",\"server_addr\":\"127.0.0.1\",\"server_ip\":\"127.0.0.1\",\"port\":" + std::to_string(port_) +
           ",\"token\":" + Quote(tokens_.at(roster)) + "},\"ds_state\":{\"id\":" + Quote(roster) + ",\"ds_id\":" + Quote(kDsId) +
           ",\"is_presenter\":" + (presenter ? "1" : "0") + "}}}";
  }

  bool StartParticipant(MeetingParticipant& participant, const char* roster, const std::vector<std::string>& extra) {
    MeetingEntry entry;
    entry.bridge = options_.bin + "/vzbridge";
    entry.environment = extra;
    entry.meet_id = kMeetId;
    entry.language = options_.language;
    entry.roster = roster;
    entry.rosters = "{\"id\":\"R1\",\"user\":{\"name\":\"Pat Presenter\"},\"is_host\":true,\"is_presenter\":true},"
                    "{\"id\":\"R2\",\"user\":{\"name\":\"Ada Attendee\"},\"is_presenter\":false},"
                    "{\"id\":\"" + std::string(kWebRoster) + "\",\"user\":{\"name\":\"Wes Web\"},\"is_presenter\":false}";
    if (!EnterMeeting(participant, entry, kStepTimeoutMs, &why_)) return false;
    Stage(roster[1] == '1' ? "presenter started" : "attendee started",
          "vzbridge " + std::to_string(participant.bridge_pid()) + ", VelzarHub " +
              std::to_string(participant.hub_pid()) + ", sandbox " + participant.sandbox());
    return true;
  }

  // Where the clock's stamp lies in the attendee's frame, which is monitor
  // 1's: from that monitor's top left, wherever it lies on the screen.
  bool StampInFrame(int* x, int* y) {
    if (!ticker_->StampPlace(x, y)) return false;
    *x -= desktop_->area().x;
    *y -= desktop_->area().y;
    return true;
  }

  // Where the clock's stamp is, once the clock window has been placed.
  bool WaitStampPlace(int* x, int* y) {
    vz::LoadFollowingDeadline limit(kStepTimeoutMs);
    while (!ticker_->StampPlace(x, y)) {
      if (limit.Passed()) {
        why_ = "the clock window was not found on the display";
        return false;
      }
      vz::SleepMs(20);
    }
    return true;
  }

  // Screens per second and change-to-frame latency while a window moves and
  // the clock ticks; the presenter's CPU time over the same span. A screen is
  // one of the clock's times: the distinct times seen in the attendee's frame
  // are counted against the changes drawn (an update that brings part of a
  // change is no screen of its own).
  bool Measure() {
    if (!CaughtUp()) return false;
    vz::ProcessStat before, after, x_before, x_after;
    if (!vz::ReadProcessStat(presenter_->hub_pid(), &before)) {
      why_ = "cannot read the presenter's CPU time";
      return false;
    }
    const int x_pid = display_source_.private_pid();
    const bool x_read = x_pid > 0 && vz::ReadProcessStat(x_pid, &x_before);
    ticker_->SetMoving(true);
    const uint64_t start = vz::MonotonicMs();
    uint32_t first_sequence = 0, last_sequence = 0, last_stamp = 0;
    std::vector<Seen> seen;
    std::vector<FrameRead> reads;
    uint64_t next_line = start + 1000;
    std::vector<uint8_t> cells;
    // The dump is mapped and every update carries its sequence number: read
    // every millisecond, each update is seen while it is the latest.
    FrameDumpReader dump(dump_path_);
    std::string unread;
    while (vz::MonotonicMs() - start < static_cast<uint64_t>(options_.duration_s) * 1000) {
      FrameDumpHeader header{};
      int stamp_x = 0, stamp_y = 0;
      if (dump.Header(&header, &unread) && header.sequence != last_sequence &&
          StampInFrame(&stamp_x, &stamp_y) &&
          dump.ReadRect(stamp_x, stamp_y, StampLayout::kWidth, StampLayout::kHeight, &cells, &header, &unread)) {
        if (first_sequence == 0) first_sequence = header.sequence;
        if (last_sequence != 0 && header.sequence > last_sequence + 1)
          updates_missed_ += header.sequence - last_sequence - 1;
        last_sequence = header.sequence;
        uint32_t stamp = 0;
        if (ReadStamp(cells.data(), StampLayout::kWidth, StampLayout::kHeight, 0, 0, &stamp)) {
          reads.push_back({header.sequence, stamp});
          if (stamp != last_stamp) {
            last_stamp = stamp;
            seen.push_back({header.written_us / 1000, stamp});
          }
        }
      }
      if (vz::MonotonicMs() >= next_line) {
        next_line += 1000;
        const uint64_t now = vz::MonotonicMs();
        Latencies(start, seen);
        const ScreensShown screens = CountScreens(start, now, reads);
        const double seconds = static_cast<double>(now - start) / 1000.0;
        const double counted = ScreenSeconds(start, now);
        std::printf("== screens: %.1f per second of %.1f drawn, %.1f updates per second, "
                    "latency p50 %.0f ms p95 %.0f ms\n",
                    static_cast<double>(screens.shown) / counted, static_cast<double>(screens.drawn) / counted,
                    static_cast<double>(last_sequence - first_sequence) / seconds, Percentile(latencies_, 0.5),
                    Percentile(latencies_, 0.95));
        std::fflush(stdout);
      }
      vz::SleepMs(1);
    }
    const uint64_t end = vz::MonotonicMs();
    const double seconds = static_cast<double>(end - start) / 1000.0;
    ticker_->SetMoving(false);
    if (!vz::ReadProcessStat(presenter_->hub_pid(), &after)) {
      why_ = "cannot read the presenter's CPU time";
      return false;
    }
    const bool x_read_after = x_read && vz::ReadProcessStat(x_pid, &x_after);
    Latencies(start, seen);
    screens_ = CountScreens(start, end, reads);
    fps_ = static_cast<double>(screens_.shown) / ScreenSeconds(start, end);
    updates_per_second_ = static_cast<double>(last_sequence - first_sequence) / seconds;
    cpu_per_second_ = static_cast<double>(after.cpu_ms - before.cpu_ms) / seconds;
    cpu_per_screen_ = fps_ > 0 ? cpu_per_second_ / fps_ : 0;
    // The private X server's time over the same span: its drawing of the
    // desktop and what the presenter's reads ask of it.
    if (x_read_after)
      x_cpu_per_screen_ = fps_ > 0 ? static_cast<double>(x_after.cpu_ms - x_before.cpu_ms) / seconds / fps_ : 0;
    if (last_sequence == first_sequence) {
      why_ = "the attendee's frame did not change while a window moved";
      return false;
    }
    if (latencies_.empty()) {
      why_ = "the clock's stamp was never read from the attendee's frame";
      return false;
    }
    char rate[200];
    std::snprintf(rate, sizeof(rate),
                  "%.1f distinct screens per second shown by the attendee while a window moved, %zu of %zu drawn "
                  "(%.1f updates per second)",
                  fps_, screens_.shown, screens_.drawn, updates_per_second_);
    Stage("fps", rate);
    char text[96];
    std::snprintf(text, sizeof(text), "p50 %.0f ms, p95 %.0f ms over %zu clock changes", Percentile(latencies_, 0.5),
                  Percentile(latencies_, 0.95), latencies_.size());
    Stage("latency", text);
    return true;
  }

  // Waits until the attendee's frame shows one of the clock's last few times,
  // drawn since the first frame: the first screen, sent whole, has arrived and
  // the presenter's pause after sending it whole has passed, so what is
  // measured next is the sharing of changes.
  bool CaughtUp() {
    constexpr size_t kRecent = 3;
    const uint64_t since = vz::MonotonicMs();
    vz::LoadFollowingDeadline limit(kStepTimeoutMs);
    FrameDumpReader dump(dump_path_);
    FrameDumpHeader header{};
    std::vector<uint8_t> cells;
    std::string unread;
    for (;;) {
      int x = 0, y = 0;
      uint32_t stamp = 0;
      if (StampInFrame(&x, &y) &&
          dump.ReadRect(x, y, StampLayout::kWidth, StampLayout::kHeight, &cells, &header, &unread) &&
          ReadStamp(cells.data(), StampLayout::kWidth, StampLayout::kHeight, 0, 0, &stamp)) {
        const std::vector<uint64_t> shown = ticker_->Shown();
        for (size_t i = shown.size() > kRecent ? shown.size() - kRecent : 0; i < shown.size(); ++i) {
          if (static_cast<uint32_t>(shown[i]) == stamp && shown[i] >= since) {
            Stage("changes flow", "the attendee's frame shows the clock's time " + Ms(vz::MonotonicMs() - since) +
                                      " after the first frame");
            return true;
          }
        }
      }
      if (limit.Passed()) {
        why_ = "the attendee's frame never caught up with the clock";
        return false;
      }
      vz::SleepMs(1);
    }
  }

  // The relay cuts the attendee's connection: the web page hears the
  // attendee connecting again, then started, and frames flow again.
  bool Reconnected() {
    if (!attendee_->WaitForFollowingLoad("DS_SESSION_RESPONSE_CONNECTING", kStepTimeoutMs)) {
      why_ = "the attendee never reported reconnecting after the relay cut its connection";
      return false;
    }
    vz::LoadFollowingDeadline limit(kStepTimeoutMs);
    Stage("reconnecting", "the relay cut the attendee's connection; the web page heard DS_SESSION_RESPONSE_CONNECTING");
    if (!attendee_->WaitForFollowingLoad("DS_SESSION_RESPONSE_STARTED", kStepTimeoutMs)) {
      why_ = "the attendee did not report started again after the cut";
      return false;
    }
    Stage("attendee joined again", "the web page heard DS_SESSION_RESPONSE_STARTED");
    FrameDumpHeader before{}, after{};
    ReadFrameDumpHeader(dump_path_, &before);
    while (!ReadFrameDumpHeader(dump_path_, &after) || after.sequence == before.sequence) {
      if (limit.Passed()) {
        why_ = "no rebuilt frame after the attendee joined again";
        return false;
      }
      vz::SleepMs(5);
    }
    Stage("frames again", "the attendee rebuilds frames again");
    return true;
  }

  struct Seen {
    uint64_t written_ms;  // when the attendee wrote the frame
    uint32_t stamp;       // the clock time the frame shows
  };

  // The clock's changes drawn in the span and how many the attendee showed;
  // the last half second's may still be on their way.
  static constexpr uint64_t kScreenSettleMs = 500;
  // The seconds whose changes CountScreens counts.
  static double ScreenSeconds(uint64_t since_ms, uint64_t until_ms) {
    return until_ms > since_ms + kScreenSettleMs ? static_cast<double>(until_ms - since_ms - kScreenSettleMs) / 1000.0
                                                 : 1.0;
  }
  ScreensShown CountScreens(uint64_t since_ms, uint64_t until_ms, const std::vector<FrameRead>& reads) {
    return CountScreensShown(ticker_->Shown(), reads, since_ms, until_ms, kScreenSettleMs);
  }

  // Change-to-frame latency: for each time the clock changed on the
  // presenter's screen, until the first attendee frame that shows that
  // change or a later one. Changes the frames have not caught up with yet
  // are left out.
  void Latencies(uint64_t since_ms, const std::vector<Seen>& seen) {
    latencies_.clear();
    for (uint64_t shown : ticker_->Shown()) {
      if (shown < since_ms) continue;
      for (const Seen& frame : seen) {
        if (frame.stamp >= static_cast<uint32_t>(shown)) {
          if (frame.written_ms >= shown) latencies_.push_back(static_cast<double>(frame.written_ms - shown));
          break;
        }
      }
    }
  }

  // The browser attendee's commands to the presenter.
  bool WebAttendee() {
    WebAttendeeSetup setup;
    setup.program = WebAttendeeProgram();
    setup.display = display_;
    setup.presenter_log = presenter_->HubLog();
    setup.presenter_pid = presenter_->hub_pid();
    setup.port = port_;
    setup.meet_id = kMeetId;
    setup.token = tokens_.at(kWebRoster);
    setup.ds_id = kDsId;
    setup.roster = kWebRoster;
    setup.presenter_roster = "R1";
    setup.shared_x = desktop_->area().x;
    setup.shared_y = desktop_->area().y;
    setup.shared_width = desktop_->width();
    setup.shared_height = desktop_->height();
    return RunWebAttendee(
        setup, [this](const std::string& stage, const std::string& detail) { Stage(stage, detail); }, &web_stage_,
        &why_);
  }

  std::string WebAttendeeProgram() const {
    if (!options_.web_attendee.empty()) return options_.web_attendee;
    std::error_code error;
    const std::filesystem::path in_bin = std::filesystem::path(options_.bin) / "vzwebattendee";
    if (std::filesystem::exists(in_bin, error)) return in_bin.string();
    return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "vzwebattendee").string();
  }

  // With the screen still (the clock stopped), the attendee's frame beside a
  // grab of the presenter's first monitor.
  bool Compare() {
    ticker_->Stop();
    auto screen = vz::OpenX11ScreenSource(vz::X11ScreenOptions{display_, true});
    if (!screen) {
      why_ = "cannot open the presenter's screen";
      return false;
    }
    std::vector<vz::ScreenMonitor> monitors = screen->Monitors();
    const vz::ScreenRect bounds = monitors.empty() ? screen->Bounds() : monitors.front().bounds;
    vz::LoadFollowingDeadline settle_limit(kCompareSettleMs);
    vz::ScreenPixels grab;
    DumpedFrame frame;
    for (;;) {
      vz::SleepMs(500);
      if (!screen->ReadPixels(bounds, &grab)) {
        why_ = "cannot grab the presenter's screen";
        return false;
      }
      if (!ReadFrameDump(dump_path_, &frame, &why_)) return false;
      if (static_cast<int>(frame.header.width) != grab.width || static_cast<int>(frame.header.height) != grab.height) {
        why_ = "the attendee's frame is " + std::to_string(frame.header.width) + "x" +
               std::to_string(frame.header.height) + ", the screen " + std::to_string(grab.width) + "x" +
               std::to_string(grab.height);
        return false;
      }
      std::vector<uint8_t> packed(static_cast<size_t>(grab.width) * grab.height * 4);
      for (int y = 0; y < grab.height; ++y) {
        std::copy_n(grab.Row(y), static_cast<size_t>(grab.width) * 4, packed.data() + static_cast<size_t>(y) * grab.width * 4);
      }
      whole_psnr_ = FramePsnr(packed.data(), frame.bgra.data(), static_cast<size_t>(grab.width) * grab.height);
      psnr_ = InnerPsnr(packed.data(), frame.bgra.data(), grab.width, grab.height);
      if (psnr_ >= options_.min_psnr || settle_limit.Passed()) {
        WritePng(packed.data(), grab.width, grab.height, work_ + "/presenter-screen.png");
        WritePng(frame.bgra.data(), grab.width, grab.height, work_ + "/attendee-frame.png");
        break;
      }
    }
    char text[200];
    std::snprintf(text, sizeof(text),
                  "PSNR %s between the attendee's frame and the presenter's screen inside the sharing border "
                  "(%s with it)", PsnrText(psnr_).c_str(), PsnrText(whole_psnr_).c_str());
    Stage("compare", text);
    if (psnr_ < options_.min_psnr) {
      char asked[48];
      std::snprintf(asked, sizeof(asked), "%.1f dB", options_.min_psnr);
      why_ = std::string(text) + ", below the " + asked + " asked";
      return false;
    }
    return true;
  }

  // The presenter's screen carries the sharing border, a saturated frame a
  // few pixels wide along the edges that the tiles' JPEG coding rings around
  // within its 8x8 blocks; the comparison that gates the run leaves those
  // blocks out and keeps everything inside them.
  static double InnerPsnr(const uint8_t* a, const uint8_t* b, int width, int height) {
    constexpr int kMargin = 8;
    if (width <= 2 * kMargin || height <= 2 * kMargin) return FramePsnr(a, b, static_cast<size_t>(width) * height);
    std::vector<uint8_t> inner_a, inner_b;
    const size_t row_bytes = static_cast<size_t>(width - 2 * kMargin) * 4;
    for (int y = kMargin; y < height - kMargin; ++y) {
      const size_t offset = (static_cast<size_t>(y) * width + kMargin) * 4;
      inner_a.insert(inner_a.end(), a + offset, a + offset + row_bytes);
      inner_b.insert(inner_b.end(), b + offset, b + offset + row_bytes);
    }
    return FramePsnr(inner_a.data(), inner_b.data(), inner_a.size() / 4);
  }

  static void WritePng(const uint8_t* bgra, int width, int height, const std::string& path) {
    vz::Image image(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = bgra + (static_cast<size_t>(y) * width + x) * 4;
        image.data()[static_cast<size_t>(y) * width + x] = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      }
    }
    if (!image.WritePngFile(path)) std::printf("(could not write %s)\n", path.c_str());
  }

  int Fail(const std::string& stage, const std::string& why, const std::string& log) {
    PrintFailure(stage, why, log, work_);
    // Nothing is left running: both programs of each participant, the relay,
    // the desktop's clock and the Xvfb end with this object.
    if (presenter_) presenter_->Kill();
    if (attendee_) attendee_->Kill();
    return 1;
  }

  Options options_;
  std::string work_;
  std::string display_;
  std::string dump_path_;
  std::string why_;
  std::string failed_stage_;  // the step that failed, and the log to show with it
  std::string failed_log_;
  std::string web_stage_;
  int32_t port_ = 0;
  DemoDisplay display_source_;
  std::unique_ptr<DesktopPicture> desktop_;
  std::unique_ptr<DesktopTicker> ticker_;
  std::unique_ptr<vz::PipedChild> relay_;
  std::map<std::string, std::string> tokens_;  // roster id -> its member token, from the relay's secret
  std::unique_ptr<MeetingParticipant> presenter_;
  std::unique_ptr<MeetingParticipant> attendee_;
  uint64_t first_frame_ms_ = 0;
  uint64_t updates_missed_ = 0;  // updates the measurement's reads fell between
  ScreensShown screens_;
  double fps_ = 0;  // distinct screens shown a second
  double updates_per_second_ = 0;
  double cpu_per_screen_ = 0;
  double x_cpu_per_screen_ = -1;  // the private X server's, as cpu_per_screen_; -1 unread
  double cpu_per_second_ = 0;
  double psnr_ = 0;
  double whole_psnr_ = 0;
  std::vector<double> latencies_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string usage =
      std::string("usage: ") + argv[0] +
      " --bin <folder of vzbridge, VelzarHub, vzrelay> [--work <folder>] [--display :N]\n"
      "          [--size WxH] [--duration S] [--min-psnr DB] [--cut-attendee-after S]\n"
      "          [--web-attendee <vzwebattendee>] [--language TAG] [--changes-per-second N]\n"
      "--size: a private Xvfb's screen, 1920x1080 unless given, at least " +
      std::to_string(kMinScreenWidth) + "x" + std::to_string(kMinScreenHeight) +
      ";\n--duration: the seconds frames and latency are measured while a window moves (10).\n";
  const DemoCommandLine outcome = ParseDemoCommandLine(argc, argv, OptionsOf(&options), usage, stdout, stderr);
  if (outcome != DemoCommandLine::kRun) return DemoCommandLineExitCode(outcome);
  return SharingDemo(options).Run();
}
