// vzhostile_cost: what one hostile member of a local meeting costs the
// honest ones. Each case runs a real meeting (vzrelay, and vzbridge with its
// VelzarHub for every honest participant, on an X display), pings each
// honest participant's programs as its web page does (every 100 ms) for a
// fixed span and reads its VelzarHub's CPU time, once beside a hostile
// member (vzhostile_member, with its own valid token) and once as a baseline
// of the same meeting without what the hostile member sends:
//
//   reconnect  two video members with their test cameras; the hostile
//              member joins the video anew in a loop for the whole span
//              (baseline: it never joins).
//   blocks     an honest attendee of a sharing session whose presenter is
//              the hostile member: it announces a 4096x4096 monitor, then
//              sends one single-colour JPEG of it and 1,500 blocks that each
//              cover the monitor with it (baseline: one such block).
//   strokes    an honest presenter sharing its screen; the hostile attendee
//              sends 50 annotation strokes of 10,000 points, weight 100,
//              across the monitor (baseline: it joins and sends nothing).
//
//   kinds      (not part of all) an honest presenter sharing a desktop whose
//              clock ticks every 33 ms and an honest attendee rebuilding it;
//              for every kind of message an attendee may send the presenter
//              (vzhostile_member kinds), one hostile attendee and then three
//              flood the presenter with it for a span (--span-ms, and half a
//              second after it for what the flood left queued); each span
//              is judged by what does not depend on the machine's load
//              (kind_rows_testlib.h): the CPU time the honest programs
//              spent past the same programs' without a flood just before,
//              the messages and page log lines it made, the memory kept,
//              and the gaps between the attendee's frames and the waits for
//              the presenter's page pings as load-following waits count
//              them. With --check the exit code is 1 when a row breaks its
//              bounds, unless --awaiting lists it (rows whose mend has not
//              landed: said, not failed).
//              --direction names whose kinds: to-presenter (the above, by
//              default); between-attendees, every kind an attendee may send
//              another (vzhostile_member kinds attendee), the hostile
//              attendees flooding the honest attendee, whose page is
//              pinged and whose log lines count; to-attendees, every kind a
//              presenter may send (vzhostile_member kinds presenter), the
//              hostile member joining as the session's presenter for each
//              span and two honest attendees its victims (no honest screen:
//              their pings and costs are judged, not frames; one flooder,
//              since a session has one presenter); media, every kind of
//              media a video member may send (vzhostile_member kinds media),
//              two honest video members with their test cameras on its
//              victims, subscribed to the hostile members' video as a page
//              shows a member that turned its video on (their page pings
//              and costs judged as a hostile presenter's attendees', and
//              their pictures of each other as arrived in the span).
//
// Blocks and strokes also run a third time with what slips past the first
// defence: 1,500 blocks that overlap without one covering another, and 50
// strokes of 100 points (each within the presenter's ink bound alone); and
// blocks a fourth time with the attendee joining the sharing in the span,
// after the 1,500 blocks were sent (the relay replays them to it).
//
//   vzhostile_cost --bin <folder of vzbridge, VelzarHub, vzrelay> [--work <folder>]
//                  [--display :N] [--case reconnect|blocks|strokes|all|kinds] [--seconds S]
//                  [--kinds all|KIND,...] [--span-ms MS] [--check] [--awaiting ROW,...]
//                  [--direction to-presenter|to-attendees|between-attendees|media]
//
// vzhostile_member is looked for beside this program. Prints one line per
// honest participant and run: pings sent, round trip min/median/max, pings
// never answered, and its VelzarHub's CPU in ms per second of the span.
// The kinds case prints its own table. A measurement: nothing is compared
// with a limit but by the kinds case with --check. Exit code 0 when every
// meeting ran (and, with --check, every row not awaiting its mend kept its
// bounds), 1 when one could not or a row broke them (it says why), 77 when
// there is no display and Xvfb is not installed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/app/demo/demo_display.h"
#include "client/app/demo/demo_options.h"
#include "client/app/demo/demo_relay.h"
#include "client/app/demo/demo_report.h"
#include "client/app/demo/desktop_picture.h"
#include "client/app/demo/kind_rows_testlib.h"
#include "client/app/demo/log_watch.h"
#include "client/app/demo/span_watch_testlib.h"
#include "client/app/demo/meeting_entry.h"
#include "client/app/demo/meeting_participant.h"
#include "client/app/demo/page_pings_testlib.h"
#include "platform/clock.h"
#include "platform/load_following_deadline_testlib.h"
#include "platform/piped_child_testlib.h"
#include "platform/process_stat.h"

namespace {

constexpr char kMeetId[] = "M4001";
constexpr char kDsId[] = "DS-M4001";
constexpr int kStepTimeoutMs = 30000;
// The hostile member's lines are short: more is not read.
constexpr size_t kMaxLineBytes = 400;
constexpr uint64_t kPingEveryMs = 100;
// Answers still due when the span ends are waited for this long before
// they count as lost: a frozen program answers late, not never.
constexpr uint64_t kPingGraceMs = 60000;
// The meeting runs this long before the span, so that the start's own work
// (first pictures, the first frame) is not counted.
constexpr uint64_t kSettleMs = 3000;
// The hostile member's message goes this far into the span.
constexpr uint64_t kHostileAtMs = 1000;
// The case's sizes, as a hostile member would pick them.
constexpr int kMonitorSide = 4096;
constexpr int kBlocks = 1500;
constexpr int kStrokes = 50;
constexpr int kStrokePoints = 10000;
constexpr int kStrokeWeight = 100;
// Short enough that each stroke's ink passes the presenter's bound alone.
constexpr int kShortStrokePoints = 100;

// The kinds case: the hostile attendees of its bigger rows, each with a
// credential of its own; how long the meeting may take to answer pings and
// send frames again after a flood before it is started anew (a
// load-following wait); how long the pings of a span may still come (the
// same).
constexpr int kMostHostileAttendees = 3;
constexpr uint64_t kRecoverMs = 10000;
// A span's figures run on this long after its flood ends.
constexpr uint64_t kAftermathMs = 500;
// After a span the meeting is probed this long at a time until a probe keeps
// within the baseline's bounds, so that no span begins with what the one
// before left queued.
constexpr uint32_t kProbeMs = 700;
constexpr uint64_t kKindsPingGraceMs = 15000;
// A hostile presenter's attendees join its sharing before each span: what
// their joining costs them is done this long after it.
constexpr uint32_t kJoinSettleMs = 1000;
// What an attendee's monitor frames may take at once: its frame budget's
// burst (an 8192x8192 monitor and 64 MiB more, the sharing engine's
// CMonitorFrames, which this layer does not see).
constexpr int64_t kAttendeeFramesAtOnceKiB = int64_t{320} << 10;
// The media direction's honest video members, each a victim.
constexpr int kMediaVictims = 2;
// The first hostile attendee's roster number (R1 presents, R2 attends).
constexpr int kFirstHostileRoster = 3;

struct Options {
  std::string bin;
  std::string language = "en-us";
  std::string work;
  std::string display;
  std::string which = "all";
  int seconds = 15;
  std::string kinds = "all";
  int span_ms = 1500;
  bool check = false;
  std::string awaiting;
  std::string direction = "to-presenter";
};

std::vector<DemoOption> OptionsOf(Options* options) {
  std::vector<DemoOption> list = DemoMeetingOptions(&options->bin, &options->language, &options->work, &options->display);
  list.insert(list.end(), {
      {"--case", true, false,
       [options](const std::string& v) {
         options->which = v;
         return v == "reconnect" || v == "blocks" || v == "strokes" || v == "all" || v == "kinds";
       }},
      {"--seconds", true, false, [options](const std::string& v) { return ParseDemoInt(v, 2, 600, &options->seconds); }},
      {"--kinds", true, false, [options](const std::string& v) { options->kinds = v; return !v.empty(); }},
      {"--span-ms", true, false, [options](const std::string& v) { return ParseDemoInt(v, 500, 60000, &options->span_ms); }},
      {"--check", false, false, [options](const std::string&) {
         options->check = true;
         return true;
       }},
      {"--awaiting", true, false, [options](const std::string& v) { options->awaiting = v; return true; }},
      {"--direction", true, false,
       [options](const std::string& v) {
         options->direction = v;
         return v == "to-presenter" || v == "to-attendees" || v == "between-attendees" || v == "media";
       }},
  });
  return list;
}

// Each case's runs: the baseline, the hostile member as the case says, and
// (blocks, strokes) the same member sending what slips under the first
// defence: blocks that overlap without covering one another, strokes short
// enough to pass the ink bound one by one; and (blocks) an attendee that
// joins the sharing after the hostile blocks were sent, so that the relay
// replays them to it.
enum class Variant { kBaseline, kHostile, kHostileOtherwise, kLateJoiner };

struct Row {
  std::string scenario;
  std::string member;
  PingFigures pings;
  double cpu_ms_per_s = 0;
  std::string hostile;  // what the hostile member said it did
};

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string HostileRoster(int index) { return "R" + std::to_string(kFirstHostileRoster + index); }

// How often a row whose costs pass their bounds is flooded before it counts
// as broken: a fault's cost comes at every flood.
constexpr int kFloodsAtMost = 3;

struct KindRow {
  std::string kind;  // "baseline" for the spans without a flood
  int attendees = 0;
  SpanFigures figures;
  SpanFigures quiet;     // the same programs just before, without a flood
  FloodCosts costs;
  std::string hostile;   // what the hostile attendees said they sent
  std::string heard;     // and what they said they heard
  std::string breach;    // what broke the bounds ("" within them)
  std::string first_try; // what broke them at the row's earlier floods, when it was flooded again
};

class HostileCost {
 public:
  explicit HostileCost(const Options& options) : options_(options) {}

  int Run() {
    if (!MakeWorkFolder(options_.work, "vzhostile-cost", &work_)) return Fail("setup", "cannot make " + work_);
    std::string why, detail;
    bool missing = false;
    if (!display_.Open(options_.display, 1920, 1080, &detail, &why, &missing)) {
      Fail("display", why);
      return missing ? DemoDisplay::kNoDisplayExitCode : 1;
    }
    PrintStage("display", detail);
    std::error_code error;
    member_program_ =
        (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "vzhostile_member").string();
    if (options_.which == "kinds") return Kinds();
    const bool all = options_.which == "all";
    for (const char* scenario : {"reconnect", "blocks", "strokes"}) {
      if (!all && options_.which != scenario) continue;
      for (const Variant variant :
           {Variant::kBaseline, Variant::kHostile, Variant::kHostileOtherwise, Variant::kLateJoiner}) {
        const std::string name = scenario;
        bool ran = true;
        if (name == "reconnect") {
          if (variant == Variant::kBaseline || variant == Variant::kHostile) ran = Reconnect(variant == Variant::kHostile);
        } else if (name == "blocks") {
          ran = Blocks(variant);
        } else if (variant != Variant::kLateJoiner) {
          ran = Strokes(variant);
        }
        if (!ran) return Fail(name + " " + std::to_string(static_cast<int>(variant)), why_);
      }
    }
    std::printf("\nsummary (%d s spans, a ping every %llu ms; load average %s)\n", options_.seconds,
                static_cast<unsigned long long>(kPingEveryMs), LoadAverage().c_str());
    std::printf("  %-20s %-9s %6s %8s %8s %8s %5s %10s  %s\n", "run", "member", "pings", "min ms", "median", "max ms",
                "lost", "CPU ms/s", "hostile member");
    for (const Row& row : rows_) {
      std::printf("  %-20s %-9s %6zu %8llu %8llu %8llu %5zu %10.0f  %s\n", row.scenario.c_str(), row.member.c_str(),
                  row.pings.sent, static_cast<unsigned long long>(row.pings.min_ms),
                  static_cast<unsigned long long>(row.pings.median_ms),
                  static_cast<unsigned long long>(row.pings.max_ms), row.pings.lost, row.cpu_ms_per_s,
                  row.hostile.c_str());
    }
    return 0;
  }

 private:
  struct Honest {
    std::string name;
    std::string roster;
    std::unique_ptr<MeetingParticipant> programs;
  };

  static std::string LoadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    char text[64] = {0};
    if (file != nullptr) {
      if (std::fgets(text, sizeof(text), file) == nullptr) text[0] = 0;
      std::fclose(file);
    }
    std::string load(text);
    // The first three figures: 1, 5 and 15 minutes.
    size_t end = 0;
    for (int i = 0; i < 3 && end != std::string::npos; ++i) end = load.find(' ', end + 1);
    return load.substr(0, end);
  }

  int Fail(const std::string& stage, const std::string& why) {
    PrintFailure(stage, why, "", work_);
    return 1;
  }

  bool Stop(const std::string& why) {
    why_ = why;
    return false;
  }

  bool StartRelay(const std::string& folder, const std::vector<DemoMember>& members) {
    relay_ = std::make_unique<vz::PipedChild>();
    tokens_.clear();
    std::string why;
    if (!StartDemoMeetingRelay(options_.bin, folder, {}, kMeetId, members, relay_.get(), &port_, &tokens_, &why)) {
      return Stop(why);
    }
    PrintStage("relay up", DemoRelayDetail(*relay_, port_));
    return true;
  }

  bool Enter(Honest& honest, const std::string& folder, const std::vector<std::string>& environment,
             const std::string& rosters) {
    honest.programs = std::make_unique<MeetingParticipant>(honest.name, folder + "/" + honest.name,
                                                           transcript_ != nullptr ? transcript_ : stdout);
    MeetingEntry entry;
    entry.bridge = options_.bin + "/vzbridge";
    entry.environment = environment;
    entry.environment.push_back("DISPLAY=" + display_.name());
    entry.meet_id = kMeetId;
    entry.language = options_.language;
    entry.roster = honest.roster;
    entry.rosters = rosters;
    std::string why;
    if (!EnterMeeting(*honest.programs, entry, kStepTimeoutMs, &why)) return Stop(honest.name + ": " + why);
    PrintStage(honest.name + " started", "VelzarHub " + std::to_string(honest.programs->hub_pid()));
    return true;
  }

  bool StartHostile(vz::PipedChild* child, const std::vector<std::string>& args, bool wait_ready) {
    std::vector<std::string> argv = {"vzhostile_member"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!child->Start(member_program_, argv, {})) return Stop("cannot start " + member_program_);
    std::string line;
    if (wait_ready && (!child->ReadLine(&line, kMaxLineBytes, kStepTimeoutMs) || line != "ready")) {
      return Stop("the hostile member said [" + line + "] rather than ready");
    }
    return true;
  }

  // The honest member joins the meeting's video as its page has it join.
  bool JoinVideo(Honest& one) {
    const std::string port = std::to_string(port_);
    one.programs->Send(std::string("{\"type\":\"AV_SESSION_REQUEST_JOIN\",\"action\":{\"av_conf\":{\"conf_id\":\"") +
                       kMeetId + "\",\"server_addr\":\"127.0.0.1\",\"port\":" + port + ",\"tcp_port\":" + port +
                       ",\"token\":\"" + tokens_.at(one.roster) + "\",\"broadcast\":0,\"layout\":0},\"av_state\":{\"id\":\"" +
                       one.roster + "\"}}}");
    return one.programs->WaitForFollowingLoad("AV_SESSION_RESPONSE_JOINED", kStepTimeoutMs) ||
           Stop(one.name + " never joined the video");
  }
  void CameraOn(Honest& one) {
    one.programs->Send(std::string("{\"type\":\"AV_SESSION_REQUEST_CAMERAON\",\"action\":{\"av_conf\":{\"conf_id\":\"") +
                       kMeetId + "\"}}}");
  }

  std::vector<std::string> HostileArgs(const std::string& mode, const std::string& roster) const {
    return {mode, "--port", std::to_string(port_), "--meeting", kMeetId, "--roster", roster, "--token",
            tokens_.at(roster), "--ds-id", kDsId};
  }

  // The span: every honest member pinged, its CPU time read before and
  // after; `begin` does the hostile member's part kHostileAtMs in.
  bool Measure(const std::string& scenario, std::vector<Honest*> honest, const std::function<bool()>& begin,
               const std::function<std::string()>& finish) {
    vz::SleepMs(static_cast<uint32_t>(kSettleMs));
    std::vector<std::unique_ptr<PagePinger>> pingers;
    std::vector<vz::ProcessStat> before(honest.size()), after(honest.size());
    for (size_t i = 0; i < honest.size(); ++i) {
      pingers.push_back(std::make_unique<PagePinger>(honest[i]->programs.get(), kMeetId, kPingEveryMs));
      if (!vz::ReadProcessStat(honest[i]->programs->hub_pid(), &before[i])) {
        return Stop("cannot read " + honest[i]->name + "'s CPU time");
      }
      pingers.back()->Start();
    }
    const uint64_t start = vz::MonotonicMs();
    vz::SleepMs(static_cast<uint32_t>(kHostileAtMs));
    if (!begin()) return false;
    const uint64_t span = static_cast<uint64_t>(options_.seconds) * 1000;
    const uint64_t now = vz::MonotonicMs();
    if (now < start + span) vz::SleepMs(static_cast<uint32_t>(start + span - now));
    for (auto& pinger : pingers) pinger->StopSending();
    const double seconds = static_cast<double>(vz::MonotonicMs() - start) / 1000.0;
    for (size_t i = 0; i < honest.size(); ++i) {
      if (!vz::ReadProcessStat(honest[i]->programs->hub_pid(), &after[i])) {
        return Stop(honest[i]->name + "'s VelzarHub ended during the span");
      }
    }
    const std::string hostile = finish();
    for (size_t i = 0; i < honest.size(); ++i) {
      Row row;
      row.scenario = scenario;
      row.member = honest[i]->name;
      row.pings = pingers[i]->Figures(kPingGraceMs);
      row.cpu_ms_per_s = static_cast<double>(after[i].cpu_ms - before[i].cpu_ms) / seconds;
      row.hostile = hostile;
      char text[200];
      std::snprintf(text, sizeof(text), "%zu pings, %llu/%llu/%llu ms, %zu lost, CPU %.0f ms/s", row.pings.sent,
                    static_cast<unsigned long long>(row.pings.min_ms),
                    static_cast<unsigned long long>(row.pings.median_ms),
                    static_cast<unsigned long long>(row.pings.max_ms), row.pings.lost, row.cpu_ms_per_s);
      PrintStage(scenario + " " + row.member, text);
      rows_.push_back(row);
    }
    return true;
  }

  bool StopAll(std::vector<Honest*> honest) {
    std::vector<MeetingParticipant*> programs;
    for (Honest* one : honest) programs.push_back(one->programs.get());
    MeetingParticipant* unended = nullptr;
    std::string why;
    // A program still busy with what the hostile member sent may not end
    // on the stop request: said, and ended, so that the next run can go on.
    if (!StopParticipants(programs, kStepTimeoutMs, &unended, &why)) PrintStage("stop", why + "; killed");
    for (MeetingParticipant* one : programs) one->Kill();
    relay_.reset();
    return true;
  }

  // A run's folder in the work folder: the case and the variant's number
  // (0 the baseline), short, since the programs' sockets are made in it and
  // a socket's path is short.
  std::string Folder(const std::string& scenario, Variant variant) const {
    const std::string folder = work_ + "/" + scenario + std::to_string(static_cast<int>(variant));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    PrintStage("run", "in " + folder);
    return folder;
  }

  bool Reconnect(bool hostile) {
    const std::string folder = Folder("reconnect", hostile ? Variant::kHostile : Variant::kBaseline);
    if (!StartRelay(folder, {{"R1"}, {"R2"}, {"R3"}})) return false;
    const std::string rosters = "{\"id\":\"R1\",\"user\":{\"name\":\"Alice\"},\"is_host\":true,\"is_presenter\":false},"
                                "{\"id\":\"R2\",\"user\":{\"name\":\"Bob\"},\"is_presenter\":false},"
                                "{\"id\":\"R3\",\"user\":{\"name\":\"Mallory\"},\"is_presenter\":false}";
    Honest alice{"alice", "R1", nullptr}, bob{"bob", "R2", nullptr};
    for (Honest* one : {&alice, &bob}) {
      if (!Enter(*one, folder, {"VZ_VIDEO_TEST_CAMERA=1"}, rosters) || !JoinVideo(*one)) return false;
    }
    for (Honest* one : {&alice, &bob}) CameraOn(*one);
    vz::PipedChild member;
    const std::vector<std::string> args = [&] {
      std::vector<std::string> list = HostileArgs("reconnect", "R3");
      list.insert(list.end(), {"--seconds", std::to_string(options_.seconds - kHostileAtMs / 1000)});
      return list;
    }();
    const bool measured = Measure(
        hostile ? "reconnect" : "reconnect baseline", {&alice, &bob},
        [&] { return !hostile || StartHostile(&member, args, false); },
        [&] {
          std::string line;
          if (hostile) member.ReadLine(&line, kMaxLineBytes, kStepTimeoutMs);
          return line;
        });
    return measured && StopAll({&alice, &bob});
  }

  static const char* RunName(const char* scenario, Variant variant) {
    static const std::map<std::string, std::vector<const char*>> kNames = {
        {"blocks", {"blocks baseline", "blocks", "blocks overlapping", "blocks late joiner"}},
        {"strokes", {"strokes baseline", "strokes", "strokes short"}}};
    return kNames.at(scenario)[static_cast<size_t>(variant)];
  }

  bool Blocks(Variant variant) {
    const bool hostile = variant != Variant::kBaseline;
    const std::string folder = Folder("blocks", variant);
    if (!StartRelay(folder, {{"R1", true}, {"R2"}})) return false;
    vz::PipedChild presenter;
    std::vector<std::string> args = HostileArgs("blocks", "R1");
    args.insert(args.end(), {"--side", std::to_string(kMonitorSide), "--blocks", hostile ? std::to_string(kBlocks) : "1",
                             "--overlap", variant == Variant::kHostileOtherwise ? "1" : "0"});
    if (!StartHostile(&presenter, args, true)) return false;
    // A late joiner: the blocks are kept by the relay before the attendee
    // joins the sharing, which it does in the span.
    const bool late = variant == Variant::kLateJoiner;
    std::string sent;
    if (late && (!presenter.WriteAll("send\n", 5000) || !presenter.ReadLine(&sent, kMaxLineBytes, kStepTimeoutMs))) {
      return Stop("the hostile presenter sent nothing");
    }
    const std::string rosters = "{\"id\":\"R1\",\"user\":{\"name\":\"Mallory\"},\"is_host\":true,\"is_presenter\":true},"
                                "{\"id\":\"R2\",\"user\":{\"name\":\"Ada\"},\"is_presenter\":false}";
    Honest attendee{"attendee", "R2", nullptr};
    if (!Enter(attendee, folder, {}, rosters)) return false;
    if (!late) {
      attendee.programs->Send(SharingRequest("DS_SESSION_REQUEST_START", "R2", false));
      if (!attendee.programs->WaitFor("DS_SESSION_RESPONSE_STARTED", kStepTimeoutMs)) {
        return Stop("the attendee's sharing never started");
      }
    }
    const bool measured = Measure(
        RunName("blocks", variant), {&attendee},
        [&] {
          if (late) {
            attendee.programs->Send(SharingRequest("DS_SESSION_REQUEST_START", "R2", false));
            return true;
          }
          return presenter.WriteAll("send\n", 5000) || Stop("the hostile presenter took no command");
        },
        [&] {
          std::string line = sent;
          if (!late) presenter.ReadLine(&line, kMaxLineBytes, kStepTimeoutMs);
          presenter.WriteAll("quit\n", 5000);
          return late ? "joined after: " + line : line;
        });
    return measured && StopAll({&attendee});
  }

  bool Strokes(Variant variant) {
    const bool hostile = variant != Variant::kBaseline;
    const std::string folder = Folder("strokes", variant);
    if (!StartRelay(folder, {{"R1", true}, {"R3"}})) return false;
    const std::string rosters = "{\"id\":\"R1\",\"user\":{\"name\":\"Pat\"},\"is_host\":true,\"is_presenter\":true},"
                                "{\"id\":\"R3\",\"user\":{\"name\":\"Mallory\"},\"is_presenter\":false}";
    Honest presenter{"presenter", "R1", nullptr};
    if (!Enter(presenter, folder, {}, rosters)) return false;
    presenter.programs->Send(SharingRequest("DS_SESSION_REQUEST_QUICKSTART", "R1", true));
    if (!presenter.programs->WaitFor("DS_SESSION_RESPONSE_STARTED", kStepTimeoutMs)) {
      return Stop("the presenter's sharing never started");
    }
    vz::PipedChild attendee;
    std::vector<std::string> args = HostileArgs("strokes", "R3");
    const int points = variant == Variant::kHostileOtherwise ? kShortStrokePoints : kStrokePoints;
    args.insert(args.end(), {"--to", "R1", "--side", "1080", "--count", hostile ? std::to_string(kStrokes) : "0",
                             "--points", std::to_string(points), "--weight", std::to_string(kStrokeWeight)});
    if (!StartHostile(&attendee, args, true)) return false;
    const bool measured = Measure(
        RunName("strokes", variant), {&presenter},
        [&] { return attendee.WriteAll("send\n", 5000) || Stop("the hostile attendee took no command"); },
        [&] {
          std::string line;
          attendee.ReadLine(&line, kMaxLineBytes, kStepTimeoutMs);
          attendee.WriteAll("quit\n", 5000);
          return line;
        });
    return measured && StopAll({&presenter});
  }

  // The kinds case: one meeting (started anew when a flood leaves it
  // unable to answer), a baseline span first, and a span for each
  // kind with one hostile attendee and then with kMostHostileAttendees.
  int Kinds() {
    std::vector<std::string> kinds;
    if (!ListKinds(&kinds)) return Fail("kinds", why_);
    kinds_folder_ = Folder("kinds", Variant::kBaseline);
    // Every message of its many spans to and from the programs: a file, not the output.
    const std::string transcript = kinds_folder_ + "/transcript.txt";
    transcript_ = std::fopen(transcript.c_str(), "w");
    if (transcript_ == nullptr) return Fail("kinds", "cannot write " + transcript);
    PrintStage("transcript", transcript);
    if (!StartRelay(kinds_folder_, KindsMembers())) return Fail("relay", why_);
    std::string why;
    std::unique_ptr<DesktopPicture> desktop = DesktopPicture::Open(display_.name(), &why);
    if (!desktop) return Fail("desktop picture", why);
    ScreenTicker ticker(*desktop);
    if (!StartKindsMeeting()) return Fail("meeting", why_);
    vz::SleepMs(static_cast<uint32_t>(kSettleMs));  // the start's own work is not a baseline's
    // The rows awaiting a mend run last: a flood that leaves the meeting
    // unable to come back ends the run there, rather than costing a new
    // meeting per row, and weighs on no row that is to keep its bounds.
    std::vector<std::pair<std::string, int>> order, awaited;
    for (const std::string& kind : kinds) {
      for (const int attendees : {1, kMostHostileAttendees}) {
        if (HostilePresenter() && attendees > 1) continue;  // a session has one presenter
        (RowListed(options_.awaiting, kind, attendees) ? awaited : order).push_back({kind, attendees});
      }
    }
    order.insert(order.end(), awaited.begin(), awaited.end());
    std::vector<KindRow> rows;
    if (!KindSpan("baseline", 0, false, &rows)) return Fail("baseline", why_);
    for (size_t i = 0; i < order.size(); ++i) {
      const bool only_awaited = i + 1 >= order.size() - awaited.size();
      if (!KindSpan(order[i].first, order[i].second, only_awaited, &rows)) return Fail(order[i].first, why_);
      if (only_awaited && !rows.back().breach.empty()) {
        PrintStage("kinds", "the meeting did not come back; the rows awaiting their mends after this one are not run");
        break;
      }
      // A row whose costs passed their bounds is flooded again, up to
      // kFloodsAtMost floods, and judged by the last: on a shared machine one
      // span can be dear for reasons of its own (another program's burst in
      // the quiet probe beside it), while what a fault makes a flood cost it
      // costs every time. A meeting that did not come back is not tried again.
      for (int flood = 1; flood < kFloodsAtMost && rows.back().breach.empty() &&
                          !RowListed(options_.awaiting, order[i].first, order[i].second);
           ++flood) {
        const std::string breach = CostBreach(rows.back());
        if (breach.empty()) break;
        PrintStage(order[i].first + "/" + std::to_string(order[i].second),
                   "past its bounds at flood " + std::to_string(flood) + " (" + breach + "); flooded again");
        std::string earlier = rows.back().first_try;
        rows.pop_back();
        if (!KindSpan(order[i].first, order[i].second, only_awaited, &rows)) return Fail(order[i].first, why_);
        rows.back().first_try = earlier.empty() ? breach : earlier + "; then " + breach;
      }
    }
    StopKindsMeeting();
    std::fclose(transcript_);
    transcript_ = nullptr;
    return KindsTable(rows);
  }

  bool ListKinds(std::vector<std::string>* kinds) {
    vz::PipedChild lister;
    std::vector<std::string> argv = {"vzhostile_member", "kinds"};
    if (options_.direction == "to-attendees") argv.push_back("presenter");
    if (options_.direction == "between-attendees") argv.push_back("attendee");
    if (Media()) argv.push_back("media");
    if (!lister.Start(member_program_, argv, {})) return Stop("cannot start " + member_program_);
    std::string line;
    while (lister.ReadLine(&line, kMaxLineBytes, kStepTimeoutMs)) {
      if (options_.kinds == "all" || RowListed(options_.kinds, line, 1)) kinds->push_back(line);
    }
    int code = -1;
    if (!lister.Wait(kStepTimeoutMs, &code) || code != 0) return Stop("vzhostile_member kinds failed");
    return !kinds->empty() || Stop("no kind is named both by vzhostile_member and --kinds " + options_.kinds);
  }

  // The presenter sharing monitor 1 and the attendee rebuilding it, in a
  // sandbox of their own each time they start.
  bool StartKindsMeeting() {
    const std::string folder = kinds_folder_ + "/m" + std::to_string(++kind_meetings_);
    const std::string rosters = [] {
      std::string list = "{\"id\":\"R1\",\"user\":{\"name\":\"Pat\"},\"is_host\":true,\"is_presenter\":true},"
                         "{\"id\":\"R2\",\"user\":{\"name\":\"Ada\"},\"is_presenter\":false}";
      for (int i = 0; i < kMostHostileAttendees; ++i) {
        list += ",{\"id\":\"" + HostileRoster(i) + "\",\"user\":{\"name\":\"Mallory " + std::to_string(i) +
                "\"},\"is_presenter\":false}";
      }
      return list;
    }();
    kind_watch_.reset();
    const std::string dump = folder + "/attendee-frame.vzfd";
    if (Media()) {
      // Two honest video members, each seeing the other's camera.
      kind_presenter_ = std::make_unique<Honest>(Honest{"alice", "R1", nullptr});
      kind_attendee_ = std::make_unique<Honest>(Honest{"bob", "R2", nullptr});
      for (Honest* one : {kind_presenter_.get(), kind_attendee_.get()}) {
        if (!Enter(*one, folder, {"VZ_VIDEO_TEST_CAMERA=1"}, rosters) || !JoinVideo(*one)) return false;
      }
      pictures_.clear();
      for (Honest* one : {kind_presenter_.get(), kind_attendee_.get()}) {
        pictures_.push_back(std::make_unique<LogWatch>(one->programs->HubLog()));
        CameraOn(*one);
      }
      kind_watch_ = std::make_unique<FrameWatch>(folder + "/no-frames");  // no frames: it counts the load
      std::string missing = PicturesSince(kStepTimeoutMs);
      if (missing.empty()) missing = WaitMeetingAnswers(vz::MonotonicMs(), kStepTimeoutMs);
      return missing.empty() || Stop("the meeting did not start: " + missing);
    }
    if (HostilePresenter()) {
      // Two honest attendees; the hostile member presents in each span.
      kind_presenter_ = std::make_unique<Honest>(Honest{"attendee 2", HostileRoster(0), nullptr});
      kind_attendee_ = std::make_unique<Honest>(Honest{"attendee", "R2", nullptr});
      if (!Enter(*kind_presenter_, folder, {}, rosters)) return false;
      if (!Enter(*kind_attendee_, folder, {}, rosters)) return false;
      kind_watch_ = std::make_unique<FrameWatch>(dump);  // no frames: it counts the load
      const std::string missing = WaitMeetingAnswers(vz::MonotonicMs(), kStepTimeoutMs);
      return missing.empty() || Stop("the meeting did not start: " + missing);
    }
    kind_presenter_ = std::make_unique<Honest>(Honest{"presenter", "R1", nullptr});
    kind_attendee_ = std::make_unique<Honest>(Honest{"attendee", "R2", nullptr});
    if (!Enter(*kind_presenter_, folder, {}, rosters)) return false;
    kind_presenter_->programs->Send(SharingRequest("DS_SESSION_REQUEST_QUICKSTART", "R1", true));
    if (!kind_presenter_->programs->WaitFor("DS_SESSION_RESPONSE_STARTED", kStepTimeoutMs)) {
      return Stop("the presenter's sharing never started");
    }
    if (!Enter(*kind_attendee_, folder, {"VZ_SHARE_FRAME_DUMP=" + dump}, rosters)) return false;
    kind_watch_ = std::make_unique<FrameWatch>(dump);
    const uint64_t asked = vz::MonotonicMs();
    kind_attendee_->programs->Send(SharingRequest("DS_SESSION_REQUEST_START", "R2", false));
    if (!kind_attendee_->programs->WaitFor("DS_SESSION_RESPONSE_STARTED", kStepTimeoutMs)) {
      return Stop("the attendee's sharing never started");
    }
    const std::string missing = WaitMeetingAnswers(asked, kStepTimeoutMs);
    return missing.empty() || Stop("the meeting did not start: " + missing);
  }

  // "" once each honest video member shows a picture of the other's camera
  // that it received from now on, within `budget_ms` as a load-following
  // wait counts it; else whose did not come. Pictures are logged every
  // 30th (CPictureCounterSink).
  std::string PicturesSince(int budget_ms) {
    const Honest* members[2] = {kind_presenter_.get(), kind_attendee_.get()};
    for (auto& watch : pictures_) watch->NewLines();
    std::string missing;
    for (int i = 0; i < 2; ++i) {
      const Honest& other = *members[1 - i];
      if (!pictures_[static_cast<size_t>(i)]->Wait("from [" + other.roster + "]", budget_ms)) {
        missing += std::string(missing.empty() ? "" : ", ") + "no picture of " + other.name + "'s camera at " +
                   members[i]->name + "'s";
      }
    }
    return missing;
  }

  // "" once the presenter answers its page's pings and the attendee rebuilt
  // a frame since `since`, within `timeout_ms`; else which did not come.
  std::string WaitMeetingAnswers(uint64_t since, uint64_t timeout_ms) {
    vz::LoadFollowingDeadline deadline(timeout_ms);
    PagePinger pinger(Pinged().programs.get(), kMeetId, kPingEveryMs);
    pinger.Start();
    if (!FramesJudged()) {
      vz::SleepMs(kProbeMs);
    } else {
      while (!kind_watch_->FrameSince(since) && !deadline.Passed()) vz::SleepMs(FrameWatch::kPollMs);
    }
    pinger.StopSending();
    const PingFigures pings = pinger.FiguresFollowingLoad(timeout_ms, nullptr);
    std::string missing;
    if (FramesJudged() && !kind_watch_->FrameSince(since)) missing = "no frame of the attendee";
    if (pings.lost > 0) missing += std::string(missing.empty() ? "" : ", ") + "no answer to the " + Pinged().name + "'s pings";
    return missing;
  }

  // "" once a probe of kProbeMs keeps within the recovered bounds (the
  // meeting handled what a flood left queued), within a load-following
  // kRecoverMs; else what the last probe broke. The probe that keeps within
  // them is the next row's quiet span.
  std::string WaitHealthy() {
    vz::LoadFollowingDeadline deadline(kRecoverMs);
    std::string breach = "no probe";
    do {
      SpanFigures probe;
      if (!Watch(kProbeMs, &probe)) return "a program ended";
      breach = RecoveryBreach(probe);
      if (breach.empty()) {
        quiet_ = probe;
        return "";
      }
    } while (!deadline.Passed());
    return breach;
  }

  // The meeting watched for `ms` (wall) with nothing else done: the
  // presenter's page pinged, the attendee's frames, both programs' CPU time
  // and memory. False when a program ended.
  bool Watch(uint64_t ms, SpanFigures* figures, const std::function<void()>& begin = nullptr) {
    MeetingParticipant& presenter = *kind_presenter_->programs;
    MeetingParticipant& attendee = *kind_attendee_->programs;
    vz::ProcessStat presenter_before, attendee_before, presenter_after, attendee_after;
    PagePinger pinger(Pinged().programs.get(), kMeetId, kPingEveryMs);
    if (!vz::ReadProcessStat(presenter.hub_pid(), &presenter_before) ||
        !vz::ReadProcessStat(attendee.hub_pid(), &attendee_before)) {
      return false;
    }
    pinger.Start();
    const uint64_t from = vz::MonotonicMs();
    if (begin) begin();
    const uint64_t now = vz::MonotonicMs();
    if (now < from + ms) vz::SleepMs(static_cast<uint32_t>(from + ms - now));
    const uint64_t to = vz::MonotonicMs();
    const bool read = vz::ReadProcessStat(presenter.hub_pid(), &presenter_after) &&
                      vz::ReadProcessStat(attendee.hub_pid(), &attendee_after);
    pinger.StopSending();
    if (!read) return false;
    figures->seconds = static_cast<double>(to - from) / 1000.0;
    figures->first = Media() ? "alice" : HostilePresenter() ? "attendee 2" : "presenter";
    figures->second = Media() ? "bob" : "attendee";
    figures->frames_judged = FramesJudged();
    // What the attendee's frames may take at once (an 8192x8192 monitor and
    // more): a frame made in one span may be touched, and counted, in a
    // later one.
    figures->frames_allowed_kib = HostilePresenter() ? kAttendeeFramesAtOnceKiB : 0;
    // Each honest video member answers each hostile stream with its feedback.
    if (Media()) figures->answers_per_member_second = kMediaVictims * kMediaFeedbackPerStreamSecond;
    figures->presenter_cpu_ms = presenter_after.cpu_ms - presenter_before.cpu_ms;
    figures->attendee_cpu_ms = attendee_after.cpu_ms - attendee_before.cpu_ms;
    figures->presenter_memory_kib =
        static_cast<int64_t>(presenter_after.resident_kib) - static_cast<int64_t>(presenter_before.resident_kib);
    figures->attendee_memory_kib =
        static_cast<int64_t>(attendee_after.resident_kib) - static_cast<int64_t>(attendee_before.resident_kib);
    FrameWatch& watch = *kind_watch_;
    figures->pings = pinger.FiguresFollowingLoad(
        kKindsPingGraceMs, [&watch](uint64_t a, uint64_t b) { return watch.CountedMs(a, b); });
    figures->largest_wait_counted_ms = figures->pings.largest_counted_ms;
    watch.Figures(from, to, figures);
    return true;
  }

  // One span: `attendees` hostile attendees (none for a baseline) flood the
  // presenter with `kind` for the whole span; then the meeting is given
  // time to answer again, and started anew when it does not.
  // With `last_may_break`, a meeting that does not come back is not started
  // anew: the caller ends the run.
  bool KindSpan(const std::string& kind, int attendees, bool last_may_break, std::vector<KindRow>* rows) {
    std::vector<std::unique_ptr<vz::PipedChild>> hostile;
    for (int i = 0; i < attendees; ++i) {
      hostile.push_back(std::make_unique<vz::PipedChild>());
      if (Media()) {
        // A video member of its own, which both honest members subscribe
        // to (their pages show every camera that is on); it records
        // alice's camera for the stream it replays.
        std::vector<std::string> args = HostileArgs("media", HostileRoster(i));
        args.insert(args.end(), {"--kind", kind, "--ms", std::to_string(options_.span_ms), "--record-from", "R1",
                                 "--subscribers", std::to_string(kMediaVictims)});
        if (!StartHostile(hostile.back().get(), args, true)) return false;
        continue;
      }
      std::vector<std::string> args = HostileArgs("flood", HostilePresenter() ? "R1" : HostileRoster(i));
      args.insert(args.end(), {"--to", options_.direction == "to-presenter" ? "R1" : "R2", "--kind", kind, "--ms",
                               std::to_string(options_.span_ms), "--side", "1080"});
      if (HostilePresenter()) args.insert(args.end(), {"--from", "presenter"});
      if (!StartHostile(hostile.back().get(), args, true)) return false;
    }
    // A hostile presenter's attendees join its sharing as an honest page
    // has them: the flood begins once both are in it.
    if (HostilePresenter() && attendees > 0) {
      for (Honest* one : {kind_presenter_.get(), kind_attendee_.get()}) {
        one->programs->Send(SharingRequest("DS_SESSION_REQUEST_START", one->roster.c_str(), false));
        if (!one->programs->WaitForFollowingLoad("DS_SESSION_RESPONSE_STARTED", kStepTimeoutMs)) {
          return Stop(one->name + "'s sharing never started beside the hostile presenter");
        }
      }
      // What joining costs them (the sharing window shown, its first
      // picture) is not the flood's.
      vz::SleepMs(kJoinSettleMs);
    }
    KindRow row;
    row.kind = kind;
    row.attendees = attendees;
    MeetingParticipant& presenter = *kind_presenter_->programs;
    const auto victim_logs = [this] {
      if (options_.direction == "to-presenter") return kind_presenter_->programs->hidden_log_messages();
      if (options_.direction == "between-attendees") return kind_attendee_->programs->hidden_log_messages();
      return 0;
    };
    const int logs_before = victim_logs();
    const int first_logs_before = kind_presenter_->programs->hidden_log_messages();
    const int second_logs_before = kind_attendee_->programs->hidden_log_messages();
    // The span, and its aftermath: what the flood left queued is handled
    // after it, and counts as what the flood cost.
    const bool watched = Watch(static_cast<uint64_t>(options_.span_ms) + kAftermathMs, &row.figures, [&hostile] {
      for (auto& one : hostile) one->WriteAll("send\n", kStepTimeoutMs);
    });
    for (auto& one : hostile) {
      std::string line;
      one->ReadLine(&line, kMaxLineBytes, kStepTimeoutMs);
      row.hostile += (row.hostile.empty() ? "" : "; ") + line;
      one->WriteAll("quit\n", kStepTimeoutMs);
      unsigned long long heard = 0;
      if (one->ReadLine(&line, kMaxLineBytes, kStepTimeoutMs) &&
          std::sscanf(line.c_str(), "heard %llu", &heard) == 1) {
        row.costs.answers += heard;
        row.heard += (row.heard.empty() ? "" : "; ") + line;
      }
    }
    row.costs.page_logs = victim_logs() - logs_before;
    if (HostilePresenter() || Media()) {
      // Each honest member is a victim: the one whose page was handed the most.
      row.costs.page_logs = std::max(kind_presenter_->programs->hidden_log_messages() - first_logs_before,
                                     kind_attendee_->programs->hidden_log_messages() - second_logs_before);
    }
    for (auto& one : hostile) {
      int code = 0;
      one->Wait(kStepTimeoutMs, &code);
    }
    // A baseline is its own quiet span; a row's is the last quiet probe.
    if (attendees == 0) quiet_ = row.figures;
    row.quiet = quiet_;
    char text[300];
    std::snprintf(text, sizeof(text),
                  "%.1f frames/s, largest gap %llu ms (%llu counted); pings max %llu ms (%llu counted), %zu lost; "
                  "CPU ms %s %llu %s %llu in %.1f s; %llu messages to the flooders; %d page logs",
                  row.figures.frames_per_second, static_cast<unsigned long long>(row.figures.largest_gap_ms),
                  static_cast<unsigned long long>(row.figures.largest_gap_counted_ms),
                  static_cast<unsigned long long>(row.figures.pings.max_ms),
                  static_cast<unsigned long long>(row.figures.largest_wait_counted_ms), row.figures.pings.lost,
                  row.figures.first, static_cast<unsigned long long>(row.figures.presenter_cpu_ms),
                  row.figures.second, static_cast<unsigned long long>(row.figures.attendee_cpu_ms), row.figures.seconds,
                  static_cast<unsigned long long>(row.costs.answers), row.costs.page_logs);
    PrintStage(kind + "/" + std::to_string(attendees),
               std::string(text) + (row.hostile.empty() ? "" : "; the flooders: " + row.hostile + "; " + row.heard));
    std::string missing = !watched || !presenter.Alive() || !kind_attendee_->programs->Alive()
                              ? "a program ended"
                              : WaitHealthy();
    // Each one's pictures of the other come again after the flood.
    if (missing.empty() && Media() && attendees > 0) missing = PicturesSince(static_cast<int>(kRecoverMs));
    if (!missing.empty()) {
      row.breach = "the meeting did not come back within " + std::to_string(kRecoverMs / 1000) + " s (counted at the load): " + missing;
      rows->push_back(row);
      if (last_may_break) return true;
      PrintStage("restart", row.breach);
      StopKindsMeeting();
      if (!StartRelayIfGone() || !StartKindsMeeting()) return false;
      vz::SleepMs(static_cast<uint32_t>(kSettleMs));
      // The new programs' quiet span, for the next row's CPU time.
      const std::string back = WaitHealthy();
      return back.empty() || Stop("the meeting started anew did not settle: " + back);
    }
    // The quiet probe after it, too: the busier of the two is the row's.
    row.quiet = BusierQuiet(row.quiet, quiet_);
    rows->push_back(row);
    return true;
  }

  // The programs and the relay (StopAll ends both).
  void StopKindsMeeting() {
    kind_watch_.reset();
    std::vector<Honest*> started;
    for (Honest* one : {kind_presenter_.get(), kind_attendee_.get()}) {
      if (one != nullptr && one->programs != nullptr) started.push_back(one);
    }
    StopAll(started);
    if (kind_presenter_) kind_first_name_ = kind_presenter_->name;
    if (kind_attendee_) kind_second_name_ = kind_attendee_->name;
    kind_presenter_.reset();
    kind_attendee_.reset();
  }

  bool StartRelayIfGone() {
    if (relay_ != nullptr) return true;
    const std::string folder = kinds_folder_ + "/r" + std::to_string(kind_meetings_);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return StartRelay(folder, KindsMembers());
  }
  std::vector<DemoMember> KindsMembers() const {
    std::vector<DemoMember> members = {{"R1", !Media()}, {"R2"}};
    for (int i = 0; i < kMostHostileAttendees; ++i) members.push_back({HostileRoster(i)});
    return members;
  }

  // What a row's figures break of its bounds ("" within them).
  std::string CostBreach(const KindRow& row) const {
    if (row.kind == "baseline") return "";
    return KindRowBreach(row.figures, row.costs, row.quiet, std::max(row.attendees, 1), options_.span_ms / 1000.0);
  }

  int KindsTable(std::vector<KindRow>& rows) {
    const double flood_seconds = options_.span_ms / 1000.0;
    std::printf("\nkinds %s (%d ms spans, a ping every %llu ms; load average %s on %d cores; gaps and waits counted at "
                "the load, within %llu and %llu ms; CPU past the quiet span within %.0f ms per s of flood; "
                "CPU 1 is the %s's, CPU 2 the %s's)\n",
                options_.direction.c_str(), options_.span_ms, static_cast<unsigned long long>(kPingEveryMs), LoadAverage().c_str(),
                vz::MachineCores(), static_cast<unsigned long long>(kLargestGapMs),
                static_cast<unsigned long long>(kLargestWaitMs), kFloodCpuMsPerSecond, kind_first_name_.c_str(),
                kind_second_name_.c_str());
    std::printf("  %-26s %3s %8s %7s %7s %5s %9s %9s %7s %6s %5s  %s\n", "kind", "n", "frames/s", "gap", "wait",
                "lost", "CPU 1", "CPU 2", "MiB", "sent", "logs", "verdict");
    int broken = 0;
    for (KindRow& row : rows) {
      std::string breach =
          KindRowBreach(row.figures, row.costs, row.quiet, std::max(row.attendees, 1), flood_seconds);
      if (!row.breach.empty()) breach = row.breach + (breach.empty() ? "" : "; " + breach);
      std::string verdict = "within";
      if (!breach.empty()) {
        const bool awaited = RowListed(options_.awaiting, row.kind, row.attendees);
        verdict = (awaited ? "awaits its mend: " : "BROKEN: ") + breach;
        if (!awaited) ++broken;
      } else if (row.kind != "baseline" && RowListed(options_.awaiting, row.kind, row.attendees)) {
        verdict = "within (listed as awaiting its mend)";
      }
      if (!row.first_try.empty()) verdict += " (flooded again; before: " + row.first_try + ")";
      const auto extra = [&row, flood_seconds](uint64_t span, uint64_t quiet) {
        return ExtraCpuMsPerSecond(span, row.figures.seconds, quiet, row.quiet.seconds, flood_seconds);
      };
      std::printf("  %-26s %3d %8.1f %7llu %7llu %5zu %9.0f %9.0f %7.1f %6llu %5d  %s\n", row.kind.c_str(),
                  row.attendees, row.figures.frames_per_second,
                  static_cast<unsigned long long>(row.figures.largest_gap_counted_ms),
                  static_cast<unsigned long long>(row.figures.largest_wait_counted_ms), row.figures.pings.lost,
                  extra(row.figures.presenter_cpu_ms, row.quiet.presenter_cpu_ms),
                  extra(row.figures.attendee_cpu_ms, row.quiet.attendee_cpu_ms),
                  static_cast<double>(std::max(row.figures.presenter_memory_kib, row.figures.attendee_memory_kib)) /
                      1024.0,
                  static_cast<unsigned long long>(row.costs.answers), row.costs.page_logs, verdict.c_str());
    }
    std::fflush(stdout);
    if (!options_.check) return 0;
    if (broken > 0) return Fail("kinds", std::to_string(broken) + " rows broke their bounds");
    return 0;
  }

  // Whether the hostile member presents (its kinds reach the attendees).
  bool HostilePresenter() const { return options_.direction == "to-attendees"; }
  // Whether the hostile members are video members flooding media.
  bool Media() const { return options_.direction == "media"; }
  // Whether an honest attendee rebuilds an honest presenter's screen, whose
  // frames are judged.
  bool FramesJudged() const { return !HostilePresenter() && !Media(); }
  // The program whose page is pinged: the one the flood is addressed to.
  Honest& Pinged() const {
    return options_.direction == "to-presenter" ? *kind_presenter_ : *kind_attendee_;
  }

  std::string SharingRequest(const char* type, const char* roster, bool presenter) const {
    return std::string("{\"type\":\"") + type + "\",\"action\":{\"ds_conf\":{\"conf_id\":" + Quote(kMeetId) +
           ",\"server_addr\":\"127.0.0.1\",\"server_ip\":\"127.0.0.1\",\"port\":" + std::to_string(port_) +
           ",\"token\":" + Quote(tokens_.at(roster)) + "},\"ds_state\":{\"id\":" + Quote(roster) +
           ",\"ds_id\":" + Quote(kDsId) + ",\"is_presenter\":" + (presenter ? "1" : "0") + "}}}";
  }

  Options options_;
  std::string work_;
  std::string why_;
  std::string member_program_;
  DemoDisplay display_;
  std::unique_ptr<vz::PipedChild> relay_;
  int32_t port_ = 0;
  std::map<std::string, std::string> tokens_;
  std::vector<Row> rows_;
  // The kinds case's meeting.
  std::string kinds_folder_;
  int kind_meetings_ = 0;
  // The two honest programs watched (the names "kind_presenter_" and
  // "kind_attendee_" are the to-presenter direction's; with a hostile
  // presenter both are attendees).
  std::unique_ptr<Honest> kind_presenter_, kind_attendee_;
  std::string kind_first_name_ = "presenter", kind_second_name_ = "attendee";
  std::unique_ptr<FrameWatch> kind_watch_;
  // The media direction: each honest member's log (kind_presenter_'s,
  // then kind_attendee_'s), where its pictures of the other are reported.
  std::vector<std::unique_ptr<LogWatch>> pictures_;
  SpanFigures quiet_;  // the last span of the kinds' meeting without a flood
  std::FILE* transcript_ = nullptr;  // where the participants' messages are printed; null: the output
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string usage = std::string("usage: ") + argv[0] +
                            " --bin <folder of vzbridge, VelzarHub, vzrelay> [--work <folder>] [--display :N]\n"
                            "          [--case reconnect|blocks|strokes|all|kinds] [--seconds S]\n"
                            "          [--kinds all|KIND,...] [--span-ms MS] [--check] [--awaiting ROW,...]\n"
                            "          [--direction to-presenter|to-attendees|between-attendees|media]\n";
  const DemoCommandLine outcome = ParseDemoCommandLine(argc, argv, OptionsOf(&options), usage, stdout, stderr);
  if (outcome != DemoCommandLine::kRun) return DemoCommandLineExitCode(outcome);
  return HostileCost(options).Run();
}
