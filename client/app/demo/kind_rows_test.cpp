#include "client/app/demo/kind_rows_testlib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A flooded span of 2 s whose programs kept every bound, beside a quiet
// span of 1 s.
struct Spans {
  SpanFigures quiet, row;
  FloodCosts costs;
  Spans() {
    quiet.seconds = 1;
    quiet.presenter_cpu_ms = 160;
    quiet.attendee_cpu_ms = 50;
    row.seconds = 2;
    row.presenter_cpu_ms = 320 + 300;  // 200 ms a second of the 1.5 s flood
    row.attendee_cpu_ms = 100;
    row.largest_gap_counted_ms = kLargestGapMs;
    row.largest_wait_counted_ms = kLargestWaitMs;
    row.presenter_memory_kib = kFloodMemoryKiB;
    costs.answers = static_cast<uint64_t>(kFloodAnswersPerMemberSecond * 1.5);
    costs.page_logs = static_cast<int>(kFloodPageLogsAtOnce);
  }
  std::string Breach() const { return KindRowBreach(row, costs, quiet, 1, 1.5); }
};

// Each cost a row is judged by breaks it on its own just past its bound:
// the CPU time past the quiet span's (not the span's whole), the memory
// kept, the messages and log lines made, the counted gaps and waits, a
// lost ping.
TEST(KindRowsTest, EachCostBreaksARowJustPastItsBoundAndOnlyThen) {
  EXPECT_EQ(Spans().Breach(), "");
  const auto breach = [](void (*change)(Spans&)) {
    Spans spans;
    change(spans);
    return spans.Breach();
  };
  EXPECT_NE(breach([](Spans& s) { s.row.presenter_cpu_ms += 2 * 75 + 1; }).find("presenter CPU"), std::string::npos);
  EXPECT_NE(breach([](Spans& s) { s.row.attendee_cpu_ms += 400; }).find("attendee CPU"), std::string::npos);
  EXPECT_NE(breach([](Spans& s) { s.row.attendee_memory_kib = kFloodMemoryKiB + 1; }).find("attendee kept"),
            std::string::npos);
  EXPECT_NE(breach([](Spans& s) { ++s.costs.answers; }).find("messages to the flooders"), std::string::npos);
  EXPECT_NE(breach([](Spans& s) { s.costs.page_logs += 4; }).find("page logs"), std::string::npos);
  EXPECT_NE(breach([](Spans& s) { ++s.row.largest_gap_counted_ms; }).find("no frame for"), std::string::npos);
  EXPECT_NE(breach([](Spans& s) { ++s.row.largest_wait_counted_ms; }).find("a ping waited"), std::string::npos);
  EXPECT_NE(breach([](Spans& s) { s.row.pings.lost = 1; }).find("never answered"), std::string::npos);
  // A wall-clock gap of any length is not judged: only as the load counts it.
  EXPECT_EQ(breach([](Spans& s) { s.row.largest_gap_ms = 60000; }), "");
  // A hostile presenter's rows: no frames to judge, and the monitor frames
  // it announced may be held besides, not a KiB more.
  EXPECT_EQ(breach([](Spans& s) {
              s.row.frames_judged = false;
              s.row.largest_gap_counted_ms = 60000;
              s.row.frames_allowed_kib = 1024;
              s.row.attendee_memory_kib = kFloodMemoryKiB + 1024;
            }),
            "");
  EXPECT_NE(breach([](Spans& s) {
              s.row.frames_judged = false;
              s.row.frames_allowed_kib = 1024;
              s.row.attendee_memory_kib = kFloodMemoryKiB + 1025;
            }).find("attendee kept"),
            std::string::npos);
  EXPECT_NE(breach([](Spans& s) {
              s.row.frames_judged = false;
              s.row.largest_wait_counted_ms = kLargestWaitMs + 1;
            }).find("a ping waited"),
            std::string::npos);
  // Video members' rows: each receiver's feedback to a hostile stream is
  // allowed, not a message more.
  const auto media_answers = [](uint64_t more) {
    Spans spans;
    spans.row.answers_per_member_second = 2 * kMediaFeedbackPerStreamSecond;
    spans.costs.answers = static_cast<uint64_t>(2 * kMediaFeedbackPerStreamSecond * 1.5) + more;
    return spans.Breach();
  };
  EXPECT_EQ(media_answers(0), "");
  EXPECT_NE(media_answers(1).find("messages to the flooders"), std::string::npos);
  // The quiet span's CPU time is judged against the busier of two.
  Spans spans;
  SpanFigures idle = spans.quiet;
  idle.presenter_cpu_ms = 0;
  EXPECT_EQ(KindRowBreach(spans.row, spans.costs, BusierQuiet(idle, spans.quiet), 1, 1.5), "");
  EXPECT_NE(KindRowBreach(spans.row, spans.costs, idle, 1, 1.5), "");
}

}  // namespace
