#pragma once
// The kinds table of vzhostile_cost: what one span of a real meeting cost
// the honest members while hostile attendees flooded the presenter with one
// kind of message, judged by what does not depend on the machine's load:
//
//   - the CPU time the flood cost the honest members' programs: their time
//     in the span past what the same programs spent per second without a
//     flood just before it, per second of the flood;
//   - what it made them send: messages to the hostile members besides the
//     screen, and log lines handed to the page;
//   - the memory their programs held after it beyond what they held before;
//   - what the honest users see: no gap between the attendee's frames and
//     no wait for an answer to a page's ping longer than a wait that follows
//     the load (vz::LoadFollowingDeadline) allows, every ping answered.
//
// A loaded machine slows an honest meeting, it does not make it spend more
// CPU time, send more or keep more: no bound here is a rate, a latency or a
// multiple of another span's figures.
#include <cstdint>
#include <string>

#include "client/app/demo/page_pings_testlib.h"

struct SpanFigures {
  // The two honest programs watched: an honest presenter and its attendee,
  // or (a hostile presenter's floods) two attendees; and whether the
  // attendee's frames are judged (no honest screen is shared when the
  // presenter is the flooder).
  const char* first = "presenter";
  const char* second = "attendee";
  bool frames_judged = true;
  // Memory the victims may hold past kFloodMemoryKiB: with a hostile
  // presenter, the frames of the monitors it announced, which an honest
  // share of the largest monitor makes each attendee hold as well.
  int64_t frames_allowed_kib = 0;
  // Messages each hostile member may be sent a second of the flood; 0:
  // kFloodAnswersPerMemberSecond. Video members' receivers each answer a
  // hostile stream with its feedback (kMediaFeedbackPerStreamSecond).
  double answers_per_member_second = 0;
  double seconds = 0;               // the span's length (wall)
  double frames_per_second = 0;     // the honest attendee's rebuilt frames (shown, not judged)
  uint64_t largest_gap_ms = 0;      // between them, the span's ends included (wall)
  uint64_t largest_gap_counted_ms = 0;  // the same gap as a load-following wait counts it
  PingFigures pings;                // the presenter's page pings
  uint64_t largest_wait_counted_ms = 0;  // the longest ping round trip, counted the same way
  // What the honest members' programs (each one's VelzarHub) spent: the
  // first's and the second's.
  uint64_t presenter_cpu_ms = 0, attendee_cpu_ms = 0;
  int64_t presenter_memory_kib = 0, attendee_memory_kib = 0;  // held after the span past before it
};

// What a span cost beside the span's own figures.
struct FloodCosts {
  uint64_t answers = 0;  // messages the hostile members were sent besides the screen
  int page_logs = 0;     // the flooded program's log lines handed to its page (the most of one victim's)
};

// Bounds of what users see, in ms as a LoadFollowingDeadline counts them: on
// a machine within its cores, wall time. An honest meeting's attendee sees
// a frame every tick of the desktop (33 ms), its page's pings are answered
// within tens of ms; a flood that stalls either for a second is a fault.
inline constexpr uint64_t kLargestGapMs = 1200;
inline constexpr uint64_t kLargestWaitMs = 1000;
// A meeting has come back from a flood once a probe keeps within these:
// nearer than a row must, so that no row begins with what the one before
// left queued.
inline constexpr uint64_t kRecoveredGapMs = 600;
inline constexpr uint64_t kRecoveredWaitMs = 600;

// What a flood may cost each honest program in CPU time, per second of the
// flood: a quarter of a core. A kind the relay passes on at the flood's
// pace costs the presenter a third of a core to most of one (reading and
// refusing each message); one the relay holds to its budget, next to
// nothing. An honest presenter spends about 160 ms a second on this
// desktop, so a load that starved it in the quiet span and not in the
// flood's stays below the bound too.
inline constexpr double kFloodCpuMsPerSecond = 250;
// The memory a flood may leave each honest program holding: what its
// queues may hold (the waiting shares, the page's log queue) with room for
// the allocator's own.
inline constexpr int64_t kFloodMemoryKiB = 48 << 10;
// Messages besides the screen the presenter may send each hostile member
// per second of a flood: its budgeted answers (a refusal, a drop line's
// notice) a second each kind, and a keepalive.
inline constexpr double kFloodAnswersPerMemberSecond = 8;
// The feedback a video member's receiver sends each stream it is sent, at
// most, a second: a loss report every 300 ms (the receive monitors'), and
// a key-frame request, a refresh request and a decoder event report every
// 500 ms each (the listen channel's throttles): 3.3 + 3 x 2 = 9.3.
inline constexpr double kMediaFeedbackPerStreamSecond = 10;
// Log lines handed to the page for each hostile member: what a budget
// passes at once (the command log's ten lines), then its drop line and a
// line a second; the page's own budget (50 at once) is past it.
inline constexpr double kFloodPageLogsAtOnce = 12;
inline constexpr double kFloodPageLogsPerSecond = 2;

// "" when `row` keeps within the bounds above, its CPU time judged against
// `quiet` (a span of the same programs without a flood, just before it) and
// its messages by `flooders` hostile members over `flood_seconds`; else what
// broke them ("presenter CPU 850 ms/s of flood over 200; ..."). A lost ping
// always breaks them.
std::string KindRowBreach(const SpanFigures& row, const FloodCosts& costs, const SpanFigures& quiet, int flooders,
                          double flood_seconds);
// "" when a probe of a meeting after a flood shows it came back: every ping
// answered, no gap or wait past the recovered bounds; else what did not.
std::string RecoveryBreach(const SpanFigures& probe);

// Of two quiet spans, one with each program's larger CPU time a second (in
// a span of one second): a row's CPU time is judged against the larger of
// the quiet spans before and after it.
SpanFigures BusierQuiet(const SpanFigures& a, const SpanFigures& b);

// The CPU time a span cost a program past `quiet`'s per second, per second
// of `flood_seconds` (never below 0).
double ExtraCpuMsPerSecond(uint64_t span_cpu_ms, double span_seconds, uint64_t quiet_cpu_ms, double quiet_seconds,
                           double flood_seconds);

// Rows are named "<kind>/<attendees>". True when `row` is on `list` (entries
// "<kind>" for all of its rows, or "<kind>/<attendees>" for one, split at
// commas).
bool RowListed(const std::string& list, const std::string& kind, int attendees);
