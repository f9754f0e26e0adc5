/*
 * Judges one span of a flooded meeting against fixed bounds and returns each broken bound as text
 * joined by "; ", or "" when all held. KindRowBreach first runs SeenBreaches for frame gaps, ping
 * waits and lost pings, then checks each program's CPU time past the quiet span, the memory kept,
 * and the messages and page logs, scaled by the number of flooders and the flood's length.
 * RecoveryBreach reuses SeenBreaches with the tighter recovered bounds. BusierQuiet builds the
 * quiet span to judge against, and RowListed matches row names.
 */
#include "client/app/demo/kind_rows_testlib.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

namespace {

class Breaches {
 public:
  template <typename... Args>
  void Add(const char* format, Args... args) {
    // snprintf cuts a message longer than 159 characters rather than overrunning the buffer.
    char text[160];
    std::snprintf(text, sizeof(text), format, args...);
    if (!text_.empty()) text_ += "; ";
    text_ += text;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The gap is judged only when frames are judged, while waits and lost pings are always judged; the
// wall figures are printed but never compared.
void SeenBreaches(const SpanFigures& span, uint64_t largest_gap_ms, uint64_t largest_wait_ms, Breaches* breaches) {
  if (span.frames_judged && span.largest_gap_counted_ms > largest_gap_ms) {
    breaches->Add("no frame for %llu ms counted at the load (%llu wall) over %llu",
                  static_cast<unsigned long long>(span.largest_gap_counted_ms),
                  static_cast<unsigned long long>(span.largest_gap_ms), static_cast<unsigned long long>(largest_gap_ms));
  }
  if (span.largest_wait_counted_ms > largest_wait_ms) {
    breaches->Add("a ping waited %llu ms counted at the load (%llu wall) over %llu",
                  static_cast<unsigned long long>(span.largest_wait_counted_ms),
                  static_cast<unsigned long long>(span.pings.max_ms), static_cast<unsigned long long>(largest_wait_ms));
  }
  if (span.pings.lost > 0) breaches->Add("%zu pings never answered", span.pings.lost);
}

}  // namespace

// Example: a quiet 160 ms over 1 s and a span of 620 ms over 2 s leave 620 - 320 = 300 ms, which
// over a 1.5 s flood is 200 ms per second.
double ExtraCpuMsPerSecond(uint64_t span_cpu_ms, double span_seconds, uint64_t quiet_cpu_ms, double quiet_seconds,
                           double flood_seconds) {
  // A quiet span of no length gives no baseline, so the whole span counts as extra.
  const double quiet_per_second = quiet_seconds > 0 ? static_cast<double>(quiet_cpu_ms) / quiet_seconds : 0;
  const double extra = static_cast<double>(span_cpu_ms) - quiet_per_second * span_seconds;
  // The 0.001 s floor keeps a zero-length flood from dividing by zero.
  return std::max(0.0, extra) / std::max(flood_seconds, 0.001);
}

std::string KindRowBreach(const SpanFigures& row, const FloodCosts& costs, const SpanFigures& quiet, int flooders,
                          double flood_seconds) {
  Breaches breaches;
  SeenBreaches(row, kLargestGapMs, kLargestWaitMs, &breaches);
  // Labels come from the row, so a hostile presenter's row names its two attendees.
  const struct {
    const char* who;
    uint64_t span, quiet;
  } programs[] = {{row.first, row.presenter_cpu_ms, quiet.presenter_cpu_ms},
                  {row.second, row.attendee_cpu_ms, quiet.attendee_cpu_ms}};
  for (const auto& program : programs) {
    const double extra = ExtraCpuMsPerSecond(program.span, row.seconds, program.quiet, quiet.seconds, flood_seconds);
    if (extra > kFloodCpuMsPerSecond) {
      breaches.Add("%s CPU %.0f ms per s of flood over %.0f", program.who, extra, kFloodCpuMsPerSecond);
    }
  }
  for (const auto& [who, kib] : {std::pair<const char*, int64_t>{row.first, row.presenter_memory_kib},
                                 std::pair<const char*, int64_t>{row.second, row.attendee_memory_kib}}) {
    // A negative frames allowance adds nothing.
    const int64_t allowed = kFloodMemoryKiB + std::max<int64_t>(row.frames_allowed_kib, 0);
    if (kib > allowed) {
      breaches.Add("%s kept %lld KiB more over %lld", who, static_cast<long long>(kib), static_cast<long long>(allowed));
    }
  }
  // A flood shorter than a second is counted as one: the budgets' first
  // burst comes whole.
  const double seconds = std::max(flood_seconds, 1.0);
  const double per_member =
      row.answers_per_member_second > 0 ? row.answers_per_member_second : kFloodAnswersPerMemberSecond;
  // Example: 8 messages a second × 1.5 s × 1 flooder = 12. A flooder count below 1 counts as 1.
  const double answers = per_member * seconds * std::max(flooders, 1);
  if (static_cast<double>(costs.answers) > answers) {
    breaches.Add("%llu messages to the flooders over %.0f", static_cast<unsigned long long>(costs.answers), answers);
  }
  // Example: (12 + 2 × 1.5) × 1 = 15 lines, so 16 page logs break the bound.
  const double logs = (kFloodPageLogsAtOnce + kFloodPageLogsPerSecond * seconds) * std::max(flooders, 1);
  if (static_cast<double>(costs.page_logs) > logs) breaches.Add("%d page logs over %.0f", costs.page_logs, logs);
  return breaches.text();
}

// Rates are per second over a span of one second, so each CPU field holds the rate itself,
// truncated to whole ms. A span of no length has rate 0.
SpanFigures BusierQuiet(const SpanFigures& a, const SpanFigures& b) {
  const auto rate = [](uint64_t ms, double seconds) { return seconds > 0 ? static_cast<double>(ms) / seconds : 0.0; };
  SpanFigures busier;
  busier.seconds = 1;
  busier.presenter_cpu_ms =
      static_cast<uint64_t>(std::max(rate(a.presenter_cpu_ms, a.seconds), rate(b.presenter_cpu_ms, b.seconds)));
  busier.attendee_cpu_ms =
      static_cast<uint64_t>(std::max(rate(a.attendee_cpu_ms, a.seconds), rate(b.attendee_cpu_ms, b.seconds)));
  return busier;
}

std::string RecoveryBreach(const SpanFigures& probe) {
  Breaches breaches;
  SeenBreaches(probe, kRecoveredGapMs, kRecoveredWaitMs, &breaches);
  return breaches.text();
}

// Entries must match exactly, with no trimming. For example, "chat,video/3" lists every chat row
// and only the video row with 3 attendees.
bool RowListed(const std::string& list, const std::string& kind, int attendees) {
  const std::string row = kind + "/" + std::to_string(attendees);
  std::stringstream entries(list);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    if (entry == kind || entry == row) return true;
  }
  return false;
}
